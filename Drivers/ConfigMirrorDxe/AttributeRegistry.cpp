// Board facts, record conditions and attribute lookup of the registry.

#include "AttributeRegistry.h"
#include "AttributeRegistryData.h"

#include <Library/BaseLib.h>
#include <Library/BaseMemoryLib.h>
#include <Library/BoardAccessLib.h>
#include <Library/DebugLib.h>
#include <Library/PlatformSupport/OemSetupReader.h>

// Decides which attribute records count on this board and resolves names and GUIDs to table
// entries. ReadBoardIdentity stores the board facts in gBoardIdentity, CheckRecordCondition tests
// a record's CondType and CondMask against them, and FindAttributeRecord uses that test to pass
// over inactive records. The facts must therefore be read before any lookup of active records.
// Record indices are handed out as UINT16, which this assertion keeps lossless.
static_assert(ATTRIBUTE_RECORD_COUNT <= MAX_UINT16, "attribute indices are 16 bits");

// Zero until ReadBoardIdentity runs. CPU-number code 0 then has no flag, but kind code 0 does, so
// a CPU-kind condition evaluated too early gives an answer without logging anything.
BOARD_IDENTITY gBoardIdentity;

namespace {

typedef struct {
  UINT8 Code;
  UINT8 Flag;
} CONDITION_FLAG;

// The CPU-number code as a bit, so that one mask names several codes.
constexpr CONDITION_FLAG FuncBitTblCpuNum[] = {{1, 0x1}, {2, 0x2}, {3, 0x4}, {4, 0x8}};
// Kinds 0 and 2 share one flag, kinds 1, 3 and 4 the other.
constexpr CONDITION_FLAG FuncBitTblCpuType[] = {{0, 0x1}, {1, 0x2}, {2, 0x1}, {3, 0x2}, {4, 0x2}};

// Count is deduced from the array, so a table can grow without a separate length to update. On a
// miss *Flag is left unset and must not be read.
template <UINTN Count>
BOOLEAN FindConditionFlag(CONST CONDITION_FLAG (&Table)[Count], UINT8 Code, UINT8 *Flag) {
  for (UINTN Index = 0; Index < Count; Index++) {
    if (Table[Index].Code == Code) {
      *Flag = Table[Index].Flag;
      return TRUE;
    }
  }
  return FALSE;
}

}  // namespace

VOID EFIAPI ReadBoardIdentity(VOID) {
  gBoardIdentity.CpuNumCode = (UINT8)(BootConfigRead(BootConfigCpuNumberCode) & 0xFF);
  gBoardIdentity.CpuKindCode = (UINT8)(BootConfigRead(BootConfigCpuKind) & 0xFF);
  // Compares against the CpuNumCode stored above, already cut to its low byte, so that assignment
  // has to come first.
  gBoardIdentity.SocketCountMismatch = GetSocketNum() != gBoardIdentity.CpuNumCode ? TRUE : FALSE;
  gBoardIdentity.AlwaysFlag = TRUE;
  gBoardIdentity.VariantC = (BootConfigRead(BootConfigVariantMarker0) == BOOT_CONFIG_VARIANT_C ||
                             BootConfigRead(BootConfigVariantMarker1) == BOOT_CONFIG_VARIANT_C)
                                ? TRUE
                                : FALSE;
}

// Only the two CPU types look at CondMask. With CpuNumCode 3 the flag is 0x4: a mask of 0x6 (codes
// 2 and 3) gives TRUE, a mask of 0x3 (codes 1 and 2) gives FALSE.
BOOLEAN EFIAPI CheckRecordCondition(IN UINT32 CondType, IN UINT64 CondMask) {
  UINT8 Flag;

  switch (CondType) {
    case RECORD_CONDITION_CPU_NUMBER:
      if (!FindConditionFlag(FuncBitTblCpuNum, gBoardIdentity.CpuNumCode, &Flag)) {
        DEBUG((DEBUG_ERROR, "Cannot find the Flag in FuncBitTblCpuNum!!!\n"));
        return FALSE;
      }
      return (CondMask & Flag) != 0 ? TRUE : FALSE;
    case RECORD_CONDITION_CPU_KIND:
      if (!FindConditionFlag(FuncBitTblCpuType, gBoardIdentity.CpuKindCode, &Flag)) {
        DEBUG((DEBUG_ERROR, "Cannot find the Flag in FuncBitTblCpuType!!!\n"));
        return FALSE;
      }
      return (CondMask & Flag) != 0 ? TRUE : FALSE;
    case RECORD_CONDITION_SOCKET_MISMATCH:
      return gBoardIdentity.SocketCountMismatch;
    case RECORD_CONDITION_ALWAYS_FLAG:
      return gBoardIdentity.AlwaysFlag;
    case RECORD_CONDITION_NEVER:
      return FALSE;
    case RECORD_CONDITION_NOT_VARIANT_C:
      return gBoardIdentity.VariantC ? FALSE : TRUE;
    default:
      return TRUE;
  }
}

CONST ATTRIBUTE_RECORD *EFIAPI FindAttributeRecord(IN CONST ATTRIBUTE_RECORD *Table,
                                                   IN CONST CHAR8 *AttributeName,
                                                   IN BOOLEAN ActiveOnly,
                                                   OUT UINT16 *AttributeIndex OPTIONAL) {
  if (Table == NULL || AttributeName == NULL) {
    return NULL;
  }
  for (UINTN Index = 0; Index <= MAX_UINT16 && Table[Index].AttributeName != NULL; Index++) {
    CONST ATTRIBUTE_RECORD *Record = &Table[Index];
    if (AsciiStrCmp(Record->AttributeName, AttributeName) != 0) {
      continue;
    }
    // Tested after the name, so a condition that logs an unknown code does so only for records of
    // the requested name.
    if (ActiveOnly && !CheckRecordCondition(Record->CondType, Record->CondMask)) {
      continue;
    }
    if (AttributeIndex != NULL) {
      *AttributeIndex = (UINT16)Index;
    }
    return Record;
  }
  return NULL;
}

CONST ATTRIBUTE_RECORD *EFIAPI FindActiveAttribute(IN CONST CHAR8 *AttributeName,
                                                   OUT UINT16 *AttributeIndex OPTIONAL) {
  return FindAttributeRecord(gAttributeRecord, AttributeName, TRUE, AttributeIndex);
}

// Returns the shared table entry itself, not a copy, so what a caller changes in it is seen by
// later callers.
SETUP_VARIABLE_ENTRY *EFIAPI FindSetupVariable(IN CONST EFI_GUID *VariableGuid) {
  if (VariableGuid == NULL) {
    return NULL;
  }
  for (UINTN Index = 0; Index < SETUP_VARIABLE_COUNT; Index++) {
    if (CompareGuid(gSetupVariableTable[Index].Guid, VariableGuid)) {
      return &gSetupVariableTable[Index];
    }
  }
  return NULL;
}

// The offset is checked before the subtraction, which therefore cannot wrap. In a variable of 8
// bytes, a 4-byte field at offset 4 fits (4 <= 4), while one at offset 6 does not (4 > 2).
BOOLEAN EFIAPI AttributeFieldFits(IN CONST ATTRIBUTE_RECORD *Record, IN UINTN VariableSize) {
  return Record->Width >= 1 && Record->Width <= sizeof(UINT32) && Record->Offset <= VariableSize &&
                 Record->Width <= VariableSize - Record->Offset
             ? TRUE
             : FALSE;
}

namespace {

BOOLEAN IsVariable(CONST SETUP_VARIABLE_ENTRY *Entry, CONST EFI_GUID *Guid, CONST CHAR16 *Name) {
  return CompareGuid(Entry->Guid, Guid) && StrCmp(Entry->Name, Name) == 0 ? TRUE : FALSE;
}

}  // namespace

// Entry must not be NULL. The size tests keep the initialisers from writing a whole structure into
// a smaller buffer; an entry that is too small gets FALSE, like an unknown variable.
BOOLEAN EFIAPI FillOemDefaultsImage(IN CONST SETUP_VARIABLE_ENTRY *Entry, OUT VOID *Buffer) {
  if (IsVariable(Entry, &gOemConfigGuid, OEM_CONFIG_NAME) &&
      Entry->Size >= sizeof(OEM_CONFIG_DATA)) {
    InitOemConfigDefault((OEM_CONFIG_DATA *)Buffer);
    return TRUE;
  }
  if (IsVariable(Entry, &gOemConfig1Guid, OEM_CONFIG1_NAME) &&
      Entry->Size >= sizeof(OEM_CONFIG_DATA_1)) {
    InitOemConfig1Default((OEM_CONFIG_DATA_1 *)Buffer);
    return TRUE;
  }
  return FALSE;
}
