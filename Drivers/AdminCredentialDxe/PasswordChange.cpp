// The checks of a password change and the change itself, through the
// platform's password service and the password history.

#include <Library/BaseLib.h>
#include <Library/DebugLib.h>
#include <Library/PlatformSupport/OperationLog.h>
#include <Library/SystemPasswordLib.h>
#include <Library/UefiBootServicesTableLib.h>

#include "AdminCredentialDxe.h"

namespace {

// The four ranges are the printable ASCII left between and around the digits and letters. 0x7F and
// bytes from 0x80 up match none of them, whether CHAR8 is signed or not.
BOOLEAN IsSpecial(IN CHAR8 Char) {
  return Char == ' ' || (Char >= 0x21 && Char <= 0x2F) || (Char >= 0x3A && Char <= 0x40) ||
         (Char >= 0x5B && Char <= 0x60) || (Char >= 0x7B && Char <= 0x7E);
}

// The service, when it is there with the members this driver calls.
SYSTEM_PASSWORD_PROTOCOL *LocatePasswordService(OUT EFI_STATUS *Status) {
  SYSTEM_PASSWORD_PROTOCOL *Password = NULL;
  *Status = gBS->LocateProtocol(&gEfiSystemPasswordProtocolGuid, NULL, (VOID **)&Password);
  // A service that lacks one of these members counts as absent, so callers that get a pointer may
  // call all three without testing them.
  if (!EFI_ERROR(*Status) && (Password == NULL || Password->Write == NULL ||
                              Password->IsPasswordExist == NULL || Password->Verify == NULL)) {
    *Status = EFI_NOT_FOUND;
  }
  return EFI_ERROR(*Status) ? NULL : Password;
}

}  // namespace

VOID ReportPasswordFailure(IN CONST CHAR8 *Text) {
  // Text goes in as an argument, not as the format, so a percent sign in it would print as it
  // stands.
  DEBUG((DEBUG_ERROR, "%a", Text));
  VoEfiLogSeverityRecord(OPERATION_LOG_SEVERITY_ERROR, TRUE, Text);
}

BOOLEAN MeetsPasswordRules(IN CONST CHAR8 *Password, IN UINTN Length) {
  if (Password == NULL || Length == 0 || Length > BMC_PASSWORD_MAX_LENGTH) {
    return FALSE;
  }
  // Each character sets one flag at most, so four characters are the least that can pass: "Aa1!"
  // does, "Aa1" does not.
  BOOLEAN Digit = FALSE, Upper = FALSE, Lower = FALSE, Special = FALSE;
  for (UINTN Index = 0; Index < Length; Index++) {
    CHAR8 Char = Password[Index];
    if (Char >= '0' && Char <= '9') {
      Digit = TRUE;
    } else if (Char >= 'A' && Char <= 'Z') {
      Upper = TRUE;
    } else if (Char >= 'a' && Char <= 'z') {
      Lower = TRUE;
    } else if (IsSpecial(Char)) {
      Special = TRUE;
    } else {
      // A control or non-ASCII character: no keyboard of the setup gives it.
      return FALSE;
    }
  }
  return Digit && Upper && Lower && Special;
}

EFI_STATUS CheckPasswordParam(IN OUT ADMIN_CREDENTIAL_PRIVATE_DATA *Private) {
  EFI_STATUS Status;
  // The lookup's own status is dropped; the caller gets EFI_NOT_FOUND for each way the service can
  // be unusable.
  Private->Password = LocatePasswordService(&Status);
  if (Private->Password == NULL) {
    ReportPasswordFailure("FAIL: gEfiSystemPasswordProtocolGuid Protocol not found.\n");
    return EFI_NOT_FOUND;
  }
  CONST BMC_PASSWORD_DATA *Data = &Private->Data;
  // Only a set administrator password makes the old one necessary. Without one, whatever the BMC
  // sent as the old password is ignored here and in ChangePassword.
  if (Private->Password->IsPasswordExist(SYSTEM_PASSWORD_TYPE_ADMIN) &&
      (Data->OldLength == 0 || Data->OldLength > BMC_PASSWORD_MAX_LENGTH)) {
    ReportPasswordFailure("FAIL: OldPassword is not valid.\n");
    return EFI_INVALID_PARAMETER;
  }
  // Tested ahead of the rules to give excess length its own message; MeetsPasswordRules would
  // refuse it with the general one.
  if (Data->NewLength > BMC_PASSWORD_MAX_LENGTH) {
    ReportPasswordFailure("FAIL: NewPassword is too long.\n");
    return EFI_INVALID_PARAMETER;
  }
  // A new length of 0 fails here as well, so a hand-over cannot clear the administrator password.
  if (!MeetsPasswordRules(Data->NewPassword, Data->NewLength)) {
    ReportPasswordFailure("FAIL: NewPassword is not valid.\n");
    return EFI_INVALID_PARAMETER;
  }
  return EFI_SUCCESS;
}

EFI_STATUS ChangePassword(IN OUT ADMIN_CREDENTIAL_PRIVATE_DATA *Private) {
  // The conversion stops at the first NUL, which is the whole password because ParsePasswordData
  // refuses one inside. The 33 elements hold 32 characters and the terminator.
  EFI_STATUS Status = AsciiStrToUnicodeStrS(Private->Data.OldPassword, Private->OldPassword16,
                                            ARRAY_SIZE(Private->OldPassword16));
  if (!EFI_ERROR(Status)) {
    Status = AsciiStrToUnicodeStrS(Private->Data.NewPassword, Private->NewPassword16,
                                   ARRAY_SIZE(Private->NewPassword16));
  }
  if (EFI_ERROR(Status)) {
    DEBUG((DEBUG_ERROR, "AsciiStrToUnicodeStrS Status = %r\n", Status));
    return Status;
  }

  SYSTEM_PASSWORD_PROTOCOL *Password = LocatePasswordService(&Status);
  if (Password == NULL) {
    DEBUG((DEBUG_ERROR, "LocateProtocol gEfiSystemPasswordProtocolGuid Status = %r\n", Status));
    return Status;
  }
  // Here a successful Verify is the reason to refuse: it means the new administrator password
  // equals the user password.
  if (Password->IsPasswordExist(SYSTEM_PASSWORD_TYPE_USER) &&
      Password->Verify(SYSTEM_PASSWORD_TYPE_USER, Private->NewPassword16)) {
    DEBUG((DEBUG_ERROR, "The administrator password and user password must be different\n"));
    return EFI_ACCESS_DENIED;
  }
  // Not a failure despite the error level: with no administrator password there is nothing to
  // verify, and the first one is written below.
  if (!Password->IsPasswordExist(SYSTEM_PASSWORD_TYPE_ADMIN)) {
    DEBUG((DEBUG_ERROR, "PasswordType %d password not exist\n", SYSTEM_PASSWORD_TYPE_ADMIN));
  } else if (!Password->Verify(SYSTEM_PASSWORD_TYPE_ADMIN, Private->OldPassword16)) {
    DEBUG((DEBUG_ERROR, "old password check fail\n"));
    return EFI_SECURITY_VIOLATION;
  }
  // WriteNewPassword gives 0 for success, not an EFI_STATUS. A refusal by the history and a failed
  // write both become EFI_DEVICE_ERROR here; the serial log tells them apart.
  if (WriteNewPassword(Password, SYSTEM_PASSWORD_TYPE_ADMIN, Private->NewPassword16) != 0) {
    return EFI_DEVICE_ERROR;
  }
  return EFI_SUCCESS;
}
