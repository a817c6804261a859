// cJSON on the boot-services pool, and the nesting bound applied to JSON
// from the BMC before it is parsed.

#include <Library/JsonSupportLib.h>
#include <Library/MemoryAllocationLib.h>

#include <cjson/cJSON.h>

namespace {

void *CJSON_CDECL JsonPoolAllocate(size_t Size) { return AllocatePool((UINTN)Size); }

void CJSON_CDECL JsonPoolFree(void *Buffer) {
  if (Buffer != NULL) {
    FreePool(Buffer);
  }
}

}  // namespace

VOID EFIAPI JsonUseBootServicesPool(VOID) {
  cJSON_Hooks Hooks = {JsonPoolAllocate, JsonPoolFree};
  cJSON_InitHooks(&Hooks);
}

VOID EFIAPI JsonFreeText(IN CHAR8 *Text) {
  if (Text != NULL) {
    JsonUseBootServicesPool();
    cJSON_free(Text);
  }
}

BOOLEAN EFIAPI JsonNestingWithin(IN CONST CHAR8 *Text, IN UINTN Length, IN UINTN MaxDepth) {
  if (Text == NULL) {
    return Length == 0 ? TRUE : FALSE;
  }
  UINTN Depth = 0;
  BOOLEAN InString = FALSE;
  for (UINTN Index = 0; Index < Length; Index++) {
    CHAR8 Char = Text[Index];
    if (InString) {
      if (Char == '\\') {
        Index++;  // the escaped character cannot end the string
      } else if (Char == '"') {
        InString = FALSE;
      }
      continue;
    }
    switch (Char) {
      case '"':
        InString = TRUE;
        break;
      case '{':
      case '[':
        Depth++;
        if (Depth > MaxDepth) {
          return FALSE;
        }
        break;
      case '}':
      case ']':
        if (Depth > 0) {
          Depth--;
        }
        break;
      default:
        break;
    }
  }
  return TRUE;
}
