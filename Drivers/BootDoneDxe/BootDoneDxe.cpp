// The entry of BootDoneDxe and its ExitBootServices callback.

#include "BootDoneDxe.h"

#include <Library/BootConfigBlockLib.h>
#include <Library/DebugLib.h>
#include <Library/MemoryAllocationLib.h>
#include <Library/PlatformSupport/DebugSerialPort.h>
#include <Library/PlatformSupport/SipCall.h>
#include <Library/UefiBootServicesTableLib.h>

EFI_STATUS EFIAPI BootDoneDxeEntry(IN EFI_HANDLE ImageHandle, IN EFI_SYSTEM_TABLE *SystemTable) {
  (VOID)ImageHandle;
  (VOID)SystemTable;

  BOOT_DONE_PRIVATE_DATA *Private =
      (BOOT_DONE_PRIVATE_DATA *)AllocateZeroPool(sizeof(BOOT_DONE_PRIVATE_DATA));
  if (Private == NULL) {
    DEBUG((DEBUG_ERROR, "BootDoneDxeEntry: no memory for the driver record\n"));
    return EFI_SUCCESS;
  }
  Private->Signature = BOOT_DONE_PRIVATE_SIGNATURE;

  EFI_STATUS Status = gBS->CreateEvent(EVT_SIGNAL_EXIT_BOOT_SERVICES, TPL_CALLBACK,
                                       BootDoneOnExitBootServices, Private,
                                       &Private->ExitBootServicesEvent);
  if (EFI_ERROR(Status)) {
    DEBUG((DEBUG_ERROR, "BootDoneDxeEntry CreateEvent fail\n "));
    FreePool(Private);
  }
  return EFI_SUCCESS;
}

// Among the last code of the boot services phase. The steps run in this
// order whatever each one reports.
VOID EFIAPI BootDoneOnExitBootServices(IN EFI_EVENT Event, IN VOID *Context) {
  (VOID)Event;
  BOOT_DONE_PRIVATE_DATA *Private = (BOOT_DONE_PRIVATE_DATA *)Context;
  if (Private == NULL || Private->Signature != BOOT_DONE_PRIVATE_SIGNATURE) {
    DEBUG((DEBUG_ERROR, "BootDoneDxe: ExitBootServices callback without the driver's record\n"));
    return;
  }

  // Printed only when the gate was open already: the next step opens it.
  DEBUG((DEBUG_INFO, "Set post end flag(%x)\n", DEBUG_GATE_OPEN));
  ReportBiosEndToQmv();

  if (BootConfigRead(BootConfigPostEnd) != BOOT_CONFIG_POST_ENDED) {
    BootConfigWrite(BootConfigPostEnd, BOOT_CONFIG_POST_ENDED);
  }

  // The secure firmware's answer is not looked at.
  (VOID)SipSmcCall(SIP_SMC_END_OF_POST, 0, 0, 0);

  (VOID)SetBIOSBootState();

  DEBUG((DEBUG_INFO, "BIOS boot completed.  \n"));
}
