// AdminCredentialDxe: takes an administrator password change that an
// operator left on the BMC. At every boot it asks the BMC (OEM 0x92
// sub-command 0x47) whether a change waits; the BMC answers with the old and
// the new password in clear text. The driver checks both against the
// password rules and the current passwords, sets the new one through the
// platform's password service after the history check, and reports the
// result to the BMC. Parse and rule failures also go to the BMC's operation
// log.
//
// No password, nor a digest of one, is ever printed or logged; every
// buffer that held one is wiped before it is freed.

#pragma once

#include <Uefi.h>

#include <Protocol/IpmiInterface.h>
#include <Protocol/SystemPassword.h>

// The longest password the hand-over carries, in characters.
#define BMC_PASSWORD_MAX_LENGTH SYSTEM_PASSWORD_MAX_LENGTH
// What the query's reply may hold.
#define BMC_PASSWORD_REPLY_CAPACITY 255

// Results sent back to the BMC.
#define BMC_PASSWORD_RESULT_SUCCESS 0
#define BMC_PASSWORD_RESULT_FAILURE 1

// The query's reply, after ExecuteIpmiCmd (no completion code):
//   0      3  the maker's enterprise number
//   3      1  n, the old password's length
//   4      n  the old password, ASCII
//   4 + n  1  m, the new password's length
//   5 + n  m  the new password, ASCII
// valid only when it is n + m + 5 bytes long. The passwords as parsed from
// it, NUL-terminated:
typedef struct {
  UINT8 OldLength;
  CHAR8 OldPassword[BMC_PASSWORD_MAX_LENGTH + 1];
  UINT8 NewLength;
  CHAR8 NewPassword[BMC_PASSWORD_MAX_LENGTH + 1];
} BMC_PASSWORD_DATA;

#define ADMIN_CREDENTIAL_PRIVATE_SIGNATURE SIGNATURE_32('a', 'd', 'm', 'c')

typedef struct {
  UINT32 Signature;  // ADMIN_CREDENTIAL_PRIVATE_SIGNATURE
  IPMI_INTERFACE_PROTOCOL *Ipmi;
  SYSTEM_PASSWORD_PROTOCOL *Password;
  UINT8 Reply[BMC_PASSWORD_REPLY_CAPACITY];
  UINT8 ReplyLength;
  BMC_PASSWORD_DATA Data;
  CHAR16 OldPassword16[BMC_PASSWORD_MAX_LENGTH + 1];
  CHAR16 NewPassword16[BMC_PASSWORD_MAX_LENGTH + 1];
} ADMIN_CREDENTIAL_PRIVATE_DATA;

// The entry: EFI_UNSUPPORTED when Setup reads and its BmcEnable byte is 0,
// else EFI_SUCCESS whatever happened.
EFI_STATUS EFIAPI AdminCredentialDxeEntry(IN EFI_HANDLE ImageHandle, IN EFI_SYSTEM_TABLE *SystemTable);

//
// The exchange with the BMC (BmcPasswordExchange.cpp).
//
// The query; the reply in Private->Reply. EFI_DEVICE_ERROR (logged) when
// the BMC does not answer it.
EFI_STATUS GetPasswordDataFromBmc(IN OUT ADMIN_CREDENTIAL_PRIVATE_DATA *Private);
// Reads Private->Reply into Private->Data. EFI_INVALID_PARAMETER (logged)
// when its lengths do not add up, a password is longer than
// BMC_PASSWORD_MAX_LENGTH or holds a NUL.
EFI_STATUS ParsePasswordData(IN OUT ADMIN_CREDENTIAL_PRIVATE_DATA *Private);
// Reports Result (BMC_PASSWORD_RESULT_*) to the BMC; a failure is logged.
EFI_STATUS SetPasswordResultToBmc(IN ADMIN_CREDENTIAL_PRIVATE_DATA *Private, IN UINT8 Result);

//
// The change (PasswordChange.cpp).
//
// Prints Text at error level and records it in the BMC's operation log as
// an error.
VOID ReportPasswordFailure(IN CONST CHAR8 *Text);
// TRUE when Password (Length characters) is 1 to 32 printable ASCII
// characters with at least one digit, one upper-case and one lower-case
// letter and one special character (space or other punctuation).
BOOLEAN MeetsPasswordRules(IN CONST CHAR8 *Password, IN UINTN Length);
// The checks before the change: the password service is there, the old
// password is given when an administrator password is set, the new one
// meets the rules. Each failure is reported (ReportPasswordFailure).
EFI_STATUS CheckPasswordParam(IN OUT ADMIN_CREDENTIAL_PRIVATE_DATA *Private);
// The change itself: both passwords in UTF-16, the new one apart from the
// user password, the old one verified when an administrator password is
// set, then written after the history check. Failures are logged.
EFI_STATUS ChangePassword(IN OUT ADMIN_CREDENTIAL_PRIVATE_DATA *Private);
