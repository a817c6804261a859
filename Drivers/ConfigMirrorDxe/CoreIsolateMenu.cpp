/*
 * Runs two early steps of the driver's entry, a read-modify-write of one OemConfig1 field and a
 * logged read of Setup, neither of which reports failure to the caller.
 */
#include "ConfigMirrorDxe.h"

#include <Library/DebugLib.h>

#include "SetupRecords.h"

VOID EFIAPI SetCoreIsolateOnlineMenuShow(IN BOOLEAN Show) {
  OEM_CONFIG_DATA_1 OemConfig1;
  EFI_STATUS Status = ReadOemConfig1(&OemConfig1);
  // The write below stores the whole record, so without a good read the other settings in it could
  // be overwritten with undefined content.
  if (EFI_ERROR(Status)) {
    DEBUG((DEBUG_ERROR, "%a(%d): Get variable %r\n", __func__, __LINE__, Status));
    return;
  }
  UINT8 Wanted = Show ? 1 : 0;
  // With Show TRUE, a stored 1 ends here without a variable write, while 0 or 2 is replaced by 1.
  if (OemConfig1.CoreIsolateOnlineShow == Wanted) {
    return;
  }
  OemConfig1.CoreIsolateOnlineShow = Wanted;
  Status = WriteOemConfig1(&OemConfig1);
  if (EFI_ERROR(Status)) {
    DEBUG((DEBUG_ERROR, "%a(%d): Set variable %r State=%d\n", __func__, __LINE__, Status, Wanted));
  }
}

VOID EFIAPI CheckDefaultVariable(VOID) {
  SETUP_VAR_DATA Setup;
  DEBUG((DEBUG_ERROR, "\n CheckDefaultVariable(),\n"));
  EFI_STATUS Status = ReadSetupRecord(&Setup);
  DEBUG((DEBUG_ERROR, "\n CheckDefaultVariable(), Get Setup Variable :%r.\n", Status));
  if (Status == EFI_NOT_FOUND) {
    // The setup UI collects its defaults itself; this driver only reports
    // that it would.
    DEBUG((DEBUG_ERROR, "CheckDefaultVariable(), CollectSetupInfo, \n"));
    // Status is still the EFI_NOT_FOUND of the read above, not the result of a collection.
    DEBUG((DEBUG_ERROR, "CheckDefaultVariable(), CollectSetupInfo :%r.\n", Status));
  }
}
