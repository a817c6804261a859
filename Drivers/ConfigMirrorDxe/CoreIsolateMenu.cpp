#include "ConfigMirrorDxe.h"

#include <Library/DebugLib.h>
#include <Library/UefiRuntimeServicesTableLib.h>
#include <OemSetupVariables.h>

namespace {

CONST UINT32 kOemConfigAttributes =
    EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS;

}  // namespace

VOID EFIAPI SetCoreIsolateOnlineMenuShow(IN BOOLEAN Show) {
  OEM_CONFIG_DATA_1 OemConfig1;
  UINTN Size = sizeof(OemConfig1);
  UINT32 Attributes = 0;
  EFI_STATUS Status = gRT->GetVariable((CHAR16 *)OEM_CONFIG1_NAME, &gOemConfig1Guid, &Attributes,
                                       &Size, &OemConfig1);
  if (EFI_ERROR(Status)) {
    DEBUG((DEBUG_ERROR, "%a(%d): Get variable %r\n", __func__, __LINE__, Status));
    return;
  }
  UINT8 Wanted = Show ? 1 : 0;
  if (OemConfig1.CoreIsolateOnlineShow == Wanted) {
    return;
  }
  OemConfig1.CoreIsolateOnlineShow = Wanted;
  Status = gRT->SetVariable((CHAR16 *)OEM_CONFIG1_NAME, &gOemConfig1Guid, kOemConfigAttributes,
                            sizeof(OemConfig1), &OemConfig1);
  if (EFI_ERROR(Status)) {
    DEBUG((DEBUG_ERROR, "%a(%d): Set variable %r State=%d\n", __func__, __LINE__, Status, Wanted));
  }
}

VOID EFIAPI CheckDefaultVariable(VOID) {
  SETUP_VAR_DATA Setup;
  UINTN Size = sizeof(Setup);
  DEBUG((DEBUG_ERROR, "\n CheckDefaultVariable(),\n"));
  EFI_STATUS Status =
      gRT->GetVariable((CHAR16 *)SETUP_VARIABLE_NAME, &gSetupVariableGuid, NULL, &Size, &Setup);
  DEBUG((DEBUG_ERROR, "\n CheckDefaultVariable(), Get Setup Variable :%r.\n", Status));
  if (Status == EFI_NOT_FOUND) {
    // The setup UI collects its defaults itself; this driver only reports
    // that it would.
    DEBUG((DEBUG_ERROR, "CheckDefaultVariable(), CollectSetupInfo, \n"));
    DEBUG((DEBUG_ERROR, "CheckDefaultVariable(), CollectSetupInfo :%r.\n", Status));
  }
}
