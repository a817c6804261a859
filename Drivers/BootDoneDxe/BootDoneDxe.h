// BootDoneDxe: the end of POST, told to everyone outside the DXE phase when
// boot services end. Its ExitBootServices callback opens the debug gate,
// tells the management unit (message kind 5), writes the end-of-POST word
// into the boot configuration block, tells the secure firmware and sets the
// BIOS boot state in the CPLD. No step depends on another: a failure is
// logged and the next step runs.

#pragma once

#include <Uefi.h>

#include <BootConfigBlock.h>

// 0x5A5A5A5A once POST has ended; read by the secure firmware and later
// stages.
inline constexpr BOOT_CONFIG_FIELD<UINT32> BootConfigPostEnd{0x79CF8};
#define BOOT_CONFIG_POST_ENDED 0x5A5A5A5AU

#define BOOT_DONE_PRIVATE_SIGNATURE SIGNATURE_32('b', 'd', 'o', 'n')

// The driver's state from its entry to the end of boot services.
typedef struct {
  UINT32 Signature;  // BOOT_DONE_PRIVATE_SIGNATURE
  EFI_EVENT ExitBootServicesEvent;
} BOOT_DONE_PRIVATE_DATA;

// Creates the ExitBootServices event (TPL_CALLBACK) whose callback runs the
// end-of-POST steps. EFI_SUCCESS in every case; a failure is logged.
EFI_STATUS EFIAPI BootDoneDxeEntry(IN EFI_HANDLE ImageHandle, IN EFI_SYSTEM_TABLE *SystemTable);

// The ExitBootServices callback; Context is the driver's record. It
// allocates nothing.
VOID EFIAPI BootDoneOnExitBootServices(IN EFI_EVENT Event, IN VOID *Context);

// Opens the debug gate (DEBUG_GATE_WORD), then sends the management unit
// message kind 5 without payload; a failed send is logged, not retried.
VOID EFIAPI ReportBiosEndToQmv(VOID);

// One CPLD mailbox transaction: CPLD_CMD_BIOS_BOOT_STATE with
// CPLD_BIOS_BOOT_STATE_COMPLETED. A failure is logged and returned.
EFI_STATUS EFIAPI SetBIOSBootState(VOID);
