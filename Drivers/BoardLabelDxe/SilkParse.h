// The label file's parse: from the text to the two tables of the driver's
// record. Two descriptor tables (SilkDescriptors.cpp) say what an element
// of each array holds and where it goes in a SILK_RECORD; one routine walks
// them, so no member has code of its own.
//
// The file comes from the BMC: the text is read no further than its
// length, its nesting is bounded before cJSON's recursive parser sees it,
// and a number counts only as a whole number from 0 to 255 (the record's
// fields are bytes).

#pragma once

#include <Uefi.h>

#include "BoardLabelDxe.h"

typedef struct cJSON cJSON;

// The text the parse reads at most (the largest file a BMC read accepts).
#define SILK_FILE_MAX_LENGTH 24576
// How deep the label file may nest objects and arrays. The file itself is
// three levels deep (the root object, an array, its elements); the rest
// leaves room for members the driver does not read.
#define SILK_FILE_MAX_NESTING 8

// JSON types as cJSON numbers them (the low byte of cJSON's type).
#define SILK_JSON_NUMBER (1U << 3)
#define SILK_JSON_STRING (1U << 4)
#define SILK_JSON_ARRAY (1U << 5)

// Stores one member's value into its field. Value is the member's NUL-
// terminated string, or the one byte of a number; Count is how many bytes
// of it a plain copy takes (at most FieldSize - 1 of a string, so that the
// NUL of the zeroed field stays). MemCpyS is the plain copy.
typedef EFI_STATUS(EFIAPI *SILK_MEMBER_SETTER)(OUT VOID *Field, IN UINTN FieldSize,
                                               IN CONST VOID *Value, IN UINTN Count);

// Whether a filled record is kept; it may complete the record (the default
// label, the 0-based SlotId) and marks it in the duplicate maps.
typedef BOOLEAN(EFIAPI *SILK_RECORD_CHECK)(IN OUT BOARD_LABEL_PRIVATE_DATA *Private,
                                           IN OUT SILK_RECORD *Record);

typedef struct {
  CONST CHAR8 *Name;  // matched exactly
  UINT32 JsonType;    // SILK_JSON_NUMBER or SILK_JSON_STRING
  UINT32 Offset;      // in SILK_RECORD
  UINT32 Size;
  BOOLEAN Required;   // missing: the element is dropped
  SILK_MEMBER_SETTER Setter;
} SILK_MEMBER_ITEM;

#define SILK_MEMBERS_PER_RECORD 5

// The parse description of one table.
typedef struct {
  CONST CHAR8 *ArrayName;  // a member of the root object
  UINT32 ArrayJsonType;    // SILK_JSON_ARRAY
  SILK_MEMBER_ITEM Members[SILK_MEMBERS_PER_RECORD];
  UINT32 MemberCount;
  SILK_RECORD_CHECK Check;
} SILK_MEMBER_DESC;

// The PCIe table's description, then the memory table's.
extern CONST SILK_MEMBER_DESC gSilkMemberDesc[SILK_TABLE_COUNT];

// Parses the label file as GetSilkInfoFromBmc returned it (Size bytes, the
// file and its NUL) into Private's tables: the text up to its NUL, at most
// SILK_FILE_MAX_LENGTH characters, after a UTF-8 byte-order mark if there
// is one. EFI_DEVICE_ERROR, with the tables left as they are, when it is
// not JSON or nests deeper than SILK_FILE_MAX_NESTING; EFI_SUCCESS once
// both tables were parsed, each with its own status.
EFI_STATUS EFIAPI ParseSilkFile(IN OUT BOARD_LABEL_PRIVATE_DATA *Private, IN CONST CHAR8 *File,
                                IN UINT32 Size);

// Both tables from the parsed root, the PCIe table first.
VOID EFIAPI ParseAllSilk(IN OUT BOARD_LABEL_PRIVATE_DATA *Private, IN cJSON *Root);

// One table from the root's array that Desc names.
VOID EFIAPI ParseSilk(IN OUT BOARD_LABEL_PRIVATE_DATA *Private, IN CONST SILK_MEMBER_DESC *Desc,
                      IN cJSON *Root, OUT SILK_TABLE *Table);

// Fills Record from the array element Element (index Index) member by
// member. EFI_NOT_FOUND when a required member is missing (the element is
// dropped); otherwise EFI_SUCCESS with *Stored the members stored.
EFI_STATUS EFIAPI ParseMembFromRoot(IN CONST SILK_MEMBER_DESC *Desc, IN cJSON *Element,
                                    IN UINT32 Index, OUT SILK_RECORD *Record, OUT UINT32 *Stored);

// The first member of Parent named Name. EFI_NOT_FOUND when there is none;
// EFI_INVALID_PARAMETER, logged, when its JSON type is not JsonType.
EFI_STATUS EFIAPI GetChildcJSONByObjTypeName(IN cJSON *Parent, IN CONST CHAR8 *Name,
                                             IN UINT32 JsonType, OUT cJSON **Child);

// The setter of "DeviceType": "PCIe" 1, "NVMe" 2, "OCP" 3 by exact
// comparison of the string Value; anything else stores 0, logged.
EFI_STATUS EFIAPI PcieDeviceTypeAssign(OUT VOID *Field, IN UINTN FieldSize, IN CONST VOID *Value,
                                       IN UINTN Count);

// The record checks of the two tables.
BOOLEAN EFIAPI IsPcieSilkDataMembValidAfterMath(IN OUT BOARD_LABEL_PRIVATE_DATA *Private,
                                                IN OUT SILK_RECORD *Record);
BOOLEAN EFIAPI IsMemSilkDataMembValidAfterMath(IN OUT BOARD_LABEL_PRIVATE_DATA *Private,
                                               IN OUT SILK_RECORD *Record);
