// The attribute registry as the BMC reads it (file 25):
//   {"Language": "en", "RegistryVersion": ...,
//    "RegistryEntries": {"Attributes": [...], "Menus": [...], "Dependencies": [...]}}
// with the members of each entry in the order the BMC expects them. The
// document is built in one pass over the tables and printed once.

#include "RegistryPublish.h"

#include <BmcFiles.h>
#include <Library/BaseLib.h>
#include <Library/DebugLib.h>
#include <Library/JsonSupportLib.h>
#include <Library/PcdLib.h>
#include <Library/PlatformSupport/BmcFileTransfer.h>
#include <PlatformPcdTokens.h>

#include "AttributeRegistry.h"
#include "AttributeRegistryData.h"
#include "RegistryPublishInternal.h"

namespace {

// Every builder below returns FALSE when cJSON ran out of pool; the
// caller then drops the whole document.

BOOLEAN AddText(cJSON *Object, CONST CHAR8 *Key, CONST CHAR8 *Text) {
  // A missing text becomes a JSON null. Passed to cJSON as a string, it would make the add fail
  // and look like exhausted pool, which drops the whole document.
  return (Text != NULL ? cJSON_AddStringToObject(Object, Key, Text)
                       : cJSON_AddNullToObject(Object, Key)) != NULL
             ? TRUE
             : FALSE;
}

// A text that may name the BMC by Token; with the custom name in use the
// name takes the token's place.
BOOLEAN AddBmcText(cJSON *Object, CONST CHAR8 *Key, CONST CHAR8 *Text, CONST CHAR8 *Token,
                   BOOLEAN UseCustomName) {
  // Without a custom name the text goes out as it stands in the table, token included.
  if (!UseCustomName) {
    return AddText(Object, Key, Text);
  }
  return AddReplaecStringToObject(Object, Key, Text, Token) != NULL ? TRUE : FALSE;
}

BOOLEAN AddNull(cJSON *Object, CONST CHAR8 *Key) {
  return cJSON_AddNullToObject(Object, Key) != NULL ? TRUE : FALSE;
}

BOOLEAN AddNumber(cJSON *Object, CONST CHAR8 *Key, UINT64 Number) {
  // cJSON stores numbers as double, which is exact for integers up to 2^53 (9007199254740992);
  // larger values may be rounded.
  return cJSON_AddNumberToObject(Object, Key, (double)Number) != NULL ? TRUE : FALSE;
}

BOOLEAN AddBool(cJSON *Object, CONST CHAR8 *Key, BOOLEAN Value) {
  return cJSON_AddBoolToObject(Object, Key, Value ? 1 : 0) != NULL ? TRUE : FALSE;
}

// A new object at the end of Array, or NULL.
cJSON *AddObjectToArray(cJSON *Array) {
  cJSON *Object = cJSON_CreateObject();
  // Until it is attached the object has no owner and must be deleted here. Afterwards the array
  // owns it, so callers that fail later leave it to the deletion of the whole tree.
  if (Object != NULL && !cJSON_AddItemToArray(Array, Object)) {
    cJSON_Delete(Object);
    Object = NULL;
  }
  return Object;
}

BOOLEAN IsText(CONST CHAR8 *Text, CONST CHAR8 *Expected) {
  // A NULL text equals nothing, so a record without a type is handled as neither string nor
  // enumeration.
  return Text != NULL && AsciiStrCmp(Text, Expected) == 0 ? TRUE : FALSE;
}

// Text as a decimal number: digits only, at least one, no overflow.
BOOLEAN DecimalValue(CONST CHAR8 *Text, UINT64 *Value) {
  // An empty text is refused here because the conversion below would report success with 0.
  if (Text == NULL || Text[0] == '\0') {
    return FALSE;
  }
  // The conversion skips leading blanks and stops at the first non-digit, so without this loop
  // "10G" would pass as 10.
  for (CONST CHAR8 *Char = Text; *Char != '\0'; Char++) {
    if (*Char < '0' || *Char > '9') {
      return FALSE;
    }
  }
  // Only overflow is left to catch: 18446744073709551615 still fits, one more is refused.
  return RETURN_ERROR(AsciiStrDecimalToUint64S(Text, NULL, Value)) ? FALSE : TRUE;
}

//
// Attributes
//
BOOLEAN AddValueList(cJSON *Attribute, CONST ATTRIBUTE_RECORD *Record, BOOLEAN UseCustomName) {
  // The array is added before any choice is looked at, so an enumeration without choices publishes
  // an empty list.
  cJSON *List = cJSON_AddArrayToObject(Attribute, "Value");
  if (List == NULL) {
    return FALSE;
  }
  // The index is tested before the entry is read, so a record that uses all ATTRIBUTE_VALUE_MAX
  // entries needs no end marker.
  for (UINTN Index = 0; Index < ATTRIBUTE_VALUE_MAX && Record->Values[Index].ValueName != NULL;
       Index++) {
    CONST ATTRIBUTE_VALUE *Choice = &Record->Values[Index];
    cJSON *Object = AddObjectToArray(List);
    // ValueName is published without token replacement, as is an enumeration's DefaultValue, so
    // that the two keep matching. Only the displayed text takes the custom name.
    if (Object == NULL || !AddText(Object, "ValueName", Choice->ValueName) ||
        !AddBmcText(Object, "DisplayName", Choice->ValueDisplayName, REGISTRY_BMC_NAME_TOKEN,
                    UseCustomName)) {
      return FALSE;
    }
  }
  return TRUE;
}

// An enumeration's default is a value name; any other default is published
// as a number, and left out when it is not a decimal one.
BOOLEAN AddDefaultValue(cJSON *Attribute, CONST ATTRIBUTE_RECORD *Record, BOOLEAN IsEnumeration) {
  if (IsEnumeration) {
    return AddText(Attribute, "DefaultValue", Record->DefaultValue);
  }
  UINT64 Number;
  if (!DecimalValue(Record->DefaultValue, &Number)) {
    // Leaving the member out counts as success; FALSE would mean no pool and discard the registry.
    // "8" gives the number 8, while "8h" gives no DefaultValue at all.
    return TRUE;
  }
  return AddNumber(Attribute, "DefaultValue", Number);
}

// Length limits for strings, numeric limits for everything else; the
// limits that do not apply are null.
BOOLEAN AddLimits(cJSON *Attribute, CONST ATTRIBUTE_RECORD *Record) {
  // In both branches the && chain runs left to right, so it fixes the order of the members as well
  // as stopping at the first failed add.
  if (IsText(Record->Type, ATTRIBUTE_TYPE_STRING)) {
    return AddNumber(Attribute, "MaxLength", Record->MaxLength) &&
           AddNumber(Attribute, "Minlength", Record->MinLength) &&
           AddNull(Attribute, "ScalarIncrement") && AddNull(Attribute, "UpperBound") &&
           AddNull(Attribute, "LowerBound");
  }
  return AddNull(Attribute, "MaxLength") && AddNull(Attribute, "Minlength") &&
         AddNumber(Attribute, "ScalarIncrement", Record->ScalarIncrement) &&
         AddNumber(Attribute, "UpperBound", Record->UpperBound) &&
         AddNumber(Attribute, "LowerBound", Record->LowerBound);
}

// Adds one record as an object whose members appear in the order of the && chain, so moving a term
// changes the published layout. On failure the partly filled object stays in List and is freed
// with the document.
BOOLEAN AddAttribute(cJSON *List, CONST ATTRIBUTE_RECORD *Record, BOOLEAN UseCustomName) {
  cJSON *Object = AddObjectToArray(List);
  if (Object == NULL) {
    return FALSE;
  }
  // Used twice below: it selects a list or null for Value, and the form of the default.
  BOOLEAN IsEnumeration = IsText(Record->Type, ATTRIBUTE_TYPE_ENUMERATION);
  return AddText(Object, "AttributeName", Record->AttributeName) &&
         AddText(Object, "Type", Record->Type) &&
         (IsEnumeration ? AddValueList(Object, Record, UseCustomName) : AddNull(Object, "Value")) &&
         AddBmcText(Object, "DisplayName", Record->DisplayName, REGISTRY_BMC_NAME_TOKEN,
                    UseCustomName) &&
         AddBmcText(Object, "HelpText", Record->HelpText, REGISTRY_BMC_NAME_TOKEN, UseCustomName) &&
         AddNull(Object, "WarningText") && AddNull(Object, "CurrentValue") &&
         AddDefaultValue(Object, Record, IsEnumeration) &&
         AddNumber(Object, "DisplayOrder", Record->DisplayOrder) &&
         AddBmcText(Object, "MenuPath", Record->MenuPath, REGISTRY_BMC_NAME_MENU_TOKEN,
                    UseCustomName) &&
         AddBool(Object, "ReadOnly", Record->ReadOnly != 0) &&
         AddBool(Object, "WriteOnly", Record->WriteOnly != 0) &&
         AddBool(Object, "GrayOut", Record->GrayOut != 0) &&
         AddBool(Object, "Hidden", Record->Hidden != 0) &&
         AddBool(Object, "Immutable", Record->Immutable != 0) &&
         AddBool(Object, "IsSystemUniqueProperty", Record->IsSystemUniqueProperty != 0) &&
         AddLimits(Object, Record) && AddNull(Object, "ValueExpression");
}

//
// Menus
//
BOOLEAN AddMenu(cJSON *List, CONST MENU_RECORD *Record, BOOLEAN UseCustomName) {
  // MenuName and MenuPath go through the same token, here and in AddAttribute, so a path still
  // names its menu after the custom name is put in. Changing one without the other would break
  // that match.
  cJSON *Object = AddObjectToArray(List);
  return Object != NULL &&
         AddBmcText(Object, "MenuName", Record->MenuName, REGISTRY_BMC_NAME_MENU_TOKEN,
                    UseCustomName) &&
         AddBmcText(Object, "DisplayName", Record->DisplayName, REGISTRY_BMC_NAME_TOKEN,
                    UseCustomName) &&
         AddNumber(Object, "DisplayOrder", Record->DisplayOrder) &&
         AddBool(Object, "ReadOnly", Record->ReadOnly != 0) &&
         AddBool(Object, "GrayOut", Record->GrayOut != 0) &&
         AddBmcText(Object, "MenuPath", Record->MenuPath, REGISTRY_BMC_NAME_MENU_TOKEN,
                    UseCustomName);
}

//
// Dependencies
//
// The value a rule gives its target: a value name for CurrentValue, a
// boolean for the user-interface properties (TRUE or FALSE in any case);
// any other text is left out.
BOOLEAN AddMapToValue(cJSON *Dependency, CONST DEPENDENCY_RECORD *Record) {
  // This test comes first so that a setting's value stays text: "TRUE" for CurrentValue is
  // published as the string "TRUE", for another property as the boolean true.
  if (IsText(Record->MapToProperty, DEPENDENCY_PROPERTY_CURRENT_VALUE)) {
    return AddText(Dependency, "MapToValue", Record->MapToValue);
  }
  if (Record->MapToValue != NULL && AsciiStriCmp(Record->MapToValue, "TRUE") == 0) {
    return AddBool(Dependency, "MapToValue", TRUE);
  }
  if (Record->MapToValue != NULL && AsciiStriCmp(Record->MapToValue, "FALSE") == 0) {
    return AddBool(Dependency, "MapToValue", FALSE);
  }
  // As with a non-decimal default, an omitted member is no failure, and the rest of the rule is
  // still published.
  return TRUE;
}

BOOLEAN AddMapFrom(cJSON *Dependency, CONST DEPENDENCY_RECORD *Record) {
  cJSON *List = cJSON_AddArrayToObject(Dependency, "MapFrom");
  if (List == NULL) {
    return FALSE;
  }
  // Terms are read up to the first one without an attribute, so any behind a gap are ignored. The
  // bound comes first for a record that fills every term.
  for (UINTN Index = 0;
       Index < DEPENDENCY_TERM_MAX && Record->MapFrom[Index].MapFromAttribute != NULL; Index++) {
    CONST DEPENDENCY_TERM *Term = &Record->MapFrom[Index];
    cJSON *Object = AddObjectToArray(List);
    if (Object == NULL || !AddText(Object, "MapFromAttribute", Term->MapFromAttribute) ||
        !AddText(Object, "MapFromProperty", Term->MapFromProperty) ||
        !AddText(Object, "MapFromCondition", Term->MapFromCondition) ||
        !AddText(Object, "MapFromValue", Term->MapFromValue) ||
        !AddText(Object, "MapTerms", Term->MapTerms)) {
      return FALSE;
    }
  }
  return TRUE;
}

BOOLEAN AddDependency(cJSON *List, CONST DEPENDENCY_RECORD *Record) {
  cJSON *Object = AddObjectToArray(List);
  if (Object == NULL) {
    return FALSE;
  }
  // The inner object is attached to Object at once, which makes it the first member and leaves
  // nothing to free separately if a later add fails.
  cJSON *Dependency = cJSON_AddObjectToObject(Object, "Dependency");
  return Dependency != NULL && AddMapFrom(Dependency, Record) &&
         AddText(Dependency, "MapToAttribute", Record->MapToAttribute) &&
         AddText(Dependency, "MapToProperty", Record->MapToProperty) &&
         AddMapToValue(Dependency, Record) &&
         AddText(Object, "DependencyFor", Record->DependencyFor) &&
         AddText(Object, "Type", Record->Type);
}

//
// The document
//
BOOLEAN AddEntries(cJSON *Registry, CONST REGISTRY_TABLES *Tables, BOOLEAN UseCustomName,
                   UINT32 HiddenPorts) {
  // Each array is created only if the step before succeeded, so the single test of the last
  // pointer covers all four. Creating them up front also fixes their order, whichever of them end
  // up empty.
  cJSON *Entries = cJSON_AddObjectToObject(Registry, "RegistryEntries");
  cJSON *Attributes = Entries != NULL ? cJSON_AddArrayToObject(Entries, "Attributes") : NULL;
  cJSON *Menus = Attributes != NULL ? cJSON_AddArrayToObject(Entries, "Menus") : NULL;
  cJSON *Dependencies = Menus != NULL ? cJSON_AddArrayToObject(Entries, "Dependencies") : NULL;
  if (Dependencies == NULL) {
    return FALSE;
  }

  for (CONST ATTRIBUTE_RECORD *Record = Tables->Attributes; Record->AttributeName != NULL;
       Record++) {
    // An inactive record ends the condition early and is skipped without error; only a failed add
    // on an active record stops the build.
    if (CheckRecordCondition(Record->CondType, Record->CondMask) &&
        !AddAttribute(Attributes, Record, UseCustomName)) {
      return FALSE;
    }
  }
  for (CONST MENU_RECORD *Record = Tables->Menus; Record->MenuName != NULL; Record++) {
    // The port filter sees the table's own MenuName, before any token replacement, so a custom
    // name cannot affect which menus are hidden.
    if (CheckRecordCondition(Record->CondType, Record->CondMask) &&
        !IsHiddenPortMenu(Record->MenuName, HiddenPorts) &&
        !AddMenu(Menus, Record, UseCustomName)) {
      return FALSE;
    }
  }
  // The end marker is an empty first term, so a rule without terms would cut off the records
  // behind it.
  for (CONST DEPENDENCY_RECORD *Record = Tables->Dependencies;
       Record->MapFrom[0].MapFromAttribute != NULL; Record++) {
    if (CheckRecordCondition(Record->CondType, Record->CondMask) &&
        !AddDependency(Dependencies, Record)) {
      return FALSE;
    }
  }
  return TRUE;
}

}  // namespace

cJSON *EFIAPI CreateRegistryObject(IN CONST REGISTRY_TABLES *Tables) {
  // The name switch and the hidden ports are read once, before building, so all entries follow the
  // same settings.
  BOOLEAN UseCustomName = LibPcdGetBool(PCD_TOKEN_CUSTOM_BMC_NAME_ENABLED);
  UINT32 HiddenPorts = ReadHiddenCpu0PortMenus();

  // cJSON keeps its allocation hooks in global state, so the pool is selected before the first
  // object is created.
  JsonUseBootServicesPool();
  cJSON *Registry = cJSON_CreateObject();
  if (Registry == NULL || !AddText(Registry, "Language", "en") ||
      !AddText(Registry, "RegistryVersion", ATTRIBUTE_REGISTRY_VERSION) ||
      !AddEntries(Registry, Tables, UseCustomName, HiddenPorts)) {
    DEBUG((DEBUG_ERROR, "[%a][%dL] no pool for the registry\n", __func__, __LINE__));
    JsonUseBootServicesPool();
    // Deleting the root releases everything attached so far, and cJSON accepts NULL here for the
    // case that the root itself was not created.
    cJSON_Delete(Registry);
    return NULL;
  }
  return Registry;
}

// Takes over Document on every path, including failure, so the caller must not use or delete it
// afterwards.
EFI_STATUS EFIAPI SendJsonFile(IN cJSON *Document, IN UINT8 FileId, OUT BOOLEAN *Sent) {
  *Sent = FALSE;
  JsonUseBootServicesPool();
  CHAR8 *Text = cJSON_PrintUnformatted(Document);
  // The printed text is a separate allocation, so the tree can go before the transfer, and before
  // the test for a missing text, which then needs no cleanup.
  cJSON_Delete(Document);
  if (Text == NULL) {
    DEBUG((DEBUG_ERROR, "[%a][%dL] no pool to print file %d\n", __func__, __LINE__, FileId));
    return EFI_OUT_OF_RESOURCES;
  }
  *Sent = TRUE;
  // The length leaves out the terminating zero, so the file holds the JSON text alone. The status
  // is kept until the text has been freed, which happens whether or not the write succeeded.
  EFI_STATUS Status = WriteFileToBmc(Text, (UINT32)AsciiStrLen(Text), FileId);
  JsonFreeText(Text);
  return Status;
}

EFI_STATUS EFIAPI PublishRegistry(VOID) {
  DEBUG((DEBUG_ERROR, "Enter CreateRegistryObject\n"));
  // The initializers follow the member order of REGISTRY_TABLES: attributes, menus, dependencies.
  REGISTRY_TABLES Tables = {gAttributeRecord, gMenuRecord, gDependencyRecord};
  cJSON *Registry = CreateRegistryObject(&Tables);
  if (Registry == NULL) {
    // CreateRegistryObject has already logged the cause and freed what it had built.
    return EFI_OUT_OF_RESOURCES;
  }
  // SendJsonFile writes through this pointer unconditionally, so a variable is needed even though
  // the returned status is enough here.
  BOOLEAN Sent;
  return SendJsonFile(Registry, BMC_FILE_ATTRIBUTE_REGISTRY, &Sent);
}
