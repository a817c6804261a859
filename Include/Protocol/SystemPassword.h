// SYSTEM_PASSWORD_PROTOCOL: the platform's setup password service, installed
// outside the system. It holds the administrator and the user password
// (their storage is its own; its record is the variable SysPd) and lets
// drivers set and check them.
//
// The interface is a table of functions without an instance argument. The
// slots are fixed by position: slot 0 is not used by this system, slots 1
// to 3 are below; the boot password prompt's members come after them.
//
// The type argument is UINTN: one caller passes an 8-bit type, another a
// native word, and a word-wide parameter takes both.
//
// The password service protocol marks the service's presence; its
// interface is not used.

#pragma once

#include <Uefi.h>

#define SYSTEM_PASSWORD_PROTOCOL_GUID \
  { 0xA062211F, 0x7AFD, 0x4724, { 0xBA, 0xC7, 0xAF, 0x91, 0xBC, 0x7D, 0x8F, 0x6F } }
#define SYS_PASSWORD_SERVICE_PROTOCOL_GUID \
  { 0x55D662CE, 0x2EC6, 0x4451, { 0xA3, 0x05, 0xBA, 0x06, 0xB5, 0x07, 0x86, 0xC5 } }

inline EFI_GUID gEfiSystemPasswordProtocolGuid = SYSTEM_PASSWORD_PROTOCOL_GUID;
inline EFI_GUID gEfiSysPasswordServiceProtocolGuid = SYS_PASSWORD_SERVICE_PROTOCOL_GUID;

// Password types.
#define SYSTEM_PASSWORD_TYPE_ADMIN 0
#define SYSTEM_PASSWORD_TYPE_USER 1

// The longest password, in characters, that the callers in this system
// hand over.
#define SYSTEM_PASSWORD_MAX_LENGTH 32

// Sets the password of Type to the NUL-terminated Password. The service's
// status: EFI_SUCCESS when it is stored.
typedef EFI_STATUS(EFIAPI *SYSTEM_PASSWORD_WRITE)(IN UINTN Type, IN CHAR16 *Password);

// TRUE when a password of Type is set.
typedef BOOLEAN(EFIAPI *SYSTEM_PASSWORD_IS_PASSWORD_EXIST)(IN UINTN Type);

// TRUE when Password is the password of Type.
typedef BOOLEAN(EFIAPI *SYSTEM_PASSWORD_VERIFY)(IN UINTN Type, IN CHAR16 *Password);

typedef struct {
  VOID *Reserved;                                     // slot 0
  SYSTEM_PASSWORD_WRITE Write;                        // slot 1
  SYSTEM_PASSWORD_IS_PASSWORD_EXIST IsPasswordExist;  // slot 2
  SYSTEM_PASSWORD_VERIFY Verify;                      // slot 3
} SYSTEM_PASSWORD_PROTOCOL;
