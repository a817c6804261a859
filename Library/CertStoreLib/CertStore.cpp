// Store names and GUIDs, reading a store, the checked walk over signature
// lists and the encoder of the entry format.

#include <Uefi.h>

#include <Library/BaseLib.h>
#include <Library/BaseMemoryLib.h>
#include <Library/CertStoreLib.h>
#include <Library/MemoryAllocationLib.h>
#include <Library/UefiRuntimeServicesTableLib.h>

namespace {

// One row of the name lookup. SecureBoot marks the stores for which GetCertDatabaseGuid also hands
// out attributes.
struct STORE_NAME {
  CONST CHAR16 *Name;
  EFI_GUID *Guid;
  BOOLEAN SecureBoot;
};

// Builds a little-endian value from single bytes, so Bytes needs no alignment: a list may start at
// any offset in a store. The casts come before the shifts because a byte of 0x80 or more, promoted
// to int and shifted by 24, would reach the sign bit. Bytes 10 04 00 00 give 0x410, or 1040.
UINT32 ReadUint32At(IN CONST UINT8 *Bytes) {
  return (UINT32)Bytes[0] | ((UINT32)Bytes[1] << 8) | ((UINT32)Bytes[2] << 16) |
         ((UINT32)Bytes[3] << 24);
}

VOID WriteUint32At(OUT UINT8 *Bytes, IN UINT32 Value) {
  for (UINTN Index = 0; Index < 4; Index++) {
    Bytes[Index] = (UINT8)(Value >> (8 * Index));
  }
}

}  // namespace

// Matches the name exactly, case included. Attributes is written for db and dbx alone; for the TLS
// stores it keeps what the caller put there, so a caller that passes it must set it first. An
// unknown name gives EFI_INVALID_PARAMETER, not EFI_NOT_FOUND.
EFI_STATUS EFIAPI GetCertDatabaseGuid(IN CONST CHAR16 *Store, OUT EFI_GUID **Guid,
                                      IN OUT UINT32 *Attributes OPTIONAL) {
  CONST STORE_NAME Stores[] = {
      {CERT_STORE_DB, &gEfiImageSecurityDatabaseGuid, TRUE},
      {CERT_STORE_DBX, &gEfiImageSecurityDatabaseGuid, TRUE},
      {CERT_STORE_TLS_CA, &gEfiTlsCaCertificateGuid, FALSE},
      {CERT_STORE_TLS_CA_CRL, &gTlsCaCertificateCrlGuid, FALSE},
  };

  if (Store == NULL || Guid == NULL) {
    return EFI_INVALID_PARAMETER;
  }
  for (CONST STORE_NAME &Entry : Stores) {
    if (StrCmp(Store, Entry.Name) == 0) {
      *Guid = Entry.Guid;
      if (Entry.SecureBoot && Attributes != NULL) {
        *Attributes = CERT_STORE_SECURE_BOOT_ATTRIBUTES;
      }
      return EFI_SUCCESS;
    }
  }
  return EFI_INVALID_PARAMETER;
}

// Asks for the size, allocates, then reads. On success the caller owns the pool buffer in Data and
// releases it with FreePool. Once the pointer check has passed, a failure leaves Data NULL and
// Size 0.
EFI_STATUS EFIAPI ReadCertStore(IN CONST CHAR16 *Store, OUT VOID **Data, OUT UINTN *Size,
                                OUT UINT32 *Attributes OPTIONAL) {
  EFI_GUID *Guid;
  EFI_STATUS Status;
  UINTN DataSize;
  UINT32 Attr;
  VOID *Buffer;

  if (Data == NULL || Size == NULL) {
    return EFI_INVALID_PARAMETER;
  }
  *Data = NULL;
  *Size = 0;
  // No attributes are requested here, since the ones returned to the caller come from the variable
  // itself.
  Status = GetCertDatabaseGuid(Store, &Guid, NULL);
  if (EFI_ERROR(Status)) {
    return Status;
  }

  DataSize = 0;
  Status = gRT->GetVariable((CHAR16 *)Store, Guid, &Attr, &DataSize, NULL);
  // A zero size makes an existing variable answer EFI_BUFFER_TOO_SMALL and fill in DataSize.
  // Errors pass through unchanged, and a success without data counts as not found, so the
  // allocation below has a real size.
  if (Status != EFI_BUFFER_TOO_SMALL) {
    return EFI_ERROR(Status) ? Status : EFI_NOT_FOUND;
  }
  Buffer = AllocateZeroPool(DataSize);
  if (Buffer == NULL) {
    return EFI_OUT_OF_RESOURCES;
  }
  // DataSize goes in as the capacity and comes back as the length read. If the variable grew since
  // the first call, this call fails and the buffer is released.
  Status = gRT->GetVariable((CHAR16 *)Store, Guid, &Attr, &DataSize, Buffer);
  if (EFI_ERROR(Status)) {
    FreePool(Buffer);
    return Status;
  }
  *Data = Buffer;
  *Size = DataSize;
  if (Attributes != NULL) {
    *Attributes = Attr;
  }
  return EFI_SUCCESS;
}

// The walk borrows Data, which must stay in place while the walk and its views are in use. NULL
// data becomes an empty walk that ends at once with EFI_SUCCESS.
VOID EFIAPI SignatureListWalkInit(OUT SIGNATURE_LIST_WALK *Walk, IN CONST VOID *Data,
                                  IN UINTN Size) {
  Walk->Data = (CONST UINT8 *)Data;
  Walk->Size = Data != NULL ? Size : 0;
  Walk->Offset = 0;
  Walk->Status = EFI_SUCCESS;
}

// FALSE means either the end of the data or a malformed list, so callers must look at Walk->Status
// after the loop. An error sticks: later calls return FALSE without reading further.
BOOLEAN EFIAPI SignatureListWalkNext(IN OUT SIGNATURE_LIST_WALK *Walk,
                                     OUT SIGNATURE_LIST_VIEW *View) {
  if (EFI_ERROR(Walk->Status) || Walk->Offset >= Walk->Size) {
    return FALSE;
  }

  // Offset is below Size here, so the subtraction cannot wrap.
  CONST UINTN Remaining = Walk->Size - Walk->Offset;
  CONST UINT8 *List = Walk->Data + Walk->Offset;
  if (Remaining < SIGNATURE_LIST_HEADER_SIZE) {
    Walk->Status = EFI_VOLUME_CORRUPTED;
    return FALSE;
  }
  CONST UINT32 ListSize = ReadUint32At(List + OFFSET_OF(EFI_SIGNATURE_LIST, SignatureListSize));
  CONST UINT32 HeaderSize =
      ReadUint32At(List + OFFSET_OF(EFI_SIGNATURE_LIST, SignatureHeaderSize));
  CONST UINT32 SignatureSize = ReadUint32At(List + OFFSET_OF(EFI_SIGNATURE_LIST, SignatureSize));

  // Every size is checked before it is used as a length, so no sum below
  // can wrap.
  if (ListSize < SIGNATURE_LIST_HEADER_SIZE || ListSize > Remaining ||
      HeaderSize > ListSize - SIGNATURE_LIST_HEADER_SIZE || SignatureSize < SIGNATURE_OWNER_SIZE) {
    Walk->Status = EFI_VOLUME_CORRUPTED;
    return FALSE;
  }
  // SignatureSize is at least the owner size by now, so the division has no zero divisor. With a
  // Room of 1040, a SignatureSize of 520 gives two signatures, while 500 leaves 40 bytes over and
  // marks the data as corrupted.
  CONST UINTN Room = (UINTN)ListSize - SIGNATURE_LIST_HEADER_SIZE - HeaderSize;
  if (Room == 0 || Room % SignatureSize != 0) {
    Walk->Status = EFI_VOLUME_CORRUPTED;
    return FALSE;
  }

  CopyMem(&View->SignatureType, List + OFFSET_OF(EFI_SIGNATURE_LIST, SignatureType),
          sizeof(EFI_GUID));
  View->SignatureListSize = ListSize;
  View->SignatureHeaderSize = HeaderSize;
  View->SignatureSize = SignatureSize;
  View->SignatureCount = Room / SignatureSize;
  View->Offset = Walk->Offset;
  View->Signatures = List + SIGNATURE_LIST_HEADER_SIZE + HeaderSize;
  // ListSize is at least one header and at most Remaining, so the walk moves forward on each
  // success and Offset cannot pass Size.
  Walk->Offset += ListSize;
  return TRUE;
}

// Expects a view filled by SignatureListWalkNext, whose checks keep the computed addresses inside
// the list. Data points into the walked buffer and must not be freed, whereas Owner is a copy.
// DataSize is 0 when a signature consists of its owner GUID alone.
BOOLEAN EFIAPI SignatureListGetSignature(IN CONST SIGNATURE_LIST_VIEW *View, IN UINTN Index,
                                         OUT EFI_GUID *Owner OPTIONAL, OUT CONST UINT8 **Data,
                                         OUT UINTN *DataSize) {
  if (View == NULL || Data == NULL || DataSize == NULL || Index >= View->SignatureCount) {
    return FALSE;
  }
  CONST UINT8 *Signature = View->Signatures + Index * View->SignatureSize;
  if (Owner != NULL) {
    CopyMem(Owner, Signature, sizeof(EFI_GUID));
  }
  *Data = Signature + SIGNATURE_OWNER_SIZE;
  *DataSize = View->SignatureSize - SIGNATURE_OWNER_SIZE;
  return TRUE;
}

// Writes one list that holds a single X.509 signature and no signature header. Nothing is written
// unless the arguments and the buffer size pass the checks.
EFI_STATUS EFIAPI WriteCertEntryList(OUT VOID *Buffer, IN UINTN BufferSize,
                                     IN CONST EFI_GUID *Owner OPTIONAL, IN CONST VOID *Data,
                                     IN UINTN DataSize) {
  if (Buffer == NULL || Data == NULL || DataSize == 0 || DataSize > CERT_ENTRY_MAX_DATA_SIZE) {
    return EFI_INVALID_PARAMETER;
  }
  CONST UINTN ListSize = CERT_ENTRY_LIST_SIZE(DataSize);
  if (BufferSize < ListSize) {
    return EFI_BUFFER_TOO_SMALL;
  }

  UINT8 *List = (UINT8 *)Buffer;
  CopyMem(List + OFFSET_OF(EFI_SIGNATURE_LIST, SignatureType), &gEfiCertX509Guid,
          sizeof(EFI_GUID));
  WriteUint32At(List + OFFSET_OF(EFI_SIGNATURE_LIST, SignatureListSize), (UINT32)ListSize);
  WriteUint32At(List + OFFSET_OF(EFI_SIGNATURE_LIST, SignatureHeaderSize), 0);
  WriteUint32At(List + OFFSET_OF(EFI_SIGNATURE_LIST, SignatureSize),
                (UINT32)(SIGNATURE_OWNER_SIZE + DataSize));
  UINT8 *Signature = List + SIGNATURE_LIST_HEADER_SIZE;
  if (Owner != NULL) {
    CopyMem(Signature, Owner, sizeof(EFI_GUID));
  } else {
    // The buffer may hold old bytes, as pool from BuildCertEntryList does, so a missing owner is
    // written out as a zero GUID.
    ZeroMem(Signature, sizeof(EFI_GUID));
  }
  CopyMem(Signature + SIGNATURE_OWNER_SIZE, Data, DataSize);
  return EFI_SUCCESS;
}

// Allocates exactly the list size and lets WriteCertEntryList fill it. The caller frees List with
// FreePool; on failure neither output is touched.
EFI_STATUS EFIAPI BuildCertEntryList(IN CONST EFI_GUID *Owner OPTIONAL, IN CONST VOID *Data,
                                     IN UINTN DataSize, OUT VOID **List, OUT UINTN *ListSize) {
  // DataSize is checked before the size computation below uses it, although WriteCertEntryList
  // checks it again.
  if (List == NULL || ListSize == NULL || Data == NULL || DataSize == 0 ||
      DataSize > CERT_ENTRY_MAX_DATA_SIZE) {
    return EFI_INVALID_PARAMETER;
  }
  CONST UINTN Size = CERT_ENTRY_LIST_SIZE(DataSize);
  VOID *Buffer = AllocatePool(Size);
  if (Buffer == NULL) {
    return EFI_OUT_OF_RESOURCES;
  }
  EFI_STATUS Status = WriteCertEntryList(Buffer, Size, Owner, Data, DataSize);
  if (EFI_ERROR(Status)) {
    FreePool(Buffer);
    return Status;
  }
  *List = Buffer;
  *ListSize = Size;
  return EFI_SUCCESS;
}
