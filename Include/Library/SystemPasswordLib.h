// System password library: the password history that keeps a setup
// password from coming back, and the password write that goes with it.
//
// The history lives in the non-volatile variable SR (under the SysPd GUID):
// per password type the digests of the last five accepted passwords, oldest
// first. A record is the first 12 bytes of SHA-256 (Salt || SHA-256
// (password)), the password being its characters' low bytes without a
// terminator, so no password is stored. The 8-byte salt comes from the
// password service's record SysPd (byte j is the low byte of the sum of the
// UINT16 words at offsets 2j and 53 + 2j), or is the build's default salt
// (eight ASCII digits) when SysPd cannot be read.
//
// A password joins the history only once the password service has stored
// it. SR is written with attributes 7, so the newest records can be read at
// runtime as well; they are salted digests, never the passwords.

#pragma once

#include <Uefi.h>

#include <OemSetupVariables.h>
#include <Protocol/SystemPassword.h>

#define PASSWORD_HISTORY_VARIABLE_NAME u"SR"
#define PASSWORD_HISTORY_ATTRIBUTES \
  (EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS)
// SR shares the GUID of SysPd (gSysPdGuid).

#define PASSWORD_HISTORY_DEPTH 5
#define PASSWORD_HISTORY_RECORD_SIZE 12
#define PASSWORD_HISTORY_SALT_SIZE 8
#define SYSTEM_PASSWORD_DIGEST_SIZE 32

#pragma pack(1)

typedef struct {
  UINT8 Digest[PASSWORD_HISTORY_RECORD_SIZE];
} PASSWORD_HISTORY_RECORD;

// The variable SR.
typedef struct {
  UINT8 AdminCount;                                         // 0: records in Admin, 0..5
  UINT8 UserCount;                                          // 1: records in User, 0..5
  PASSWORD_HISTORY_RECORD Admin[PASSWORD_HISTORY_DEPTH];    // 2: oldest first
  PASSWORD_HISTORY_RECORD User[PASSWORD_HISTORY_DEPTH];     // 62: oldest first
} PASSWORD_HISTORY_DATA;

#pragma pack()

#define PASSWORD_HISTORY_SIZE 122
static_assert(sizeof(PASSWORD_HISTORY_DATA) == PASSWORD_HISTORY_SIZE);
static_assert(OFFSET_OF(PASSWORD_HISTORY_DATA, Admin) == 2);
static_assert(OFFSET_OF(PASSWORD_HISTORY_DATA, User) == 62);

// TRUE when Password matches one of the stored records of its type (0 the
// administrator's, any other value the user's), so it must be refused;
// FALSE otherwise, and for an empty or NULL password. Nothing is written:
// the record of an accepted password is added by WriteNewPassword once the
// password is stored.
BOOLEAN EFIAPI CheckPasswordRecord(IN UINT16 Type, IN CONST CHAR16 *Password);

// SHA-256 of DataLen bytes at Data into Digest (DigestSize at least 32).
// FALSE, asserted, for NULL pointers, a zero length or a short digest
// buffer, and when the digest cannot be computed.
BOOLEAN EFIAPI SystemPasswordSha256(IN CONST VOID *Data, IN UINTN DataLen, OUT UINT8 *Digest,
                                    IN UINTN DigestSize);

// Sets the password of Type through the password service, after the history
// check: 1 when the password is in the history ("CheckPasswordRecord fail")
// or the service's Write fails, 0 when it is stored. A stored password is
// then added to the history (the oldest record of its type dropped when
// there are five); a failure to write SR is logged and does not change the
// result, since the password is set.
UINT8 EFIAPI WriteNewPassword(IN CONST SYSTEM_PASSWORD_PROTOCOL *Functions, IN UINT8 Type,
                              IN CONST CHAR16 *NewPassword);

// Overwrites Length bytes at Buffer with zeros in a way the compiler keeps,
// for buffers that held a password or its digest.
VOID EFIAPI SystemPasswordWipe(IN OUT VOID *Buffer, IN UINTN Length);
