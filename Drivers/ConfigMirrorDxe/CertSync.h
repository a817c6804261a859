// Certificate synchronisation with the BMC: the BMC's request (file 43) is
// checked as a whole, its operations are carried out on db, dbx,
// TlsCaCertificate and TlsCaCertificateCrl in that order, every outcome is
// recorded in the BMC's operation log, and the content of the four stores
// goes back as file 44.
//
// Request (file 43):
//   {"SecureBoot": {"SecureBootDataBases": {"db":  {"Certificates": [...]},
//                                           "dbx": {"Certificates": [...]}}},
//    "Boot": {"Certificates": [...], "Crl": [...]}}
// each element {"Operation": "DeleteAllKeys" | "ResetAllKeysToDefault" |
// "Add", "Size": n, "CertificateString": "<PEM>", "CertificateType": "PEM"}.
// The result (file 44) has the same shape; each element lists one stored
// entry as {"CertificateString", "CertificateType": "PEM",
// "UefiSignatureOwner"}.

#pragma once

#include <Uefi.h>

#include <Uefi/UefiInternalFormRepresentation.h>

typedef struct cJSON cJSON;

// Stores in the order their operations run and the result lists them.
#define CERT_STORE_COUNT 4
// Elements of one request array that are carried out, and entries of one
// store that are listed.
#define CERT_MAX_ENTRIES 18
// The longest request text taken.
#define CERT_REQUEST_MAX_LENGTH 0x800000U
// Arrays and objects nested deeper than this make the request unreadable
// (code CERT_REQUEST_NOT_JSON) before it is parsed.
#define CERT_REQUEST_MAX_DEPTH 16

// Parse codes of a request: any of them means that nothing of the request is applied.
#define CERT_REQUEST_NOT_JSON 1
#define CERT_REQUEST_NO_SECURE_BOOT 2
#define CERT_REQUEST_NO_DATABASES 3
#define CERT_REQUEST_NO_DB 4
#define CERT_REQUEST_NO_DBX 5
#define CERT_REQUEST_NO_LIST 6
#define CERT_REQUEST_BAD_OPERATION 8
#define CERT_REQUEST_BAD_TYPE 9
#define CERT_REQUEST_BAD_SIZE 10
#define CERT_REQUEST_NO_SIZE 11
#define CERT_REQUEST_NO_STRING 12
#define CERT_REQUEST_NO_BOOT 13
#define CERT_REQUEST_NO_MEMORY 201
#define CERT_REQUEST_COPY_FAILED 202

// FindNameIndex when the name is not in the list.
#define CERT_NAME_NOT_FOUND 0xFFFFFFFFU

// Indexes in gCertOperationNames.
#define CERT_OPERATION_DELETE_ALL 0
#define CERT_OPERATION_RESET_TO_DEFAULT 1
#define CERT_OPERATION_ADD 2

// One element of a request array. The strings are pool copies or NULL.
typedef struct {
  CHAR8 *Operation;
  CHAR8 *CertificateString;
  CHAR8 *CertificateType;
  UINT32 Size;
  UINT8 Valid;  // 1 once the element was taken up
} CERT_REQUEST_ENTRY;

// One listed store entry. CertificateString is pool PEM text, or NULL when
// the entry does not convert.
typedef struct {
  CHAR8 *CertificateString;
  CHAR8 UefiSignatureOwner[64];
  UINT8 Valid;  // 1 = entry used
} CERT_LIST_ENTRY;

// A default db certificate in the flash image.
typedef struct {
  UINT8 Present;
  UINT32 FlashOffset;  // from the flash window base
  UINT32 Size;         // of the DER certificate
  VOID *Buffer;
} DEFAULT_DB_CERT;

#define DEFAULT_DB_CERT_COUNT 3

extern DEFAULT_DB_CERT gDefaultDbCertTable[DEFAULT_DB_CERT_COUNT];
// NULL-terminated lists of the names a request may use.
extern CONST CHAR8 *gCertOperationNames[];
extern CONST CHAR8 *gCertTypeNames[];
// Store names in store order.
extern CONST CHAR16 *CONST gCertStoreNames[CERT_STORE_COUNT];

//
// The step of the driver's entry: reads file 43, processes it and writes
// file 44. An absent request does nothing else.
//
VOID EFIAPI SyncCertificatesWithBmc(VOID);

// Processes one request text (NUL-terminated). On success *Result is the
// pool text of the result, which the caller frees; otherwise it is NULL.
VOID EFIAPI ProcessBmcCertJson(IN CONST CHAR8 *Json, OUT CHAR8 **Result);

//
// The request
//
// Parses and checks the whole request into Entries (CERT_STORE_COUNT lists
// of CERT_MAX_ENTRIES, zero-filled). 0 or a parse code.
UINT32 EFIAPI ParseCertRequest(IN CONST CHAR8 *Json, IN OUT CERT_REQUEST_ENTRY *Entries);
UINT32 EFIAPI ParseCertList(IN cJSON *Parent, IN OUT CERT_REQUEST_ENTRY *Entries,
                            IN CONST CHAR8 *Name);
UINT32 EFIAPI GetCertJsonField(IN cJSON *Element, IN CONST CHAR8 *Name, OUT CHAR8 **Out,
                               IN BOOLEAN Required);
UINT32 EFIAPI FindNameIndex(IN CONST CHAR8 *Name, IN CONST CHAR8 **List);
// Frees the strings of CERT_STORE_COUNT * CERT_MAX_ENTRIES entries.
VOID EFIAPI FreeCertRequestEntries(IN OUT CERT_REQUEST_ENTRY *Entries);

//
// Store operations. Each records its outcome in the BMC's operation log.
//
EFI_STATUS EFIAPI CertDeleteAllKeys(IN CONST CHAR16 *Store);
EFI_STATUS EFIAPI CertResetAllKeysToDefault(IN CONST CHAR16 *Store);
EFI_STATUS EFIAPI ResetDbToDefault(VOID);
EFI_STATUS EFIAPI AddCertToDatabase(IN CONST CHAR8 *CertificateString, IN CONST CHAR16 *Store);
EFI_STATUS EFIAPI ListCertDatabase(IN CONST CHAR16 *Store, OUT CERT_LIST_ENTRY *Entries);

// Deletes the variable of Store; EFI_NOT_FOUND when it is absent.
EFI_STATUS EFIAPI DeleteCertDatabase(IN CONST CHAR16 *Store);

// The first signature of each of the first CERT_MAX_ENTRIES lists of Store:
// Data[i] (a pool copy the caller frees, NULL for an empty signature),
// Sizes[i] and Owners[i]; *Count of them. An absent store gives a count of
// 0.
EFI_STATUS EFIAPI ReadSignatureListVariable(IN CONST CHAR16 *Store, OUT VOID **Data,
                                            OUT UINTN *Sizes, OUT EFI_GUID *Owners,
                                            OUT UINTN *Count);

// TRUE when any signature of Store converts to the same canonical PEM as
// the certificate (or revocation list) Text.
BOOLEAN EFIAPI IsCertInDatabase(IN CONST CHAR8 *Text, IN CONST CHAR16 *Store);

// The owner GUID as lower-case text, 8-4-4-4-12 digits, in Buffer (at least
// 37 bytes).
VOID EFIAPI CertOwnerToText(IN CONST EFI_GUID *Owner, OUT CHAR8 *Buffer, IN UINTN BufferSize);

//
// Message strings
//
#define CERT_STRING_PACKAGE_LIST_GUID \
  { 0x91B056B3, 0xB971, 0x6333, { 0x9F, 0xD8, 0x18, 0xE8, 0x8D, 0xE8, 0x94, 0xB4 } }

extern EFI_GUID gCertStringPackageListGuid;
// The package list published by CertStringPackageConstructor.
extern EFI_HII_HANDLE gCertStringPackageHandle;

// Publishes the message strings, "en-US" and "zh-Hans", as one HII package
// list.
EFI_STATUS EFIAPI CertStringPackageConstructor(IN EFI_HANDLE ImageHandle,
                                               IN EFI_SYSTEM_TABLE *SystemTable);
