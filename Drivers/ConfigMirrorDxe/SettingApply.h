// Application of the BIOS settings the BMC keeps in its setting file (BMC
// file 27): each member is mapped through the attribute registry onto a
// field of a setup variable, checked, applied with the registry's value
// rules, and the changed variables are written back. The members refused
// go back to the BMC in the result file (file 28), and RebootFlag tells the
// driver entry whether a stored setting changed.
//
// State shared with the driver entry lives here: gRebootFlag, the three
// item lists and the Loaded flags of the variable cache
// (gSetupVariableTable). ResetSettingApplyState starts it afresh;
// FreeItemLists frees the lists once the entry is done with them.

#pragma once

#include <Uefi.h>

#include "AttributeRecord.h"

struct cJSON;

//
// Driver state
//
// Set when a setting stored in this run differs from the value before it
// (also set by the custom defaults step); read at the end of the entry.
extern BOOLEAN gRebootFlag;

// The item lists, nodes of ATTRIBUTE_ITEM_NODE in the order they were
// added.
extern LIST_ENTRY gOldItemList;    // ATTRIBUTE_ITEM_OLD_SIGNATURE
extern LIST_ENTRY gNewItemList;    // ATTRIBUTE_ITEM_NEW_SIGNATURE
extern LIST_ENTRY gErrorItemList;  // ATTRIBUTE_ITEM_ERROR_SIGNATURE

// gRebootFlag FALSE, the lists empty (nodes freed), every variable of the
// cache not loaded, with a zeroed buffer.
VOID EFIAPI ResetSettingApplyState(VOID);

// Frees every node of the three lists.
VOID EFIAPI FreeItemLists(VOID);

//
// Item lists
//
#define ATTRIBUTE_ITEM_OLD_SIGNATURE SIGNATURE_32('o', 'l', 'd', 'v')
#define ATTRIBUTE_ITEM_NEW_SIGNATURE SIGNATURE_32('n', 'e', 'w', 'v')
#define ATTRIBUTE_ITEM_ERROR_SIGNATURE SIGNATURE_32('o', 'i', 'h', 'd')

// Old list: the value before the first change in this run. New list: the
// latest value set. Error list: a refused member and its error code.
typedef struct {
  UINT32 Signature;
  LIST_ENTRY Link;
  CONST CHAR8 *Name;      // the node's own copy
  UINT16 AttributeIndex;  // old and new lists: the record set
  UINT32 Value;           // old and new lists
  UINT8 ErrorCode;        // error list: SETTING_ERROR_*
} ATTRIBUTE_ITEM_NODE;

// Why a member was refused, and the MessageId the result file gives it.
#define SETTING_ERROR_PROPERTY_UNKNOWN 1     // "PropertyUnknown"
#define SETTING_ERROR_VALUE_NOT_IN_LIST 2    // "PropertyValueNotInList"
#define SETTING_ERROR_VALUE_OUT_OF_RANGE 3   // "PropertyValueOutOfRange"
#define SETTING_ERROR_SCALAR_INCREMENT 4     // "PropertyScalarIncrementError"
#define SETTING_ERROR_VALUE_TYPE 5           // "PropertyValueTypeError"
#define SETTING_ERROR_FIRST SETTING_ERROR_PROPERTY_UNKNOWN
#define SETTING_ERROR_LAST SETTING_ERROR_VALUE_TYPE

// The first node of List named Name, or NULL. Every node visited has its
// signature checked; the walk stops at a node whose signature is wrong.
ATTRIBUTE_ITEM_NODE *EFIAPI FindItemNode(IN LIST_ENTRY *List, IN UINT32 Signature,
                                         IN CONST CHAR8 *Name);

// Records a change of attribute AttributeIndex: OldValue goes to the old
// list unless the attribute is there already, NewValue to the new list
// (updating its node when there is one). EFI_OUT_OF_RESOURCES when a node
// could not be allocated, EFI_INVALID_PARAMETER for an index past the
// registry.
EFI_STATUS EFIAPI InsertOrUpdateList(IN UINT16 AttributeIndex, IN UINT32 OldValue,
                                     IN UINT32 NewValue);

// Appends {Name, ErrorCode} to the error list; without pool the entry is
// dropped (logged).
VOID EFIAPI InsertErrorNode(IN CONST CHAR8 *Name, IN UINT8 ErrorCode);

//
// Setting application
//
// The whole step: asks the BMC whether the setting file changed, reads and
// applies it, writes the changed variables, decides about the reboot and
// sends the result file. Nothing is sent when the file did not change or
// could not be read; a file that does not parse still gets an empty result.
VOID EFIAPI ApplySettingFile(VOID);

// Sets enumeration attribute AttributeIndex to Value, then applies the
// value rules keyed by the attribute.
VOID EFIAPI SetAttributeValue(IN UINT16 AttributeIndex, IN UINT32 Value,
                              IN CONST struct cJSON *Member);

// Sets attribute AttributeIndex to Value without value rules.
VOID EFIAPI InsertAndUpdateList(IN UINT16 AttributeIndex, IN UINT32 Value);

// Checks a number member against its integer attribute and sets it, or
// records why it was refused.
VOID EFIAPI CheckIntegerAttribute(IN CONST struct cJSON *Member);

// Stores the low Width bytes of Value at the attribute's Offset in the
// entry's buffer, little-endian.
VOID EFIAPI WriteAttributeBytes(IN SETUP_VARIABLE_ENTRY *Entry, IN UINT16 AttributeIndex,
                                IN UINT32 Value);

// The little-endian value of Width (1 to 4) bytes at Buffer + Offset.
UINT32 EFIAPI ReadLeValue(IN CONST VOID *Buffer, IN UINT32 Offset, IN UINT8 Width);

//
// Limits
//
// The setting file is one flat object; a document nested deeper than this
// (objects and arrays, counted outside strings) is refused unparsed.
#define SETTING_FILE_MAX_NESTING 4
