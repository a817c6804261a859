// The BMC's certificate request: the nesting bound, the parse with cJSON,
// and the checks of the four arrays and their elements.

#include <Uefi.h>

#include <Library/BaseLib.h>
#include <Library/DebugLib.h>
#include <Library/JsonSupportLib.h>
#include <Library/MemoryAllocationLib.h>
#include <Library/PlatformSupport/MemOps.h>

#include <cjson/cJSON.h>

#include "CertSync.h"

// Turns the BMC's JSON request into an array of CERT_REQUEST_ENTRY slots, split into one run of
// CERT_MAX_ENTRIES slots per list. ParseCertRequest bounds and parses the text, then hands each
// list to ParseCertList, which checks its elements and copies their strings through
// GetCertJsonField. The first error ends the parse with a nonzero code, and slots filled by then
// keep their strings. Entries must start zero-filled, because NULL marks a string as absent, and
// FreeCertRequestEntries releases the strings after success and failure alike.
CONST CHAR8 *gCertOperationNames[] = {"DeleteAllKeys", "ResetAllKeysToDefault", "Add", NULL};
// The NULL at the end is what stops FindNameIndex.
CONST CHAR8 *gCertTypeNames[] = {"PEM", NULL};

namespace {

// Where the parser stopped, for the log; "" when it did not fail.
CONST CHAR8 *ErrorPosition(VOID) {
  CONST CHAR8 *Position = cJSON_GetErrorPtr();
  return Position != NULL ? Position : "";
}

// The Size member as a length: 0 for anything that is not a whole number
// from 1 to MAX_UINT32.
UINT32 SizeValue(IN CONST cJSON *Item) {
  double Value = Item->valuedouble;
  // Written as a negated range so that NaN, which fails both comparisons, is rejected too. The
  // test must precede the cast, since converting an out-of-range double to UINT32 is undefined.
  if (!(Value >= 1.0 && Value <= 4294967295.0)) {
    return 0;
  }
  // The round trip exposes a fraction: 1200.5 becomes 1200, which differs from 1200.5, so the
  // result is 0.
  UINT32 Whole = (UINT32)Value;
  return (double)Whole == Value ? Whole : 0;
}

// The runs are db (0), dbx (1), the Boot certificates (2) and the Boot revocation lists (3). Store
// 2 thus starts at slot 2 * CERT_MAX_ENTRIES.
CERT_REQUEST_ENTRY *StoreList(IN CERT_REQUEST_ENTRY *Entries, IN UINTN Store) {
  return Entries + Store * CERT_MAX_ENTRIES;
}

}  // namespace

UINT32 EFIAPI FindNameIndex(IN CONST CHAR8 *Name, IN CONST CHAR8 **List) {
  if (Name != NULL && List != NULL) {
    for (UINT32 Index = 0; List[Index] != NULL; Index++) {
      if (AsciiStrCmp(Name, List[Index]) == 0) {
        return Index;
      }
    }
  }
  DEBUG((DEBUG_ERROR, "Can't find %a in the class.\n", Name != NULL ? Name : ""));
  return CERT_NAME_NOT_FOUND;
}

// On success *Out owns a pool copy that outlives the cJSON tree. In every other case *Out is not
// written, so it must hold NULL beforehand for the caller to detect a missing field.
UINT32 EFIAPI GetCertJsonField(IN cJSON *Element, IN CONST CHAR8 *Name, OUT CHAR8 **Out,
                               IN BOOLEAN Required) {
  cJSON *Item = cJSON_GetObjectItemCaseSensitive(Element, Name);
  if (cJSON_IsString(Item) && Item->valuestring != NULL) {
    UINTN Size = AsciiStrSize(Item->valuestring);
    CHAR8 *Copy = (CHAR8 *)AllocatePool(Size);
    if (Copy == NULL) {
      DEBUG((DEBUG_ERROR, "JSON request %a field is NULL\n", Name));
      return CERT_REQUEST_NO_MEMORY;
    }
    if (EFI_ERROR(MemCpyS(Copy, Size, Item->valuestring, Size))) {
      FreePool(Copy);
      return CERT_REQUEST_COPY_FAILED;
    }
    *Out = Copy;
    return 0;
  }
  // A member of another type is treated like a missing one: an optional "CertificateType" holding
  // a number still returns 0.
  if (Required) {
    DEBUG((DEBUG_ERROR, "JSON request %a field is NULL\n", Name));
    return CERT_REQUEST_NO_STRING;
  }
  return 0;
}

// Stops at the first bad element and returns its code, leaving the earlier slots and the partly
// filled one for FreeCertRequestEntries. An empty array is valid and touches no slot.
UINT32 EFIAPI ParseCertList(IN cJSON *Parent, IN OUT CERT_REQUEST_ENTRY *Entries,
                            IN CONST CHAR8 *Name) {
  cJSON *Array = cJSON_GetObjectItemCaseSensitive(Parent, Name);
  if (!cJSON_IsArray(Array)) {
    DEBUG((DEBUG_ERROR, "JSON CertList format is wrong:%a\n", ErrorPosition()));
    return CERT_REQUEST_NO_LIST;
  }
  int ArraySize = cJSON_GetArraySize(Array);
  if (ArraySize == 0) {
    return 0;
  }
  if (ArraySize > CERT_MAX_ENTRIES) {
    DEBUG((DEBUG_ERROR, "ArraySize(%d) is too bigger!\n", ArraySize));
  }

  UINT32 ArrayIndex = 0;
  cJSON *Element = NULL;
  cJSON_ArrayForEach(Element, Array) {
    // Keeps the writes inside this list's run; without it a long array would spill into the next
    // list's slots. Elements past the bound are dropped and the result is still 0.
    if (ArrayIndex >= CERT_MAX_ENTRIES) {
      break;
    }
    CERT_REQUEST_ENTRY *Entry = &Entries[ArrayIndex];
    UINT32 Code = 0;
    // Set before the checks, so a rejected element is marked as well; the return code is what
    // tells success.
    Entry->Valid = 1;
    // The loop runs once; each break leads to the shared log and return below.
    do {
      Code = GetCertJsonField(Element, "Operation", &Entry->Operation, TRUE);
      if (Code != 0) {
        break;
      }
      UINT32 Operation = FindNameIndex(Entry->Operation, gCertOperationNames);
      if (Operation == CERT_NAME_NOT_FOUND) {
        Code = CERT_REQUEST_BAD_OPERATION;
        break;
      }
      // The index from FindNameIndex doubles as the operation code, so the order of
      // gCertOperationNames must agree with the CERT_OPERATION_ values. Only Add makes the
      // remaining fields mandatory.
      BOOLEAN IsAdd = Operation == CERT_OPERATION_ADD;
      cJSON *Size = cJSON_GetObjectItemCaseSensitive(Element, "Size");
      if (cJSON_IsNumber(Size)) {
        // A number that is not a usable length is stored as 0, which the last check refuses for
        // Add and the other operations accept.
        Entry->Size = SizeValue(Size);
      } else if (IsAdd) {
        DEBUG((DEBUG_ERROR, "JSON request %a field is NULL\n", "Size"));
        Code = CERT_REQUEST_NO_SIZE;
        break;
      }
      Code = GetCertJsonField(Element, "CertificateString", &Entry->CertificateString, IsAdd);
      if (Code != 0) {
        break;
      }
      Code = GetCertJsonField(Element, "CertificateType", &Entry->CertificateType, IsAdd);
      if (Code != 0) {
        break;
      }
      if (Entry->CertificateType != NULL &&
          FindNameIndex(Entry->CertificateType, gCertTypeNames) == CERT_NAME_NOT_FOUND) {
        Code = CERT_REQUEST_BAD_TYPE;
        break;
      }
      // Size must equal the string's length without its terminator: a string of 1200 characters
      // needs Size 1200, and 1201 is refused.
      if (IsAdd && (Entry->Size == 0 || Entry->CertificateString == NULL ||
                    (UINTN)Entry->Size != AsciiStrLen(Entry->CertificateString))) {
        Code = CERT_REQUEST_BAD_SIZE;
        break;
      }
    } while (FALSE);
    if (Code != 0) {
      DEBUG((DEBUG_ERROR, "ParseObj failed, ArrayIndex:%d\n", ArrayIndex));
      return Code;
    }
    ArrayIndex++;
  }
  return 0;
}

UINT32 EFIAPI ParseCertRequest(IN CONST CHAR8 *Json, IN OUT CERT_REQUEST_ENTRY *Entries) {
  if (Json == NULL || Entries == NULL) {
    return CERT_REQUEST_NOT_JSON;
  }
  // Scanning one character past the limit tells a text of exactly the maximum length from a longer
  // one, without reading an unterminated buffer further.
  UINTN Length = AsciiStrnLenS(Json, CERT_REQUEST_MAX_LENGTH + 1);
  // Depth is checked before the parse because cJSON descends recursively, and each level of
  // nesting costs stack.
  if (Length > CERT_REQUEST_MAX_LENGTH || !JsonNestingWithin(Json, Length, CERT_REQUEST_MAX_DEPTH)) {
    DEBUG((DEBUG_ERROR, "JSON format is wrong:%a\n", "nested too deeply"));
    return CERT_REQUEST_NOT_JSON;
  }

  JsonUseBootServicesPool();
  cJSON *Root = cJSON_ParseWithLength(Json, Length);
  if (Root == NULL) {
    DEBUG((DEBUG_ERROR, "JSON format is wrong:%a\n", ErrorPosition()));
    return CERT_REQUEST_NOT_JSON;
  }

  UINT32 Code = 0;
  // The SecureBoot part: db and dbx.
  do {
    cJSON *SecureBoot = cJSON_GetObjectItemCaseSensitive(Root, "SecureBoot");
    if (!cJSON_IsObject(SecureBoot)) {
      DEBUG((DEBUG_ERROR, "JSON SecureBoot format is wrong:%a\n", ErrorPosition()));
      Code = CERT_REQUEST_NO_SECURE_BOOT;
      break;
    }
    cJSON *Databases = cJSON_GetObjectItemCaseSensitive(SecureBoot, "SecureBootDataBases");
    if (!cJSON_IsObject(Databases)) {
      DEBUG((DEBUG_ERROR, "JSON SecureBootDataBases format is wrong:%a\n", ErrorPosition()));
      Code = CERT_REQUEST_NO_DATABASES;
      break;
    }
    cJSON *Db = cJSON_GetObjectItemCaseSensitive(Databases, "db");
    if (!cJSON_IsObject(Db)) {
      DEBUG((DEBUG_ERROR, "JSON DB format is wrong:%a\n", ErrorPosition()));
      Code = CERT_REQUEST_NO_DB;
      break;
    }
    Code = ParseCertList(Db, StoreList(Entries, 0), "Certificates");
    if (Code != 0) {
      break;
    }
    cJSON *Dbx = cJSON_GetObjectItemCaseSensitive(Databases, "dbx");
    if (!cJSON_IsObject(Dbx)) {
      DEBUG((DEBUG_ERROR, "JSON DBX format is wrong:%a\n", ErrorPosition()));
      Code = CERT_REQUEST_NO_DBX;
      break;
    }
    Code = ParseCertList(Dbx, StoreList(Entries, 1), "Certificates");
  } while (FALSE);
  // The Boot part is read only when the SecureBoot part passed, so its lists stay empty after an
  // earlier error.
  if (Code != 0) {
    DEBUG((DEBUG_ERROR, "Parse secure boot failed, ret:%d\n", Code));
  } else {
    // The Boot part: the TLS certificates and revocation lists.
    do {
      cJSON *Boot = cJSON_GetObjectItemCaseSensitive(Root, "Boot");
      if (!cJSON_IsObject(Boot)) {
        DEBUG((DEBUG_ERROR, "JSON Boot format is wrong:%a\n", ErrorPosition()));
        Code = CERT_REQUEST_NO_BOOT;
        break;
      }
      Code = ParseCertList(Boot, StoreList(Entries, 2), "Certificates");
      if (Code != 0) {
        break;
      }
      Code = ParseCertList(Boot, StoreList(Entries, 3), "Crl");
    } while (FALSE);
    if (Code != 0) {
      DEBUG((DEBUG_ERROR, "Parse request list failed, ret:%d\n", Code));
    }
  }

  // cJSON keeps its allocator hooks in global state, so they are selected again just before the
  // tree is freed. Entries holds its own copies and does not depend on Root.
  JsonUseBootServicesPool();
  cJSON_Delete(Root);
  return Code;
}

// Visits every slot whatever its Valid value, since a failed parse can leave strings anywhere.
// Pointers are cleared after the free, so a second call does nothing; the array itself stays with
// the caller.
VOID EFIAPI FreeCertRequestEntries(IN OUT CERT_REQUEST_ENTRY *Entries) {
  for (UINTN Index = 0; Index < CERT_STORE_COUNT * CERT_MAX_ENTRIES; Index++) {
    CHAR8 **Strings[] = {&Entries[Index].Operation, &Entries[Index].CertificateString,
                         &Entries[Index].CertificateType};
    for (CHAR8 **String : Strings) {
      if (*String != NULL) {
        FreePool(*String);
        *String = NULL;
      }
    }
  }
}
