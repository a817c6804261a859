// The record types of the attribute registry: attributes (one BMC setting
// mapped onto a field of a setup variable), menus, dependency rules, and the
// cache of the setup variables the attributes map onto. The tables
// themselves are generated from Registry/AttributeRegistry.json into
// AttributeRegistryData.h.
//
// A record is active on this board when CheckRecordCondition (CondType,
// CondMask) holds. Several attribute records may carry one AttributeName
// for different boards; the first active one in table order is used.

#pragma once

#include <Uefi.h>

//
// Record conditions (CondType). Types 6 and above hold on every board.
//
// CondMask AND the CPU-number flag (code 1, 2, 3, 4 -> 1, 2, 4, 8).
#define RECORD_CONDITION_CPU_NUMBER 0u
// CondMask AND the CPU-kind flag (kinds 0 and 2 -> 1; 1, 3 and 4 -> 2).
#define RECORD_CONDITION_CPU_KIND 1u
// The socket count differs from the CPU-number code.
#define RECORD_CONDITION_SOCKET_MISMATCH 2u
// Always TRUE once the board facts are read.
#define RECORD_CONDITION_ALWAYS_FLAG 3u
#define RECORD_CONDITION_NEVER 4u
// No variant-C marker in the boot configuration block.
#define RECORD_CONDITION_NOT_VARIANT_C 5u
#define RECORD_CONDITION_ALWAYS 6u

//
// Attributes
//
#define ATTRIBUTE_TYPE_ENUMERATION "Enumeration"
#define ATTRIBUTE_TYPE_INTEGER "Integer"
// Recognised by the publication; no record carries it.
#define ATTRIBUTE_TYPE_STRING "String"

// Choices of an enumeration. The list ends at the first NULL ValueName or
// at the end of the array.
#define ATTRIBUTE_VALUE_MAX 30

typedef struct {
  CONST CHAR8 *ValueName;         // what the BMC sends and receives
  CONST CHAR8 *ValueDisplayName;  // what the BMC shows
  UINT64 Value;                   // what the field stores
} ATTRIBUTE_VALUE;

typedef struct {
  CONST CHAR8 *FieldName;        // the field of the variable record; "Name[n]" for an element
  CONST EFI_GUID *VariableGuid;  // selects the gSetupVariableTable entry
  UINT32 Offset;                 // byte offset in the variable
  UINT8 Width;                   // 1, 2 or 4 bytes, little-endian
  CONST CHAR8 *AttributeName;    // the BMC's name of the setting (JSON key)
  CONST CHAR8 *Type;             // ATTRIBUTE_TYPE_*
  ATTRIBUTE_VALUE Values[ATTRIBUTE_VALUE_MAX];  // empty for integers
  CONST CHAR8 *DisplayName;
  CONST CHAR8 *HelpText;
  CONST CHAR8 *DefaultValue;  // a ValueName, or a decimal number for integers
  UINT16 DisplayOrder;
  CONST CHAR8 *MenuPath;  // "./" and the path of the menu holding the attribute
  UINT8 ReadOnly;
  UINT8 WriteOnly;
  UINT8 GrayOut;
  UINT8 Hidden;
  UINT8 Immutable;
  UINT8 IsSystemUniqueProperty;
  UINT8 MaxLength;  // String attributes only
  UINT8 MinLength;
  UINT16 ScalarIncrement;  // integers: at least 1
  UINT16 UpperBound;
  UINT16 LowerBound;
  UINT32 CondType;
  UINT64 CondMask;
} ATTRIBUTE_RECORD;

//
// Menus
//
typedef struct {
  CONST CHAR8 *MenuName;
  CONST CHAR8 *DisplayName;
  UINT8 DisplayOrder;
  UINT8 ReadOnly;
  UINT8 GrayOut;
  CONST CHAR8 *MenuPath;  // "./" and the menu's own path, its name last
  UINT32 CondType;
  UINT64 CondMask;
} MENU_RECORD;

//
// Dependency rules: when the terms hold, MapToProperty of MapToAttribute
// becomes MapToValue. Only CurrentValue rules change settings; the others
// are published for the BMC's user interface.
//
#define DEPENDENCY_PROPERTY_CURRENT_VALUE "CurrentValue"
#define DEPENDENCY_PROPERTY_HIDDEN "Hidden"
#define DEPENDENCY_PROPERTY_GRAY_OUT "GrayOut"
#define DEPENDENCY_PROPERTY_READ_ONLY "ReadOnly"
#define DEPENDENCY_CONDITION_EQU "EQU"
#define DEPENDENCY_TERMS_AND "AND"
#define DEPENDENCY_TERMS_OR "OR"
#define DEPENDENCY_TYPE_MAP "Map"

// Terms of a rule. The list ends at the first NULL MapFromAttribute or at
// the end of the array.
#define DEPENDENCY_TERM_MAX 10

typedef struct {
  CONST CHAR8 *MapFromAttribute;
  CONST CHAR8 *MapFromProperty;   // DEPENDENCY_PROPERTY_CURRENT_VALUE
  CONST CHAR8 *MapFromCondition;  // DEPENDENCY_CONDITION_EQU
  CONST CHAR8 *MapFromValue;      // a ValueName of MapFromAttribute
  CONST CHAR8 *MapTerms;          // DEPENDENCY_TERMS_AND or DEPENDENCY_TERMS_OR
} DEPENDENCY_TERM;

typedef struct {
  DEPENDENCY_TERM MapFrom[DEPENDENCY_TERM_MAX];
  CONST CHAR8 *MapToAttribute;
  CONST CHAR8 *MapToProperty;  // DEPENDENCY_PROPERTY_*
  CONST CHAR8 *MapToValue;     // a ValueName, or "TRUE" / "FALSE"
  CONST CHAR8 *DependencyFor;  // the attribute whose change applies the rule
  CONST CHAR8 *Type;           // DEPENDENCY_TYPE_MAP
  UINT32 CondType;
  UINT64 CondMask;
} DEPENDENCY_RECORD;

//
// The setup variables the attributes map onto, each with a buffer of its
// full size. A buffer is filled on first use; Attributes are those the
// variable was read with, and are kept when it is written back.
//
typedef struct {
  CONST CHAR16 *Name;
  EFI_GUID *Guid;
  UINT32 Attributes;
  UINTN Size;
  VOID *Buffer;
  BOOLEAN Loaded;
} SETUP_VARIABLE_ENTRY;
