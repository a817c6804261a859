// The custom BMC name in place of the token that stands for the BMC in the
// registry texts.

#include "RegistryPublish.h"

#include <Library/BaseLib.h>
#include <Library/DebugLib.h>
#include <Library/JsonSupportLib.h>
#include <Library/MemoryAllocationLib.h>
#include <Library/PcdLib.h>
#include <PlatformPcdTokens.h>

#include <cjson/cJSON.h>

namespace {

constexpr UINTN mResultSize = REGISTRY_TEXT_MAX_LENGTH + 1;

// The configured name, read no further than its PCD value; NULL when there
// is none or it is empty.
CONST CHAR8 *CustomBmcName(OUT UINTN *Length) {
  CONST CHAR8 *Name = (CONST CHAR8 *)LibPcdGetPtr(PCD_TOKEN_CUSTOM_BMC_NAME);
  *Length = Name != NULL ? AsciiStrnLenS(Name, LibPcdGetSize(PCD_TOKEN_CUSTOM_BMC_NAME)) : 0;
  return *Length != 0 ? Name : NULL;
}

// Appends Length characters of Piece to the NUL-terminated Result.
RETURN_STATUS Append(IN OUT CHAR8 *Result, IN OUT UINTN *Used, IN CONST CHAR8 *Piece,
                     IN UINTN Length) {
  RETURN_STATUS Status = AsciiStrnCpyS(Result + *Used, mResultSize - *Used, Piece, Length);
  if (!RETURN_ERROR(Status)) {
    *Used += Length;
  }
  return Status;
}

// Text with every Token replaced by the Name of NameLength characters, into
// Result (mResultSize bytes). One pass over Text: what was inserted is
// never looked at again, so a name that contains the token is inserted
// once. RETURN_BUFFER_TOO_SMALL when the result does not fit.
RETURN_STATUS ReplaceString(OUT CHAR8 *Result, IN CONST CHAR8 *Text, IN CONST CHAR8 *Token,
                            IN CONST CHAR8 *Name, IN UINTN NameLength) {
  UINTN TokenLength = AsciiStrLen(Token);
  UINTN Used = 0;
  Result[0] = '\0';
  CONST CHAR8 *Copied = Text;  // the text up to here is in Result
  CONST CHAR8 *Scan = Text;
  RETURN_STATUS Status = RETURN_SUCCESS;
  while (*Scan != '\0' && !RETURN_ERROR(Status)) {
    if (AsciiStrnCmp(Scan, Token, TokenLength) != 0) {
      Scan++;
      continue;
    }
    Status = Append(Result, &Used, Copied, (UINTN)(Scan - Copied));
    if (!RETURN_ERROR(Status)) {
      Status = Append(Result, &Used, Name, NameLength);
    }
    Scan += TokenLength;
    Copied = Scan;
  }
  if (!RETURN_ERROR(Status)) {
    Status = Append(Result, &Used, Copied, (UINTN)(Scan - Copied));
  }
  if (RETURN_ERROR(Status)) {
    DEBUG(
        (DEBUG_ERROR, "[%a]:[%dL]: AsciiStrnCpyS failed, Status %r\n", __func__, __LINE__, Status));
  }
  return Status;
}

}  // namespace

cJSON *EFIAPI AddReplaecStringToObject(IN cJSON *Object, IN CONST CHAR8 *Key, IN CONST CHAR8 *Text,
                                       IN CONST CHAR8 *Token) {
  JsonUseBootServicesPool();
  UINTN NameLength = 0;
  CONST CHAR8 *Name = CustomBmcName(&NameLength);
  if (Text == NULL || Token == NULL || Token[0] == '\0' || Name == NULL) {
    return Text != NULL ? cJSON_AddStringToObject(Object, Key, Text)
                        : cJSON_AddNullToObject(Object, Key);
  }

  CHAR8 *NewStr = (CHAR8 *)AllocatePool(mResultSize);
  if (NewStr == NULL) {
    DEBUG((DEBUG_ERROR, "malloc newStr fail, oldNameStr=%a\n", Text));
    return cJSON_AddStringToObject(Object, Key, Text);
  }
  cJSON *Item;
  RETURN_STATUS Status = ReplaceString(NewStr, Text, Token, Name, NameLength);
  if (RETURN_ERROR(Status)) {
    // The name is printed through a terminated copy: the PCD value need not
    // end in a NUL.
    CHAR8 NameCopy[mResultSize];
    AsciiStrnCpyS(NameCopy, sizeof(NameCopy), Name, MIN(NameLength, sizeof(NameCopy) - 1));
    DEBUG((DEBUG_ERROR, "[%a]:[%dL]: ReplaceString failed, Status %r, old=%a, new=%a\n", __func__,
           __LINE__, Status, Token, NameCopy));
    Item = cJSON_AddStringToObject(Object, Key, Text);
  } else {
    Item = cJSON_AddStringToObject(Object, Key, NewStr);
  }
  FreePool(NewStr);
  return Item;
}
