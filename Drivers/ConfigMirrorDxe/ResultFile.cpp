// The setting result file: the refused members, grouped by error code.

#include <BmcFiles.h>
#include <Library/BaseLib.h>
#include <Library/DebugLib.h>
#include <Library/MemoryAllocationLib.h>
#include <Library/PlatformSupportLib.h>

#include "SettingApplyInternal.h"

namespace {

// The array keeps its terminating NUL, so its length is always taken as sizeof minus one.
constexpr CHAR8 mRelatedPropertyPrefix[] = "#/Attribute/";

// Entries stand in the order of the SETTING_ERROR_* codes, because SettingErrorMessageId finds
// them by position: code 1 takes entry 0, code 5 takes entry 4. A new code needs its text at the
// matching place.
constexpr CONST CHAR8 *mMessageIds[] = {
    "PropertyUnknown",          "PropertyValueNotInList",      "PropertyValueOutOfRange",
    "PropertyScalarIncrementError", "PropertyValueTypeError",
};
static_assert(ARRAY_SIZE(mMessageIds) == SETTING_ERROR_LAST - SETTING_ERROR_FIRST + 1);

// "#/Attribute/" + Name as a JSON string, built at the name's full length.
cJSON *CreateRelatedProperty(CONST CHAR8 *Name) {
  UINTN PrefixLength = sizeof(mRelatedPropertyPrefix) - 1;
  UINTN NameLength = AsciiStrLen(Name);
  // With the 12 prefix characters, a 3-letter name needs 12 + 3 + 1 = 16 bytes, the last one for
  // the NUL.
  CHAR8 *Text = (CHAR8 *)AllocatePool(PrefixLength + NameLength + 1);
  if (Text == NULL) {
    return NULL;
  }
  for (UINTN Index = 0; Index < PrefixLength; Index++) {
    Text[Index] = mRelatedPropertyPrefix[Index];
  }
  // The bound is inclusive so that the name's NUL is copied too and ends the joined text.
  for (UINTN Index = 0; Index <= NameLength; Index++) {
    Text[PrefixLength + Index] = Name[Index];
  }
  cJSON *Property = cJSON_CreateString(Text);
  // cJSON_CreateString made its own copy, so the work buffer can go whether or not that call
  // succeeded.
  FreePool(Text);
  return Property;
}

// The message object of ErrorCode in *Message, or NULL when no member
// failed with it. FALSE without pool.
BOOLEAN CreateMessage(UINT8 ErrorCode, cJSON **Message) {
  cJSON *Object = NULL;
  cJSON *Properties = NULL;
  BOOLEAN Failed = FALSE;
  for (LIST_ENTRY *Link = GetFirstNode(&gErrorItemList); !IsNull(&gErrorItemList, Link);
       Link = GetNextNode(&gErrorItemList, Link)) {
    ATTRIBUTE_ITEM_NODE *Node = ItemNodeFromLink(Link, ATTRIBUTE_ITEM_ERROR_SIGNATURE);
    if (Node == NULL) {
      break;
    }
    if (Node->ErrorCode != ErrorCode) {
      continue;
    }
    // The object is made only at the first match, which is how a code without failures ends with
    // NULL and still returns TRUE.
    if (Object == NULL) {
      Object = cJSON_CreateObject();
      if (Object == NULL ||
          cJSON_AddStringToObject(Object, "MessageId", SettingErrorMessageId(ErrorCode)) == NULL ||
          (Properties = cJSON_AddArrayToObject(Object, "RelatedProperties")) == NULL) {
        Failed = TRUE;
        break;
      }
    }
    cJSON *Property = CreateRelatedProperty(Node->Name);
    if (Property == NULL || !cJSON_AddItemToArray(Properties, Property)) {
      // An item that was not added still belongs to this function; cJSON_Delete accepts NULL when
      // the creation itself failed.
      cJSON_Delete(Property);
      Failed = TRUE;
      break;
    }
  }
  if (Failed) {
    // Deleting the object also frees the array and the properties already attached to it.
    cJSON_Delete(Object);
    Object = NULL;
  }
  *Message = Object;
  return Failed ? FALSE : TRUE;
}

}  // namespace

// The range test comes before the subtraction, since code 0 would otherwise give a negative index.
CONST CHAR8 *EFIAPI SettingErrorMessageId(IN UINT8 ErrorCode) {
  if (ErrorCode < SETTING_ERROR_FIRST || ErrorCode > SETTING_ERROR_LAST) {
    return NULL;
  }
  return mMessageIds[ErrorCode - SETTING_ERROR_FIRST];
}

// Asks CreateMessage for each code in turn and attaches what it returns to the Messages array.
// Ownership passes to the tree on attachment, so on failure the unattached message and the tree
// are deleted separately. With an empty error list the result is an object with an empty Messages
// array.
cJSON *EFIAPI CreateResultObject(VOID) {
  DEBUG((DEBUG_ERROR, "Enter CreateResultObject\n"));
  cJSON *Result = cJSON_CreateObject();
  cJSON *Messages = Result != NULL ? cJSON_AddArrayToObject(Result, "Messages") : NULL;
  if (Messages == NULL) {
    cJSON_Delete(Result);
    return NULL;
  }
  for (UINT8 ErrorCode = SETTING_ERROR_FIRST; ErrorCode <= SETTING_ERROR_LAST; ErrorCode++) {
    cJSON *Message;
    if (!CreateMessage(ErrorCode, &Message) ||
        (Message != NULL && !cJSON_AddItemToArray(Messages, Message))) {
      cJSON_Delete(Message);
      cJSON_Delete(Result);
      return NULL;
    }
  }
  return Result;
}

VOID EFIAPI SendSettingResult(VOID) {
  JsonUseBootServicesPool();
  cJSON *Result = CreateResultObject();
  CHAR8 *Text = Result != NULL ? cJSON_PrintUnformatted(Result) : NULL;
  // The printed text is a separate allocation, so the tree can be released before the text is
  // checked or sent.
  cJSON_Delete(Result);
  if (Text == NULL) {
    DEBUG((DEBUG_ERROR, "%a - %d Error   !\n", __func__, __LINE__));
    return;
  }

  // The length leaves out the NUL, so only the JSON characters are passed as file content.
  EFI_STATUS Status = WriteFileToBmc(Text, (UINT32)AsciiStrLen(Text), BMC_FILE_SETTING_RESULT);
  if (EFI_ERROR(Status)) {
    DEBUG((DEBUG_ERROR, "Write setting result file failed, Status = %r\n", Status));
  }
  JsonFreeText(Text);
}
