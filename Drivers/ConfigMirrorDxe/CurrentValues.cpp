// The current value of every active attribute as the BMC reads it (file
// 26): {"<AttributeName>": "<ValueName>" or <number>, ...} in table order,
// from the attributes' variables read afresh from NVRAM.
//
// Each variable is read once per run, into its buffer of the variable
// cache. When the read fails, OemConfig and OemConfig1 are published from
// their built-in defaults images, which is what every driver reads then;
// the attributes of any other unreadable variable are left out, so the BMC
// never shows a value that is not stored.

#include "RegistryPublish.h"

#include <BmcFiles.h>
#include <Library/BaseLib.h>
#include <Library/BaseMemoryLib.h>
#include <Library/DebugLib.h>
#include <Library/JsonSupportLib.h>
#include <Library/MemoryAllocationLib.h>
#include <Library/UefiRuntimeServicesTableLib.h>

#include "AttributeRegistry.h"
#include "AttributeRegistryData.h"
#include "RegistryPublishInternal.h"
#include "SettingApply.h"

namespace {

enum class VALUE_SOURCE_STATE : UINT8 {
  NotRead,      // no attribute of the variable was met yet
  Stored,       // the variable as stored, in its cache buffer
  Defaults,     // the built-in defaults image, in Defaults
  Unavailable,  // its attributes are left out
};

// Where the values of one variable of the cache come from in this run.
typedef struct {
  VALUE_SOURCE_STATE State;
  CONST UINT8 *Bytes;
  UINTN Size;
  VOID *Defaults;  // pool, freed at the end of the run
} VALUE_SOURCE;

// The defaults image of Entry's variable in a new pool buffer of its size,
// or NULL when it has none (or no pool).
VOID *NewDefaultsImage(CONST SETUP_VARIABLE_ENTRY *Entry) {
  VOID *Image = AllocateZeroPool(Entry->Size);
  if (Image != NULL && !FillOemDefaultsImage(Entry, Image)) {
    FreePool(Image);
    Image = NULL;
  }
  return Image;
}

VOID ReadSource(SETUP_VARIABLE_ENTRY *Entry, VALUE_SOURCE *Source) {
  UINTN Size = Entry->Size;
  EFI_STATUS Status = gRT->GetVariable(Entry->Name, Entry->Guid, NULL, &Size, Entry->Buffer);
  if (!EFI_ERROR(Status)) {
    // A stored variable shorter than the record reads 0 beyond its end.
    if (Size < Entry->Size) {
      ZeroMem((UINT8 *)Entry->Buffer + Size, Entry->Size - Size);
    }
    *Source = {VALUE_SOURCE_STATE::Stored, (CONST UINT8 *)Entry->Buffer, Entry->Size, NULL};
    return;
  }

  DEBUG((DEBUG_ERROR, "GetVariable %s Failed, Status = %r\n", Entry->Name, Status));
  VOID *Defaults = NewDefaultsImage(Entry);
  if (Defaults != NULL) {
    DEBUG((DEBUG_ERROR, "The current values of %s are its defaults\n", Entry->Name));
    *Source = {VALUE_SOURCE_STATE::Defaults, (CONST UINT8 *)Defaults, Entry->Size, Defaults};
  } else {
    DEBUG((DEBUG_ERROR, "The attributes of %s are left out of the current values\n", Entry->Name));
    *Source = {VALUE_SOURCE_STATE::Unavailable, NULL, 0, NULL};
  }
}

// The stored value of Record, or FALSE when it is not to be published.
BOOLEAN ReadCurrentValue(CONST ATTRIBUTE_RECORD *Record, VALUE_SOURCE *Sources, UINT32 *Value) {
  SETUP_VARIABLE_ENTRY *Entry = FindSetupVariable(Record->VariableGuid);
  if (Entry == NULL) {
    *Value = 0;
    return TRUE;
  }
  VALUE_SOURCE *Source = &Sources[Entry - gSetupVariableTable];
  if (Source->State == VALUE_SOURCE_STATE::NotRead) {
    ReadSource(Entry, Source);
  }
  if (Source->State == VALUE_SOURCE_STATE::Unavailable) {
    return FALSE;
  }
  if (!AttributeFieldFits(Record, Source->Size)) {
    DEBUG((DEBUG_ERROR, "The attribute %a lies outside %s\n", Record->AttributeName, Entry->Name));
    return FALSE;
  }
  *Value = ReadLeValue(Source->Bytes, Record->Offset, Record->Width);
  return TRUE;
}

BOOLEAN IsType(CONST ATTRIBUTE_RECORD *Record, CONST CHAR8 *Type) {
  return Record->Type != NULL && AsciiStrCmp(Record->Type, Type) == 0 ? TRUE : FALSE;
}

// FALSE only when cJSON ran out of pool.
BOOLEAN AddCurrentValue(cJSON *Values, CONST ATTRIBUTE_RECORD *Record, UINT32 Value) {
  if (IsType(Record, ATTRIBUTE_TYPE_ENUMERATION)) {
    DEBUG((DEBUG_INFO, "%a CurrentValue = %lu in Enumaration.\n", Record->AttributeName,
           (UINT64)Value));
    for (UINTN Index = 0; Index < ATTRIBUTE_VALUE_MAX && Record->Values[Index].ValueName != NULL;
         Index++) {
      if (Record->Values[Index].Value == Value) {
        return cJSON_AddStringToObject(Values, Record->AttributeName,
                                       Record->Values[Index].ValueName) != NULL
                   ? TRUE
                   : FALSE;
      }
    }
    DEBUG((DEBUG_ERROR, "The attributes %a value is not correct\n", Record->AttributeName));
    return TRUE;
  }
  if (IsType(Record, ATTRIBUTE_TYPE_INTEGER)) {
    DEBUG(
        (DEBUG_INFO, "%a CurrentValue = %lu in Integer.\n", Record->AttributeName, (UINT64)Value));
    return cJSON_AddNumberToObject(Values, Record->AttributeName, (double)Value) != NULL ? TRUE
                                                                                         : FALSE;
  }
  return TRUE;
}

}  // namespace

cJSON *EFIAPI CreateCurrentValueObject(IN CONST ATTRIBUTE_RECORD *Attributes) {
  VALUE_SOURCE Sources[SETUP_VARIABLE_COUNT];
  for (VALUE_SOURCE &Source : Sources) {
    Source = {VALUE_SOURCE_STATE::NotRead, NULL, 0, NULL};
  }

  JsonUseBootServicesPool();
  cJSON *Values = cJSON_CreateObject();
  BOOLEAN Built = Values != NULL ? TRUE : FALSE;
  for (CONST ATTRIBUTE_RECORD *Record = Attributes; Built && Record->AttributeName != NULL;
       Record++) {
    if (!CheckRecordCondition(Record->CondType, Record->CondMask)) {
      continue;
    }
    UINT32 Value;
    if (ReadCurrentValue(Record, Sources, &Value)) {
      Built = AddCurrentValue(Values, Record, Value);
    }
  }

  for (VALUE_SOURCE &Source : Sources) {
    if (Source.Defaults != NULL) {
      FreePool(Source.Defaults);
    }
  }
  if (!Built) {
    DEBUG((DEBUG_ERROR, "[%a][%dL] no pool for the current values\n", __func__, __LINE__));
    JsonUseBootServicesPool();
    cJSON_Delete(Values);
    return NULL;
  }
  return Values;
}

EFI_STATUS EFIAPI PublishCurrentValues(OUT BOOLEAN *Sent) {
  BOOLEAN Attempted = FALSE;
  DEBUG((DEBUG_ERROR, "Enter CreateCurrentValueObject\n"));
  cJSON *Values = CreateCurrentValueObject(gAttributeRecord);
  EFI_STATUS Status = EFI_OUT_OF_RESOURCES;
  if (Values != NULL) {
    Status = SendJsonFile(Values, BMC_FILE_CURRENT_VALUES, &Attempted);
  }
  if (Sent != NULL) {
    *Sent = Attempted;
  }
  return Status;
}
