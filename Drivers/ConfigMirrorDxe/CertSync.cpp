// The certificate step of the driver: the request from the BMC, the
// operations in store order, the listing of the four stores and the result
// back to the BMC.

#include <Uefi.h>

#include <BmcFiles.h>
#include <Library/BaseLib.h>
#include <Library/CertStoreLib.h>
#include <Library/DebugLib.h>
#include <Library/JsonSupportLib.h>
#include <Library/MemoryAllocationLib.h>
#include <Library/PlatformSupport/BmcFileTransfer.h>
#include <Library/PlatformSupport/OperationLog.h>
#include <Library/PrintLib.h>

#include <cjson/cJSON.h>

#include "CertSync.h"

// Fetches a certificate request from the BMC, applies it to the stores and sends back what they
// hold afterwards. The text is parsed into a flat array with CERT_MAX_ENTRIES slots per store;
// RunRequest walks it and calls through the operation table, then each store is listed into a
// second array of the same layout, which becomes the JSON result. The order of this name table is
// shared by the operation table, both arrays and the offsets in BuildResult, so all of them must
// change together.
CONST CHAR16 *CONST gCertStoreNames[CERT_STORE_COUNT] = {
    CERT_STORE_DB, CERT_STORE_DBX, CERT_STORE_TLS_CA, CERT_STORE_TLS_CA_CRL};

namespace {

// One row per store, in store order: what each operation of a request
// calls, and the listing.
typedef struct {
  EFI_STATUS(EFIAPI *DeleteAllKeys)(IN CONST CHAR16 *Store);
  EFI_STATUS(EFIAPI *ResetAllKeysToDefault)(IN CONST CHAR16 *Store);
  EFI_STATUS(EFIAPI *Add)(IN CONST CHAR8 *CertificateString, IN CONST CHAR16 *Store);
  EFI_STATUS(EFIAPI *List)(IN CONST CHAR16 *Store, OUT CERT_LIST_ENTRY *Entries);
} CERT_STORE_OPERATIONS;

// Adapts ResetDbToDefault, which takes no store, to the signature of the table; the name passed in
// is ignored.
EFI_STATUS EFIAPI ResetDb(IN CONST CHAR16 *) { return ResetDbToDefault(); }

constexpr CERT_STORE_OPERATIONS mCertOperations[CERT_STORE_COUNT] = {
    {CertDeleteAllKeys, ResetDb, AddCertToDatabase, ListCertDatabase},
    {CertDeleteAllKeys, CertResetAllKeysToDefault, AddCertToDatabase, ListCertDatabase},
    {CertDeleteAllKeys, CertResetAllKeysToDefault, AddCertToDatabase, ListCertDatabase},
    {CertDeleteAllKeys, CertResetAllKeysToDefault, AddCertToDatabase, ListCertDatabase},
};

VOID RunRequest(IN CONST CERT_REQUEST_ENTRY *Entries) {
  for (UINTN Store = 0; Store < CERT_STORE_COUNT; Store++) {
    CONST CERT_STORE_OPERATIONS *Operations = &mCertOperations[Store];
    CONST CHAR16 *Name = gCertStoreNames[Store];
    for (UINTN Index = 0; Index < CERT_MAX_ENTRIES; Index++) {
      // Store 2 starts at slot 2 * CERT_MAX_ENTRIES. The entries of a store must be packed from
      // its first slot, as the first one not marked valid ends that store.
      CONST CERT_REQUEST_ENTRY *Entry = &Entries[Store * CERT_MAX_ENTRIES + Index];
      if (Entry->Valid != 1) {
        break;
      }
      // Operations run in request order, so a delete followed by an add leaves just the added
      // entry. Their return values are dropped: a failure shows in the log they write and does not
      // stop later entries. An unknown operation is skipped.
      switch (FindNameIndex(Entry->Operation, gCertOperationNames)) {
        case CERT_OPERATION_DELETE_ALL:
          Operations->DeleteAllKeys(Name);
          break;
        case CERT_OPERATION_RESET_TO_DEFAULT:
          Operations->ResetAllKeysToDefault(Name);
          break;
        case CERT_OPERATION_ADD:
          Operations->Add(Entry->CertificateString, Name);
          break;
        default:
          break;
      }
    }
  }
}

// Adds the array Name with the listed entries to Parent. FALSE when cJSON
// ran out of memory.
BOOLEAN CertListToJson(IN CONST CERT_LIST_ENTRY *Entries, IN cJSON *Parent, IN CONST CHAR8 *Name) {
  cJSON *Array = cJSON_AddArrayToObject(Parent, Name);
  if (Array == NULL) {
    return FALSE;
  }
  for (UINTN Index = 0; Index < CERT_MAX_ENTRIES && Entries[Index].Valid == 1; Index++) {
    cJSON *Object = cJSON_CreateObject();
    // Until the array has accepted it, the object belongs to this function and must be deleted
    // here. Afterwards it belongs to the tree, so the later failures just return and BuildResult
    // deletes everything with the root.
    if (Object == NULL || !cJSON_AddItemToArray(Array, Object)) {
      cJSON_Delete(Object);
      return FALSE;
    }
    // An entry without text is still listed, only without this member.
    if (Entries[Index].CertificateString != NULL &&
        cJSON_AddStringToObject(Object, "CertificateString", Entries[Index].CertificateString) ==
            NULL) {
      return FALSE;
    }
    if (cJSON_AddStringToObject(Object, "CertificateType", "PEM") == NULL ||
        cJSON_AddStringToObject(Object, "UefiSignatureOwner", Entries[Index].UefiSignatureOwner) ==
            NULL) {
      return FALSE;
    }
  }
  return TRUE;
}

// The result text: the four lists in the request's shape, unformatted.
CHAR8 *BuildResult(IN CONST CERT_LIST_ENTRY *Lists) {
  // Must come before the first cJSON allocation, because SyncCertificatesWithBmc releases the
  // printed text with FreePool.
  JsonUseBootServicesPool();
  cJSON *Root = cJSON_CreateObject();
  if (Root == NULL) {
    return NULL;
  }
  CHAR8 *Text = NULL;
  do {
    cJSON *SecureBoot = cJSON_AddObjectToObject(Root, "SecureBoot");
    cJSON *Databases =
        SecureBoot != NULL ? cJSON_AddObjectToObject(SecureBoot, "SecureBootDataBases") : NULL;
    cJSON *Db = Databases != NULL ? cJSON_AddObjectToObject(Databases, "db") : NULL;
    // A non-NULL Db implies that Databases exists too, so dbx can be added to it below without
    // another test.
    if (Db == NULL || !CertListToJson(Lists, Db, "Certificates")) {
      break;
    }
    cJSON *Dbx = cJSON_AddObjectToObject(Databases, "dbx");
    if (Dbx == NULL || !CertListToJson(Lists + CERT_MAX_ENTRIES, Dbx, "Certificates")) {
      break;
    }
    cJSON *Boot = cJSON_AddObjectToObject(Root, "Boot");
    // Slots of stores 2 and 3, the TLS certificates and their revocation lists, go side by side
    // under Boot.
    if (Boot == NULL || !CertListToJson(Lists + 2 * CERT_MAX_ENTRIES, Boot, "Certificates") ||
        !CertListToJson(Lists + 3 * CERT_MAX_ENTRIES, Boot, "Crl")) {
      break;
    }
    Text = cJSON_PrintUnformatted(Root);
  } while (FALSE);
  // The printed text is an allocation of its own and outlives the tree. After any failure Text is
  // still NULL, so no partial result is returned.
  cJSON_Delete(Root);
  if (Text == NULL) {
    DEBUG((DEBUG_ERROR, "[%a][%d]Cert result json build failed\n", __func__, __LINE__));
  }
  return Text;
}

}  // namespace

VOID EFIAPI ProcessBmcCertJson(IN CONST CHAR8 *Json, OUT CHAR8 **Result) {
  if (Json == NULL || Result == NULL) {
    return;
  }
  *Result = NULL;
  CONST UINTN EntryCount = CERT_STORE_COUNT * CERT_MAX_ENTRIES;
  // Zeroed memory matters here: unused slots read as not valid, which ends the loops over a store,
  // and their string pointers are NULL for the cleanup.
  CERT_REQUEST_ENTRY *Requests =
      (CERT_REQUEST_ENTRY *)AllocateZeroPool(EntryCount * sizeof(CERT_REQUEST_ENTRY));
  CERT_LIST_ENTRY *Lists = (CERT_LIST_ENTRY *)AllocateZeroPool(EntryCount * sizeof(CERT_LIST_ENTRY));
  if (Requests == NULL || Lists == NULL) {
    DEBUG((DEBUG_ERROR, "[%a][%d]Allcate Pool Fail\n", __func__, __LINE__));
    if (Requests != NULL) {
      FreePool(Requests);
    }
    if (Lists != NULL) {
      FreePool(Lists);
    }
    return;
  }

  UINT32 Code = ParseCertRequest(Json, Requests);
  // A request that does not parse changes no store and leaves *Result NULL; the log record is its
  // only outcome.
  if (Code != 0) {
    CHAR8 Message[256];
    if (AsciiSPrint(Message, sizeof(Message),
                    "ERROR : Failed to parse the Bmc cert json file, Ret = %d!", Code) == 0) {
      DEBUG((DEBUG_ERROR, "[%a][%d]Ascii Print Fail.\n", __func__, __LINE__));
    } else {
      VoEfiLogRecord(OPERATION_LOG_TYPE_SETTING, TRUE, Message);
    }
  } else {
    RunRequest(Requests);
    for (UINTN Store = 0; Store < CERT_STORE_COUNT; Store++) {
      // Listing starts only after all operations have run, so the result shows the final state. A
      // store that fails to list contributes the entries read up to then.
      mCertOperations[Store].List(gCertStoreNames[Store], Lists + Store * CERT_MAX_ENTRIES);
    }
    *Result = BuildResult(Lists);
  }

  // Runs after a failed parse as well, and before the array holding the entries is freed.
  FreeCertRequestEntries(Requests);
  for (UINTN Index = 0; Index < EntryCount; Index++) {
    if (Lists[Index].CertificateString != NULL) {
      FreePool(Lists[Index].CertificateString);
    }
  }
  FreePool(Requests);
  FreePool(Lists);
}

VOID EFIAPI SyncCertificatesWithBmc(VOID) {
  CHAR8 *Json = NULL;
  UINT32 Size = 0;
  EFI_STATUS Status = ReadFileFromBmc(&Json, &Size, BMC_FILE_CERT_REQUEST);
  if (EFI_ERROR(Status)) {
    DEBUG((DEBUG_ERROR, "ReadCertJsonFromBmc error return Status %r \n", Status));
    return;
  }
  // The scan stops after CERT_REQUEST_MAX_LENGTH + 1 characters, so a text with no NUL in that
  // range counts as too long. A text of exactly the maximum length passes.
  if (Size > CERT_REQUEST_MAX_LENGTH ||
      AsciiStrnLenS(Json, CERT_REQUEST_MAX_LENGTH + 1) > CERT_REQUEST_MAX_LENGTH) {
    DEBUG((DEBUG_ERROR, "Cert json length is too large"));
    FreePool(Json);
    return;
  }
  CHAR8 *Result = NULL;
  ProcessBmcCertJson(Json, &Result);
  if (Result != NULL) {
    // The length leaves out the NUL, so the BMC receives the JSON characters alone.
    Status = WriteFileToBmc(Result, (UINT32)AsciiStrLen(Result), BMC_FILE_CERT_RESULT);
    DEBUG((DEBUG_ERROR, "[ProcessCertJson] WriteFileToBmc Status  %r \n", Status));
    FreePool(Result);
  }
  FreePool(Json);
}
