// The entry of AdminCredentialDxe: the BmcEnable gate, the query, the
// checks, the change and the result to the BMC, in that order.

#include <Library/DebugLib.h>
#include <Library/MemoryAllocationLib.h>
#include <Library/SystemPasswordLib.h>
#include <Library/UefiBootServicesTableLib.h>
#include <Library/UefiRuntimeServicesTableLib.h>
#include <OemSetupVariables.h>

#include "AdminCredentialDxe.h"

namespace {

// TRUE when Setup reads and says the BMC is switched off; an unreadable
// Setup leaves the driver on.
BOOLEAN BmcSwitchedOff(VOID) {
  UINT8 Setup[SETUP_VARIABLE_SIZE];
  UINTN Size = sizeof(Setup);
  EFI_STATUS Status = gRT->GetVariable((CHAR16 *)SETUP_VARIABLE_NAME, &gSetupVariableGuid, NULL, &Size, Setup);
  return !EFI_ERROR(Status) && Size > SETUP_VAR_BMC_ENABLE && Setup[SETUP_VAR_BMC_ENABLE] == 0;
}

// The query, its checks and the change; the result the BMC is to get, or
// nothing (FALSE) when no change waits or the BMC could not be asked.
BOOLEAN HandlePendingChange(IN OUT ADMIN_CREDENTIAL_PRIVATE_DATA *Private, OUT UINT8 *Result) {
  EFI_STATUS Status = GetPasswordDataFromBmc(Private);
  if (EFI_ERROR(Status)) {
    DEBUG((DEBUG_ERROR, "GetPasswordDataFromBmc Status = %r\n", Status));
    return FALSE;
  }
  *Result = BMC_PASSWORD_RESULT_FAILURE;
  if (EFI_ERROR(ParsePasswordData(Private))) {
    ReportPasswordFailure("ParsePasswordData fail, password maybe too long\\small\n");
    return TRUE;
  }
  if (Private->Data.OldLength == 0 && Private->Data.NewLength == 0) {
    DEBUG((DEBUG_INFO, "AdminCredentialDxe: no password change waits on the BMC\n"));
    return FALSE;
  }
  if (EFI_ERROR(CheckPasswordParam(Private))) {
    DEBUG((DEBUG_ERROR, "CheckPasswordParam fail\n"));
    DEBUG((DEBUG_ERROR, "BmcSetupPasswordDxe ChangePassWd failed!\n"));
    return TRUE;
  }
  if (EFI_ERROR(ChangePassword(Private))) {
    DEBUG((DEBUG_ERROR, "BmcSetupPasswordDxe ChangePassWd failed!\n"));
    return TRUE;
  }
  DEBUG((DEBUG_INFO, "AdminCredentialDxe: the administrator password is changed\n"));
  *Result = BMC_PASSWORD_RESULT_SUCCESS;
  return TRUE;
}

}  // namespace

EFI_STATUS EFIAPI AdminCredentialDxeEntry(IN EFI_HANDLE ImageHandle, IN EFI_SYSTEM_TABLE *SystemTable) {
  (VOID)ImageHandle;
  (VOID)SystemTable;

  if (BmcSwitchedOff()) {
    DEBUG((DEBUG_INFO, "AdminCredentialDxe: BmcEnable is 0, nothing to do\n"));
    return EFI_UNSUPPORTED;
  }

  IPMI_INTERFACE_PROTOCOL *Ipmi = NULL;
  EFI_STATUS Status = gBS->LocateProtocol(&gIpmiInterfaceProtocolGuid, NULL, (VOID **)&Ipmi);
  if (EFI_ERROR(Status)) {
    DEBUG((DEBUG_ERROR, "AdminCredentialDxeEntry Locate ipmi protocol failed!\n"));
    return EFI_SUCCESS;
  }
  if (Ipmi == NULL) {
    DEBUG((DEBUG_ERROR, "AdminCredentialDxeEntry g_mIpmi is NULL!\n"));
    return EFI_SUCCESS;
  }

  ADMIN_CREDENTIAL_PRIVATE_DATA *Private =
      (ADMIN_CREDENTIAL_PRIVATE_DATA *)AllocateZeroPool(sizeof(ADMIN_CREDENTIAL_PRIVATE_DATA));
  if (Private == NULL) {
    DEBUG((DEBUG_ERROR, "AdminCredentialDxeEntry: no pool for the driver's record\n"));
    return EFI_SUCCESS;
  }
  Private->Signature = ADMIN_CREDENTIAL_PRIVATE_SIGNATURE;
  Private->Ipmi = Ipmi;

  UINT8 Result = BMC_PASSWORD_RESULT_FAILURE;
  BOOLEAN Answer = HandlePendingChange(Private, &Result);
  // The passwords are gone before anything else goes to the BMC.
  SystemPasswordWipe(Private->Reply, sizeof(Private->Reply));
  SystemPasswordWipe(&Private->Data, sizeof(Private->Data));
  SystemPasswordWipe(Private->OldPassword16, sizeof(Private->OldPassword16));
  SystemPasswordWipe(Private->NewPassword16, sizeof(Private->NewPassword16));
  if (Answer) {
    SetPasswordResultToBmc(Private, Result);
  }
  SystemPasswordWipe(Private, sizeof(*Private));
  FreePool(Private);
  return EFI_SUCCESS;
}
