// The password write: the history check, the password service's Write, and
// the new record once the password is stored.

#include <Uefi.h>

#include <Library/BaseLib.h>
#include <Library/DebugLib.h>
#include <Library/UefiRuntimeServicesTableLib.h>

#include "PasswordHistoryInternal.h"

// Stores a password through the service only if its type's history does not hold it, and extends
// the history only after the service succeeds. The history read for the check is the copy that is
// later appended to and written back. An empty password bypasses the history both ways but still
// reaches the service. The result is 0 once the service has accepted the password, even if SR then
// cannot be written, and 1 for a bad argument, a failed digest, a reused password or a service
// error.
UINT8 EFIAPI WriteNewPassword(IN CONST SYSTEM_PASSWORD_PROTOCOL *Functions, IN UINT8 Type,
                              IN CONST CHAR16 *NewPassword) {
  if (Functions == NULL || Functions->Write == NULL || NewPassword == NULL) {
    DEBUG((DEBUG_ERROR, "%a: no password service or no password\n", __func__));
    return 1;
  }

  UINTN Length = StrLen(NewPassword);
  PASSWORD_HISTORY_RECORD Record;
  PASSWORD_HISTORY_DATA History;
  BOOLEAN Recordable = FALSE;
  if (Length != 0) {
    if (!PasswordHistoryRecordOf(NewPassword, Length, &Record)) {
      DEBUG((DEBUG_ERROR, "CheckPasswordRecord fail\n"));
      return 1;
    }
    ReadPasswordHistory(&History);
    if (PasswordHistoryHolds(&History, Type, &Record)) {
      SystemPasswordWipe(&Record, sizeof(Record));
      DEBUG((DEBUG_ERROR, "CheckPasswordRecord fail\n"));
      return 1;
    }
    Recordable = TRUE;
  }

  EFI_STATUS Status = Functions->Write(Type, (CHAR16 *)NewPassword);
  DEBUG((DEBUG_ERROR, "Write NewPassword16 Status = %r\n", Status));
  if (Recordable && !EFI_ERROR(Status)) {
    AppendPasswordRecord(&History, Type, &Record);
    EFI_STATUS WriteStatus =
        gRT->SetVariable((CHAR16 *)PASSWORD_HISTORY_VARIABLE_NAME, &gSysPdGuid,
                         PASSWORD_HISTORY_ATTRIBUTES, sizeof(History), &History);
    if (EFI_ERROR(WriteStatus)) {
      DEBUG((DEBUG_ERROR, "%a: the password is set, but SR could not be written: %r\n", __func__,
             WriteStatus));
    }
    SystemPasswordWipe(&History, sizeof(History));
  }
  SystemPasswordWipe(&Record, sizeof(Record));
  return EFI_ERROR(Status) ? 1 : 0;
}
