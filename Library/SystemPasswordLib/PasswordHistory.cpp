// The password history in SR: the salted record of a password, reading the
// history and checking a password against it, and adding a record.

#include <Uefi.h>

#include <Library/BaseLib.h>
#include <Library/BaseMemoryLib.h>
#include <Library/DebugLib.h>
#include <Library/MemoryAllocationLib.h>
#include <Library/UefiRuntimeServicesTableLib.h>
#include <OemSetupVariables.h>
#include <PlatformBuildSettings.h>

#include "PasswordHistoryInternal.h"

namespace {

// The salt words of SysPd: two runs of eight UINT16 values.
constexpr UINTN mSaltWordsLow = 0;
// The offset is odd, so these words are not aligned and have to be read through WordAt. The last
// one ends at byte 53 + 15 = 68 of SysPd.
constexpr UINTN mSaltWordsHigh = 53;
// Salt || SHA-256 (password), hashed in a zeroed buffer of this size.
constexpr UINTN mSaltedInputBufferSize = 64;
// 8 + 32 = 40 bytes are hashed; the zeros behind them in the buffer do not enter the digest.
constexpr UINTN mSaltedInputLength = PASSWORD_HISTORY_SALT_SIZE + SYSTEM_PASSWORD_DIGEST_SIZE;

// sizeof counts the string's terminator, which is not part of the salt.
static_assert(sizeof(PASSWORD_HISTORY_DEFAULT_SALT) - 1 == PASSWORD_HISTORY_SALT_SIZE,
              "the default salt is eight characters");

// Builds a little-endian word byte by byte, so Offset may be odd: bytes 0x34, 0x12 give 0x1234.
// The caller must make sure that Offset + 1 is inside the buffer.
UINT16 WordAt(IN CONST UINT8 *Bytes, IN UINTN Offset) {
  return (UINT16)(Bytes[Offset] | (Bytes[Offset + 1] << 8));
}

// The salt from SysPd, or the build's default salt when SysPd cannot be read.
VOID ReadSalt(OUT UINT8 Salt[PASSWORD_HISTORY_SALT_SIZE]) {
  UINT8 Record[SYS_PD_SIZE];
  // A SysPd shorter than the buffer is read without an error, and the words it lacks then count as
  // zero.
  ZeroMem(Record, sizeof(Record));
  UINTN Size = sizeof(Record);
  EFI_STATUS Status = gRT->GetVariable((CHAR16 *)SYS_PD_NAME, &gSysPdGuid, NULL, &Size, Record);
  // A SysPd larger than the buffer also ends here, as EFI_BUFFER_TOO_SMALL.
  if (EFI_ERROR(Status)) {
    DEBUG((DEBUG_INFO, "%a: SysPd not readable (%r), the default salt is used\n", __func__,
           Status));
    CopyMem(Salt, PASSWORD_HISTORY_DEFAULT_SALT, PASSWORD_HISTORY_SALT_SIZE);
    return;
  }
  for (UINTN Index = 0; Index < PASSWORD_HISTORY_SALT_SIZE; Index++) {
    // Only the low byte of the sum is kept: 0x01F0 + 0x0020 = 0x0210 gives the salt byte 0x10.
    Salt[Index] = (UINT8)(WordAt(Record, mSaltWordsLow + 2 * Index) +
                          WordAt(Record, mSaltWordsHigh + 2 * Index));
  }
  SystemPasswordWipe(Record, sizeof(Record));
}

// Returns the five slots of a type and points Count at the counter that belongs to them. Every
// type other than the administrator's shares the user block.
PASSWORD_HISTORY_RECORD *BlockOf(IN PASSWORD_HISTORY_DATA *History, IN UINT16 Type,
                                 OUT UINT8 **Count) {
  if (Type == SYSTEM_PASSWORD_TYPE_ADMIN) {
    *Count = &History->AdminCount;
    return History->Admin;
  }
  *Count = &History->UserCount;
  return History->User;
}

}  // namespace

// Hashes the password, then the salt followed by that digest, and keeps the first
// PASSWORD_HISTORY_RECORD_SIZE bytes. A record made under another salt no longer matches the same
// password. Record is left untouched on failure, and a Length of 0 fails because the digest
// refuses empty input.
BOOLEAN PasswordHistoryRecordOf(IN CONST CHAR16 *Password, IN UINTN Length,
                                OUT PASSWORD_HISTORY_RECORD *Record) {
  UINT8 *Bytes = (UINT8 *)AllocatePool(Length + 1);
  if (Bytes == NULL) {
    return FALSE;
  }
  for (UINTN Index = 0; Index < Length; Index++) {
    Bytes[Index] = (UINT8)Password[Index];
  }
  Bytes[Length] = 0;

  UINT8 Salted[mSaltedInputBufferSize];
  UINT8 Digest[SYSTEM_PASSWORD_DIGEST_SIZE];
  ZeroMem(Salted, sizeof(Salted));
  ReadSalt(Salted);
  // The first digest is written directly behind the salt, so the second call finds its whole input
  // in one run. If the first fails, the second is skipped.
  BOOLEAN Done =
      SystemPasswordSha256(Bytes, Length, &Salted[PASSWORD_HISTORY_SALT_SIZE],
                           SYSTEM_PASSWORD_DIGEST_SIZE) &&
      SystemPasswordSha256(Salted, mSaltedInputLength, Digest, sizeof(Digest));
  if (Done) {
    CopyMem(Record->Digest, Digest, PASSWORD_HISTORY_RECORD_SIZE);
  }
  // The copy is wiped before it goes back to the pool, which does not promise to clear it.
  SystemPasswordWipe(Bytes, Length + 1);
  FreePool(Bytes);
  SystemPasswordWipe(Salted, sizeof(Salted));
  SystemPasswordWipe(Digest, sizeof(Digest));
  return Done;
}

VOID ReadPasswordHistory(OUT PASSWORD_HISTORY_DATA *History) {
  ZeroMem(History, sizeof(*History));
  UINTN Size = sizeof(*History);
  EFI_STATUS Status = gRT->GetVariable((CHAR16 *)PASSWORD_HISTORY_VARIABLE_NAME, &gSysPdGuid,
                                       NULL, &Size, History);
  if (EFI_ERROR(Status)) {
    if (Status != EFI_NOT_FOUND) {
      DEBUG((DEBUG_WARN, "%a: SR not readable (%r), the history starts empty\n", __func__,
             Status));
    }
    // Whatever a failed read left behind is cleared, so callers get either a stored history or an
    // empty one.
    ZeroMem(History, sizeof(*History));
  }
}

// Compares every slot whatever the count says, so a damaged count cannot hide a record. The cast
// below only lets BlockOf serve a const history; nothing is written through it.
BOOLEAN PasswordHistoryHolds(IN CONST PASSWORD_HISTORY_DATA *History, IN UINT16 Type,
                             IN CONST PASSWORD_HISTORY_RECORD *Record) {
  UINT8 *Count;
  CONST PASSWORD_HISTORY_RECORD *Block = BlockOf((PASSWORD_HISTORY_DATA *)History, Type, &Count);
  for (UINTN Slot = 0; Slot < PASSWORD_HISTORY_DEPTH; Slot++) {
    if (CompareMem(Block[Slot].Digest, Record->Digest, PASSWORD_HISTORY_RECORD_SIZE) == 0) {
      return TRUE;
    }
  }
  return FALSE;
}

// Slots run from oldest to newest, and Count is the next free one: with a count of 2 the record
// goes to slot 2 and the count becomes 3. Only the copy in memory changes; the caller has to store
// it.
VOID AppendPasswordRecord(IN OUT PASSWORD_HISTORY_DATA *History, IN UINT16 Type,
                          IN CONST PASSWORD_HISTORY_RECORD *Record) {
  UINT8 *Count;
  PASSWORD_HISTORY_RECORD *Block = BlockOf(History, Type, &Count);
  // A count beyond the depth (a damaged SR) is a full block.
  if (*Count >= PASSWORD_HISTORY_DEPTH) {
    // Slots 1 to 4 move down to 0 to 3, overwriting the oldest. The ranges overlap, which CopyMem
    // allows.
    CopyMem(&Block[0], &Block[1], (PASSWORD_HISTORY_DEPTH - 1) * sizeof(Block[0]));
    Block[PASSWORD_HISTORY_DEPTH - 1] = *Record;
    *Count = PASSWORD_HISTORY_DEPTH;
    return;
  }
  Block[*Count] = *Record;
  *Count = (UINT8)(*Count + 1);
}

// TRUE means the password must be refused, either because it was used or because no record could
// be made. An empty or null password gives FALSE.
BOOLEAN EFIAPI CheckPasswordRecord(IN UINT16 Type, IN CONST CHAR16 *Password) {
  UINTN Length = Password != NULL ? StrLen(Password) : 0;
  if (Length == 0) {
    return FALSE;
  }
  PASSWORD_HISTORY_RECORD Record;
  if (!PasswordHistoryRecordOf(Password, Length, &Record)) {
    // A password whose record cannot be made cannot be compared; the write
    // that follows cannot add it either.
    DEBUG((DEBUG_ERROR, "%a: no record could be made, the password is refused\n", __func__));
    return TRUE;
  }
  PASSWORD_HISTORY_DATA History;
  ReadPasswordHistory(&History);
  BOOLEAN Used = PasswordHistoryHolds(&History, Type, &Record);
  SystemPasswordWipe(&Record, sizeof(Record));
  return Used;
}
