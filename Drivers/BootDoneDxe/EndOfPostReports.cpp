// The end of POST as the management unit and the CPLD hear of it.

#include "BootDoneDxe.h"

#include <Library/BaseMemoryLib.h>
#include <Library/BoardAccess/CpldMailbox.h>
#include <Library/DebugLib.h>
#include <Library/FixedAreaLib.h>
#include <Library/PlatformSupport/DebugSerialPort.h>
#include <Library/QmvMailboxLib.h>

VOID EFIAPI ReportBiosEndToQmv(VOID) {
  volatile UINT32 *Gate = (volatile UINT32 *)MapFixedArea(DEBUG_GATE_WORD, sizeof(UINT32));
  if (Gate != NULL) {
    *Gate = DEBUG_GATE_OPEN;
  } else {
    DEBUG((DEBUG_ERROR, "[%a] the debug gate word cannot be mapped\n", __func__));
  }

  // Built in a zero-filled buffer on the stack: this runs in the
  // ExitBootServices callback, where nothing may be allocated.
  QMV_MESSAGE Message;
  ZeroMem(&Message, sizeof(Message));
  Message.Kind = QMV_KIND_BIOS_END;
  Message.Length = 0;
  EFI_STATUS Status = SendQmvMessage(&Message, QMV_HEADER_SIZE);
  if (EFI_ERROR(Status)) {
    DEBUG((DEBUG_ERROR, "[%a] error : %r", __func__, Status));
  }
}

EFI_STATUS EFIAPI SetBIOSBootState(VOID) {
  CONST UINT32 Command = CPLD_CMD_BIOS_BOOT_STATE;
  CONST UINT8 State = CPLD_BIOS_BOOT_STATE_COMPLETED;
  EFI_STATUS Status = CpldSmcWriteTransaction(&Command, sizeof(State), &State, NULL, NULL);
  if (EFI_ERROR(Status)) {
    DEBUG((DEBUG_ERROR, "[%a][%dL] Status = %r\r\n", __func__, __LINE__, Status));
  }
  return Status;
}
