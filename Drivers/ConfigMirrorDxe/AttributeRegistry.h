// The attribute registry of the synchronisation driver: the tables, the
// board facts that decide which records are active, and the lookups on
// them.
//
// ReadBoardIdentity must run once, at the start of the driver, before any
// condition is evaluated.

#pragma once

#include <Uefi.h>

#include "AttributeRecord.h"

// The tables, generated from Registry/AttributeRegistry.json. Each ends
// with an all-NULL record; AttributeRegistryData.h has their counts and the
// registry version.
extern CONST ATTRIBUTE_RECORD gAttributeRecord[];
extern CONST MENU_RECORD gMenuRecord[];
extern CONST DEPENDENCY_RECORD gDependencyRecord[];
extern SETUP_VARIABLE_ENTRY gSetupVariableTable[];

// Board facts, read once from the boot configuration block.
typedef struct {
  UINT8 CpuNumCode;             // low byte of the CPU-number code word
  UINT8 CpuKindCode;            // low byte of the CPU kind word
  BOOLEAN SocketCountMismatch;  // GetSocketNum () differs from CpuNumCode
  BOOLEAN AlwaysFlag;           // TRUE once the facts are read
  BOOLEAN VariantC;             // 'C' in either variant marker byte
} BOARD_IDENTITY;

extern BOARD_IDENTITY gBoardIdentity;

// Fills gBoardIdentity from the boot configuration block.
VOID EFIAPI ReadBoardIdentity(VOID);

// TRUE when a record of CondType and CondMask is active on this board. A
// CPU-number or CPU-kind code without a flag is logged at each call and
// gives FALSE.
BOOLEAN EFIAPI CheckRecordCondition(IN UINT32 CondType, IN UINT64 CondMask);

// The first record of Table (ended by a NULL AttributeName) whose
// AttributeName equals AttributeName exactly (case-sensitive) and, when
// ActiveOnly, whose condition holds. Its index goes to *AttributeIndex when
// that is not NULL. NULL when there is none or AttributeName is NULL.
CONST ATTRIBUTE_RECORD *EFIAPI FindAttributeRecord(IN CONST ATTRIBUTE_RECORD *Table,
                                                   IN CONST CHAR8 *AttributeName,
                                                   IN BOOLEAN ActiveOnly,
                                                   OUT UINT16 *AttributeIndex OPTIONAL);

// The attribute the BMC means by AttributeName on this board: the first
// active record of gAttributeRecord with that name.
CONST ATTRIBUTE_RECORD *EFIAPI FindActiveAttribute(IN CONST CHAR8 *AttributeName,
                                                   OUT UINT16 *AttributeIndex OPTIONAL);

// The gSetupVariableTable entry of the variable with VariableGuid, or NULL.
SETUP_VARIABLE_ENTRY *EFIAPI FindSetupVariable(IN CONST EFI_GUID *VariableGuid);

// TRUE when Record's field (1 to 4 bytes) lies inside a variable of
// VariableSize bytes.
BOOLEAN EFIAPI AttributeFieldFits(IN CONST ATTRIBUTE_RECORD *Record, IN UINTN VariableSize);

// For OemConfig and OemConfig1: fills Buffer (Entry->Size bytes) with the
// built-in defaults image every driver falls back to, and returns TRUE.
// FALSE, Buffer untouched, for any other variable: those have no defaults
// here.
BOOLEAN EFIAPI FillOemDefaultsImage(IN CONST SETUP_VARIABLE_ENTRY *Entry, OUT VOID *Buffer);
