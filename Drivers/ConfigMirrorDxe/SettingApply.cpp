// Application of the BMC's setting file to the setup variables.

#include <BmcFiles.h>
#include <Library/BaseLib.h>
#include <Library/BaseMemoryLib.h>
#include <Library/BoardAccessLib.h>
#include <Library/DebugLib.h>
#include <Library/MemoryAllocationLib.h>
#include <Library/PlatformSupportLib.h>
#include <Library/PrintLib.h>
#include <Library/UefiRuntimeServicesTableLib.h>
#include <OemSetupVariables.h>

#include "AttributeRegistry.h"
#include "AttributeRegistryData.h"
#include "NicAttributeCheck.h"
#include "SettingApplyInternal.h"
#include "SetupRecords.h"

// Applies the settings the BMC asks for in stages that must keep their order. ApplySettingFile
// first runs each member through a check for its JSON type, and the accepted ones change only the
// RAM copies in gSetupVariableTable while the old and new lists record the values.
// WriteLoadedVariables then stores the copies and marks failures in mWriteFailed, which
// DecideReboot needs in order to leave out settings that were not kept. Members refused with an
// error code gather in the error list, from which SendSettingResult builds its report.
// ResetSettingApplyState clears the shared state, so that a later pass reads the variables afresh.
BOOLEAN gRebootFlag = FALSE;

namespace {

// A setup variable this driver creates gets the OEM records' attributes.
constexpr UINT32 mCreatedVariableAttributes = kOemRecordAttributes;

// The variables of the cache whose write-back failed in this run.
BOOLEAN mWriteFailed[SETUP_VARIABLE_COUNT];

// OemConfig and OemConfig1 that are not there yet start from the built-in
// defaults that every driver falls back to, and are created when the cache
// is written back; without that a BMC setting on a fresh NVRAM would be
// lost. Other variables belong to their owners and are never created here.
BOOLEAN StartFromDefaults(SETUP_VARIABLE_ENTRY *Entry) {
  // On FALSE the entry stays unloaded and LoadSetupVariable hands EFI_NOT_FOUND to its caller.
  if (!FillOemDefaultsImage(Entry, Entry->Buffer)) {
    return FALSE;
  }
  Entry->Attributes = mCreatedVariableAttributes;
  // Loaded also selects the entry for WriteLoadedVariables, and that write is what creates the
  // variable.
  Entry->Loaded = TRUE;
  DEBUG((DEBUG_ERROR, "%s variable not found, it is created from the defaults\n", Entry->Name));
  return TRUE;
}

// Reads the variable into its cache buffer on first use.
EFI_STATUS LoadSetupVariable(SETUP_VARIABLE_ENTRY *Entry) {
  // A second read must not happen: the buffer may hold changes that are not in NVRAM yet, and
  // GetVariable would overwrite them.
  if (Entry->Loaded) {
    return EFI_SUCCESS;
  }
  // GetVariable writes the size it found through this pointer, so it gets a copy and Entry->Size
  // stays the buffer size. A variable larger than the buffer gives EFI_BUFFER_TOO_SMALL and is not
  // loaded.
  UINTN Size = Entry->Size;
  UINT32 Attributes = 0;
  EFI_STATUS Status =
      gRT->GetVariable(Entry->Name, Entry->Guid, &Attributes, &Size, Entry->Buffer);
  if (Status == EFI_NOT_FOUND && StartFromDefaults(Entry)) {
    return EFI_SUCCESS;
  }
  if (EFI_ERROR(Status)) {
    return Status;
  }
  // Kept for the write-back, because SetVariable rejects a write whose attributes differ from
  // those of the existing variable.
  Entry->Attributes = Attributes;
  Entry->Loaded = TRUE;
  return EFI_SUCCESS;
}

// Steps shared by SetAttributeValue and InsertAndUpdateList: load the
// variable, record the change in the lists, store the bytes. An error when
// the variable cannot be read (the setting is then dropped).
EFI_STATUS StoreAttribute(UINT16 AttributeIndex, UINT32 Value, CONST CHAR8 *ListErrorFormat) {
  if (AttributeIndex >= ATTRIBUTE_RECORD_COUNT) {
    return EFI_INVALID_PARAMETER;
  }
  CONST ATTRIBUTE_RECORD *Record = &gAttributeRecord[AttributeIndex];
  SETUP_VARIABLE_ENTRY *Entry = FindSetupVariable(Record->VariableGuid);
  if (Entry == NULL) {
    DEBUG((DEBUG_ERROR, "No setup variable holds the attribute %a\n", Record->AttributeName));
    return EFI_NOT_FOUND;
  }
  EFI_STATUS Status = LoadSetupVariable(Entry);
  if (EFI_ERROR(Status)) {
    DEBUG((DEBUG_ERROR, "Get %s variable Failed,Status = %r\n", Entry->Name, Status));
    return Status;
  }
  // Must pass before the buffer is touched, as the record's offset and width are used directly to
  // address bytes in it.
  if (!AttributeFieldFits(Record, Entry->Size)) {
    DEBUG((DEBUG_ERROR, "The attribute %a lies outside %s\n", Record->AttributeName, Entry->Name));
    return EFI_BAD_BUFFER_SIZE;
  }

  // Read before the write below, since the old list needs the value the attribute had until now.
  UINT32 Current = ReadLeValue(Entry->Buffer, Record->Offset, Record->Width);
  DEBUG((DEBUG_ERROR, "The current value before set is %d\n", Current));
  // Recorded even when both values are equal; DecideReboot compares them later. A list error is
  // only logged and the bytes are still stored.
  Status = InsertOrUpdateList(AttributeIndex, Current, Value);
  if (EFI_ERROR(Status)) {
    DEBUG((DEBUG_ERROR, ListErrorFormat, Status));
  }
  if (Current != Value) {
    WriteAttributeBytes(Entry, AttributeIndex, Value);
  }
  return EFI_SUCCESS;
}

// The Value of the first (or, with Last, the last) choice of Record named
// Name; 0 when there is none.
UINT32 ValueOfName(CONST ATTRIBUTE_RECORD *Record, CONST CHAR8 *Name, BOOLEAN Last) {
  UINT32 Value = 0;
  if (Name == NULL) {
    return 0;
  }
  // The choices end at the first NULL name or at ATTRIBUTE_VALUE_MAX, so a completely filled array
  // needs no terminator.
  for (UINTN Index = 0; Index < ATTRIBUTE_VALUE_MAX && Record->Values[Index].ValueName != NULL;
       Index++) {
    if (AsciiStrCmp(Record->Values[Index].ValueName, Name) == 0) {
      Value = (UINT32)Record->Values[Index].Value;
      if (!Last) {
        break;
      }
    }
  }
  return Value;
}

// Finds the first choice of Record named Name.
BOOLEAN FindChoice(CONST ATTRIBUTE_RECORD *Record, CONST CHAR8 *Name, UINT32 *Value) {
  for (UINTN Index = 0; Index < ATTRIBUTE_VALUE_MAX && Record->Values[Index].ValueName != NULL;
       Index++) {
    if (AsciiStrCmp(Record->Values[Index].ValueName, Name) == 0) {
      *Value = (UINT32)Record->Values[Index].Value;
      return TRUE;
    }
  }
  // The separate return value lets the caller tell a missing name from a choice whose value is 0,
  // which ValueOfName cannot do.
  return FALSE;
}

// One named choice is enough to make an attribute an enumeration; without one it counts as an
// integer. The string and number checks both rely on this to detect a value of the wrong JSON
// type.
BOOLEAN HasChoices(CONST ATTRIBUTE_RECORD *Record) {
  return Record->Values[0].ValueName != NULL ? TRUE : FALSE;
}

// The stored value of a rule term's attribute, its variable loaded if
// needed; 0 when there is no variable or it cannot be read.
UINT32 ReadTermValue(CONST ATTRIBUTE_RECORD *Record) {
  SETUP_VARIABLE_ENTRY *Entry = FindSetupVariable(Record->VariableGuid);
  if (Entry == NULL) {
    return 0;
  }
  // Going through the cache lets a rule see values set earlier in this run, not just those in
  // NVRAM.
  EFI_STATUS Status = LoadSetupVariable(Entry);
  if (EFI_ERROR(Status)) {
    DEBUG((DEBUG_ERROR, "Get %s Failed,%r\n", Entry->Name, Status));
    return 0;
  }
  if (!AttributeFieldFits(Record, Entry->Size)) {
    return 0;
  }
  UINT32 Value = ReadLeValue(Entry->Buffer, Record->Offset, Record->Width);
  DEBUG((DEBUG_ERROR, "The current value searched is %d\n", Value));
  return Value;
}

// Walks the terms in order, each using its own MapTerms. A matching OR term decides TRUE at once
// and a failing AND term decides FALSE at once; otherwise the last term evaluated gives the
// result. So if the first term carries OR and matches, the second is not read, and two matching
// AND terms give TRUE. A rule without terms does not fire.
BOOLEAN RuleFires(CONST DEPENDENCY_RECORD *Rule) {
  BOOLEAN Flag = FALSE;
  for (UINTN Term = 0; Term < DEPENDENCY_TERM_MAX; Term++) {
    CONST DEPENDENCY_TERM *From = &Rule->MapFrom[Term];
    if (From->MapFromAttribute == NULL) {
      break;
    }
    CONST ATTRIBUTE_RECORD *Record =
        FindAttributeRecord(gAttributeRecord, From->MapFromAttribute, FALSE, NULL);
    if (Record == NULL) {
      // A term naming an unknown attribute ends the walk, and the result of the terms before it
      // stands.
      break;
    }
    UINT32 Current = ReadTermValue(Record);
    // When a name occurs more than once among the choices, a condition takes the last one, whereas
    // the target value in ApplyValueRules takes the first.
    UINT32 Wanted = ValueOfName(Record, From->MapFromValue, TRUE);
    DEBUG((DEBUG_ERROR, "The MapFrom Value Index is %lu\n", (UINT64)Wanted));

    BOOLEAN IsAnd =
        From->MapTerms != NULL && AsciiStrCmp(From->MapTerms, DEPENDENCY_TERMS_AND) == 0;
    BOOLEAN IsOr = From->MapTerms != NULL && AsciiStrCmp(From->MapTerms, DEPENDENCY_TERMS_OR) == 0;
    if (Current == Wanted) {
      if (IsOr) {
        return TRUE;
      }
      Flag = TRUE;
    } else {
      if (IsAnd) {
        return FALSE;
      }
      Flag = FALSE;
    }
  }
  return Flag;
}

// The CurrentValue rules keyed by AttributeName. Their targets are set
// without rules of their own: rules do not chain.
VOID ApplyValueRules(CONST CHAR8 *AttributeName) {
  // Rules run in table order against the live cache. A later rule therefore sees what an earlier
  // one set, and when two rules set the same target the later value stays.
  for (UINTN Index = 0; Index < DEPENDENCY_RECORD_COUNT; Index++) {
    CONST DEPENDENCY_RECORD *Rule = &gDependencyRecord[Index];
    if (Rule->DependencyFor == NULL || Rule->MapToProperty == NULL ||
        AsciiStrCmp(Rule->DependencyFor, AttributeName) != 0 ||
        AsciiStrCmp(Rule->MapToProperty, DEPENDENCY_PROPERTY_CURRENT_VALUE) != 0 ||
        !CheckRecordCondition(Rule->CondType, Rule->CondMask)) {
      continue;
    }
    if (!RuleFires(Rule)) {
      continue;
    }
    UINT16 TargetIndex;
    CONST ATTRIBUTE_RECORD *Target = FindActiveAttribute(Rule->MapToAttribute, &TargetIndex);
    if (Target == NULL) {
      continue;
    }
    UINT32 Value = ValueOfName(Target, Rule->MapToValue, FALSE);
    DEBUG((DEBUG_ERROR, "The attribute %a set DependencyItemValue %d\n", Target->AttributeName,
           Value));
    // SetAttributeValue here would apply the target's own rules as well, and rules that name each
    // other could then recurse without end.
    InsertAndUpdateList(TargetIndex, Value);
  }
}

// Checks run from the name to the kind of attribute, then the NIC check, then the list of choices,
// and the first failure ends the member. The order fixes the reported error: the string "5" for an
// integer attribute is a type error, not a value missing from the list.
VOID ApplyStringMember(CONST cJSON *Member) {
  CONST CHAR8 *Name = Member->string;
  CONST CHAR8 *Text = Member->valuestring;
  DEBUG((DEBUG_ERROR, "\"%a\" : \"%a\"\n", Name, Text));

  UINT8 NicType0 =
      (UINT8)DxeGetOemConfigVar(&gOemConfigGuid, OEM_CONFIG_NAME, OEM_CONFIG_OEM_NIC_TYPE);
  UINT8 NicType1 =
      (UINT8)DxeGetOemConfigVar(&gOemConfigGuid, OEM_CONFIG_NAME, OEM_CONFIG_OEM_NIC_TYPE + 1);

  UINT16 Index;
  CONST ATTRIBUTE_RECORD *Record = FindActiveAttribute(Name, &Index);
  if (Record == NULL) {
    DEBUG((DEBUG_ERROR, "\"%a\" String attribute is not found \n", Name));
    InsertErrorNode(Name, SETTING_ERROR_PROPERTY_UNKNOWN);
    return;
  }
  if (!HasChoices(Record)) {
    DEBUG((DEBUG_ERROR, "\"%a\" String attributes value type error.\n", Name));
    InsertErrorNode(Name, SETTING_ERROR_VALUE_TYPE);
    return;
  }
  if (IsNicAttributeRefused(Name, Text, NicType0, NicType1)) {
    DEBUG((DEBUG_ERROR, "Value %a to be set for %a is out of range\n", Text, Name));
    return;
  }
  UINT32 Value;
  // The comparison is case-sensitive, so a choice "Enabled" is not matched by "enabled".
  if (!FindChoice(Record, Text, &Value)) {
    DEBUG((DEBUG_ERROR, "\"%a\" attributes 's value \"%a\" is invalid.\n", Name, Text));
    InsertErrorNode(Name, SETTING_ERROR_VALUE_NOT_IN_LIST);
    return;
  }
  DEBUG((DEBUG_ERROR, "The attribute %a set BMCSetValue %d\n", Name, Value));
  SetAttributeValue(Index, Value, Member);
}

// Picks the check by JSON type. Booleans, null, arrays and objects are only logged; they get no
// error node and so do not appear in the result file.
VOID ApplyMember(CONST cJSON *Member) {
  if (Member->string == NULL) {
    return;
  }
  if (cJSON_IsString(Member) && Member->valuestring != NULL) {
    ApplyStringMember(Member);
  } else if (cJSON_IsNumber(Member)) {
    DEBUG((DEBUG_ERROR, "\"%a\" : %d\n", Member->string, Member->valueint));
    CheckIntegerAttribute(Member);
  } else {
    DEBUG((DEBUG_ERROR, "\"%a\" is neither a string nor a number, skipped\n", Member->string));
  }
}

// A variable whose write failed: the BMC's settings for it are lost, which
// the operation log records.
VOID ReportLostVariable(CONST SETUP_VARIABLE_ENTRY *Entry, EFI_STATUS Status) {
  CHAR8 Message[128];
  // AsciiSPrint cuts the text to the buffer size and always terminates it, so a long variable name
  // cannot overrun Message.
  AsciiSPrint(Message, sizeof(Message), "Set %s variable failed (%r), BMC settings not stored",
              Entry->Name, Status);
  VoEfiLogRecord(OPERATION_LOG_TYPE_SETTING, TRUE, Message);
}

// Stores whole buffers, one SetVariable call for each loaded entry, however many attributes
// changed in it. Loaded is the only criterion, so a variable read just for a rule term is written
// back too. A failure does not stop the loop; the remaining variables still get their turn.
VOID WriteLoadedVariables(VOID) {
  for (UINTN Index = 0; Index < SETUP_VARIABLE_COUNT; Index++) {
    SETUP_VARIABLE_ENTRY *Entry = &gSetupVariableTable[Index];
    if (!Entry->Loaded) {
      continue;
    }
    DEBUG((DEBUG_ERROR, "The Variable %s has changed.\n", Entry->Name));
    EFI_STATUS Status = gRT->SetVariable(Entry->Name, Entry->Guid, Entry->Attributes,
                                         Entry->Size, Entry->Buffer);
    if (EFI_ERROR(Status)) {
      DEBUG((DEBUG_ERROR, "Set %s variable Failed   size= %d, guid = %x pointer=%x ,Status = %r,\n",
             Entry->Name, (UINT32)Entry->Size, Entry->Guid->Data1,
             (UINT32)(UINTN)Entry->Buffer, Status));
      // Has to be set before DecideReboot runs, which reads it through WasStoreLost.
      mWriteFailed[Index] = TRUE;
      ReportLostVariable(Entry, Status);
    }
  }
}

// A setting whose variable could not be written changed nothing.
BOOLEAN WasStoreLost(UINT16 AttributeIndex) {
  if (AttributeIndex >= ATTRIBUTE_RECORD_COUNT) {
    return TRUE;
  }
  SETUP_VARIABLE_ENTRY *Entry = FindSetupVariable(gAttributeRecord[AttributeIndex].VariableGuid);
  // mWriteFailed runs parallel to gSetupVariableTable, so the entry's distance from the start of
  // the table is its index in both.
  return Entry == NULL || mWriteFailed[Entry - gSetupVariableTable] ? TRUE : FALSE;
}

// Compares the value before the first change with the latest one, so that intermediate steps do
// not count. If an attribute holds 1 and the file sets it to 2 and then back to 1, both lists say
// 1 and no reboot follows. One real difference is enough to end the search.
VOID DecideReboot(VOID) {
  if (IsListEmpty(&gOldItemList) || IsListEmpty(&gNewItemList)) {
    return;
  }
  BOOLEAN Changed = FALSE;
  for (LIST_ENTRY *Link = GetFirstNode(&gOldItemList); !IsNull(&gOldItemList, Link);
       Link = GetNextNode(&gOldItemList, Link)) {
    ATTRIBUTE_ITEM_NODE *Before = ItemNodeFromLink(Link, ATTRIBUTE_ITEM_OLD_SIGNATURE);
    if (Before == NULL) {
      break;
    }
    if (WasStoreLost(Before->AttributeIndex)) {
      DEBUG((DEBUG_ERROR, "The item %a was not stored, no reboot for it\n", Before->Name));
      continue;
    }
    ATTRIBUTE_ITEM_NODE *Latest =
        FindItemNode(&gNewItemList, ATTRIBUTE_ITEM_NEW_SIGNATURE, Before->Name);
    if (Latest != NULL && Latest->Value != Before->Value) {
      DEBUG((DEBUG_ERROR, "The item %a value is not equal in the two list first\n", Before->Name));
      Changed = TRUE;
      break;
    }
  }
  if (Changed) {
    // The flag is raised here but not lowered in the other branch, since another step of the
    // driver may already have set it.
    gRebootFlag = TRUE;
    DEBUG((DEBUG_ERROR, "RebootFlag is set to True\n"));
  } else {
    DEBUG((DEBUG_ERROR, "RebootFlag is set to FALSE\n"));
  }
}

// The setting file as an object, or NULL (logged) when it is nested too
// deeply, does not parse or is no object. Only Length bytes are read.
cJSON *ParseSettingFile(CONST CHAR8 *Text, UINTN Length) {
  // This comes before the parser because cJSON descends into nested values by recursion, and each
  // level costs stack.
  if (!JsonNestingWithin(Text, Length, SETTING_FILE_MAX_NESTING)) {
    DEBUG((DEBUG_ERROR, "SettingFile nests deeper than %d levels, refused\n",
           SETTING_FILE_MAX_NESTING));
    return NULL;
  }
  JsonUseBootServicesPool();
  cJSON *Setting = cJSON_ParseWithLength(Text, Length);
  // Valid JSON such as an array or a bare number also parses, but its entries would carry no
  // member names to look up.
  if (Setting != NULL && !cJSON_IsObject(Setting)) {
    DEBUG((DEBUG_ERROR, "SettingFile is not a JSON object\n"));
    cJSON_Delete(Setting);
    Setting = NULL;
  }
  return Setting;
}

}  // namespace

// Builds the value byte by byte, so the field needs no alignment. Bytes 0x34, 0x12 with Width 2
// give 0x1234. A Width above 4 reads just the first four bytes, and Width 0 gives 0.
UINT32 EFIAPI ReadLeValue(IN CONST VOID *Buffer, IN UINT32 Offset, IN UINT8 Width) {
  CONST UINT8 *Bytes = (CONST UINT8 *)Buffer + Offset;
  UINT32 Value = 0;
  for (UINTN Index = 0; Index < Width && Index < sizeof(UINT32); Index++) {
    Value |= (UINT32)Bytes[Index] << (8 * Index);
  }
  return Value;
}

// Changes only the cache buffer; NVRAM follows in WriteLoadedVariables. The bounds are checked
// again here because the function can also be called without going through StoreAttribute.
VOID EFIAPI WriteAttributeBytes(IN SETUP_VARIABLE_ENTRY *Entry, IN UINT16 AttributeIndex,
                                IN UINT32 Value) {
  if (Entry == NULL || AttributeIndex >= ATTRIBUTE_RECORD_COUNT) {
    return;
  }
  CONST ATTRIBUTE_RECORD *Record = &gAttributeRecord[AttributeIndex];
  if (!AttributeFieldFits(Record, Entry->Size)) {
    return;
  }
  UINT8 *Bytes = (UINT8 *)Entry->Buffer + Record->Offset;
  for (UINTN Index = 0; Index < Record->Width; Index++) {
    // For 0x1234 and Width 2 this stores 0x34 and then 0x12, the order ReadLeValue expects.
    Bytes[Index] = (UINT8)(Value >> (8 * Index));
  }
  DEBUG((DEBUG_ERROR, "The current value after set is %lu\n",
         (UINT64)ReadLeValue(Entry->Buffer, Record->Offset, Record->Width)));
}

VOID EFIAPI InsertAndUpdateList(IN UINT16 AttributeIndex, IN UINT32 Value) {
  StoreAttribute(AttributeIndex, Value, "InsertAndUpdateList Error %r\n");
}

// The store comes first because the rules keyed by this attribute may test its new value. Member
// takes no part in the work.
VOID EFIAPI SetAttributeValue(IN UINT16 AttributeIndex, IN UINT32 Value,
                              IN CONST struct cJSON *Member) {
  (VOID) Member;
  // An attribute that could not be set must not trigger changes in others, so its rules are
  // skipped.
  if (EFI_ERROR(StoreAttribute(AttributeIndex, Value, "InsertOrUpdateList() return %r\n"))) {
    return;
  }
  ApplyValueRules(gAttributeRecord[AttributeIndex].AttributeName);
}

// Narrows the number in steps: whole, within 32 bits, within the record's bounds, on the increment
// grid. Each step relies on the ones before it, and the first failure records its code and leaves
// the stored value alone.
VOID EFIAPI CheckIntegerAttribute(IN CONST struct cJSON *Member) {
  if (Member == NULL || Member->string == NULL) {
    return;
  }
  CONST CHAR8 *Name = Member->string;
  UINT16 Index;
  CONST ATTRIBUTE_RECORD *Record = FindActiveAttribute(Name, &Index);
  if (Record == NULL) {
    DEBUG((DEBUG_ERROR, "\"%a\" Integer attribute is not found \n", Name));
    InsertErrorNode(Name, SETTING_ERROR_PROPERTY_UNKNOWN);
    return;
  }
  if (HasChoices(Record)) {
    DEBUG((DEBUG_ERROR, "\"%a\" Integer attributes value type error.\n", Name));
    InsertErrorNode(Name, SETTING_ERROR_VALUE_TYPE);
    return;
  }

  // The BMC sees the value it sent or an error, never a truncated value:
  // a fraction is a type error, anything outside 0..0xFFFFFFFF out of range
  // (NaN and the infinities included).
  double Number = Member->valuedouble;
  // The bounds keep the cast defined, as a double beyond the INT64 range may not be converted. 1.5
  // becomes 1 and differs, so it is a type error; -3 and 1e19 get past this test and fail the next
  // one.
  if (Number >= -9.0e18 && Number <= 9.0e18 && (double)(INT64)Number != Number) {
    DEBUG((DEBUG_ERROR, "\"%a\" Integer attributes value type error.\n", Name));
    InsertErrorNode(Name, SETTING_ERROR_VALUE_TYPE);
    return;
  }
  // Written as a negated condition because every comparison with NaN is false; testing for below 0
  // or above the maximum would let NaN through to the cast.
  if (!(Number >= 0.0 && Number <= (double)MAX_UINT32)) {
    DEBUG((DEBUG_ERROR, "\"%a\" attribute  value %d is out of range.\n", Name, Member->valueint));
    InsertErrorNode(Name, SETTING_ERROR_VALUE_OUT_OF_RANGE);
    return;
  }
  UINT32 Value = (UINT32)Number;

  BOOLEAN InRange = Value >= Record->LowerBound && Value <= Record->UpperBound ? TRUE : FALSE;
  // This attribute has a further ceiling that depends on the boot configuration. It can only
  // tighten the registry's bounds, never widen them.
  if (AsciiStrCmp(Name, "ProcessorFlexibleRatio") == 0 &&
      Value > BOOT_CONFIG_MAX_RATIO(BootConfigRead(BootConfigCpuFrequencyCode))) {
    InRange = FALSE;
  }
  if (!InRange) {
    DEBUG((DEBUG_ERROR, "\"%a\" attribute  value %d is out of range.\n", Name, Value));
    InsertErrorNode(Name, SETTING_ERROR_VALUE_OUT_OF_RANGE);
    return;
  }
  // An increment of 0 means no step is set; taking 1 accepts every value in range and avoids a
  // division by zero.
  UINT32 Increment = Record->ScalarIncrement != 0 ? Record->ScalarIncrement : 1;
  // Steps count from the lower bound, not from zero. With bound 10 and increment 5, 20 passes (10
  // % 5 = 0) and 22 is refused (12 % 5 = 2). The range check above ensures that the subtraction
  // cannot wrap.
  if ((Value - Record->LowerBound) % Increment != 0) {
    DEBUG((DEBUG_ERROR, "\"%a\" attribute  value \"%d\" ScalarIncrement.\n", Name, Value));
    InsertErrorNode(Name, SETTING_ERROR_SCALAR_INCREMENT);
    return;
  }
  DEBUG((DEBUG_ERROR, "The attribute %a set BMCSetValue %d\n", Name, Value));
  // Value rules are not applied for integers; only SetAttributeValue, on the string path, runs
  // them.
  InsertAndUpdateList(Index, Value);
}

VOID EFIAPI ApplySettingFile(VOID) {
  if (!IsFileChanged()) {
    DEBUG((DEBUG_ERROR, "File No Changed return \n"));
    return;
  }

  CHAR8 *File = NULL;
  UINT32 Size = 0;
  EFI_STATUS Status = ReadFileFromBmc(&File, &Size, BMC_FILE_SETTING);
  if (EFI_ERROR(Status) || File == NULL) {
    DEBUG((DEBUG_ERROR, "ReadSettingFileFromBmc error return Status %r \n", Status));
    return;
  }

  // The buffer holds the file and a NUL; the parser sees the file alone.
  cJSON *Setting = ParseSettingFile(File, Size > 0 ? Size - 1 : 0);
  if (Setting == NULL) {
    DEBUG((DEBUG_ERROR, " SettingFile is NULL\n"));
  } else {
    UINTN Members = 0;
    // Members are applied in file order, so if a name appears twice the later accepted value
    // stays.
    for (CONST cJSON *Member = Setting->child; Member != NULL; Member = Member->next) {
      Members++;
      ApplyMember(Member);
    }
    // An empty object touches no variable and leaves the reboot flag alone, but a result is still
    // sent below.
    if (Members > 0) {
      WriteLoadedVariables();
      DecideReboot();
    }
  }

  SendSettingResult();

  if (Setting != NULL) {
    JsonUseBootServicesPool();
    cJSON_Delete(Setting);
    DEBUG((DEBUG_ERROR, " Release SettingFile\n"));
  }
  // The file buffer is released on this shared path, whether or not the text parsed.
  FreePool(File);
}

// Clearing Loaded makes the next use read the variable again. Changes still waiting in a buffer
// are discarded, so this must not run between applying members and writing them back.
VOID EFIAPI ResetSettingApplyState(VOID) {
  gRebootFlag = FALSE;
  FreeItemLists();
  for (UINTN Index = 0; Index < SETUP_VARIABLE_COUNT; Index++) {
    SETUP_VARIABLE_ENTRY *Entry = &gSetupVariableTable[Index];
    Entry->Loaded = FALSE;
    Entry->Attributes = 0;
    ZeroMem(Entry->Buffer, Entry->Size);
    mWriteFailed[Index] = FALSE;
  }
}
