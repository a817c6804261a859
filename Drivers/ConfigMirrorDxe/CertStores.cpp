// The operations on the certificate stores: delete, reset to the defaults
// (db from the flash image, the others empty), add one certificate or
// revocation list after its checks, and the listing for the result.

#include <Uefi.h>

#include <Library/BaseLib.h>
#include <Library/BaseMemoryLib.h>
#include <Library/CertStoreLib.h>
#include <Library/DebugLib.h>
#include <Library/IoLib.h>
#include <Library/MemoryAllocationLib.h>
#include <Library/PlatformSupport/MemOps.h>
#include <Library/PlatformSupport/OperationLog.h>
#include <Library/UefiRuntimeServicesTableLib.h>

#include <openssl/x509.h>

#include <FlashLayout.h>

#include "CertSync.h"

// Edits the certificate stores, which are UEFI variables made of signature lists, and reads them
// back as PEM. An added text is parsed, checked against the store and its own fields, turned into
// DER for db and dbx or into PEM with its NUL for the TLS stores, and written behind the old
// value. Both resets start with the same deletion as a plain delete; the db reset then copies
// certificates from flash into the Buffer fields of this table and writes those db does not hold
// yet. Delete, reset and add record their final status in the log.
DEFAULT_DB_CERT gDefaultDbCertTable[DEFAULT_DB_CERT_COUNT] = {
    {1, 0x5D0000, 1017, NULL},
    {1, 0x5D0800, 1556, NULL},
    {1, 0x5D1000, 1398, NULL},
};

namespace {

// Records a check's outcome; every certificate record is flagged as an
// error, whatever it says.
VOID RecordCheck(IN CONST CHAR8 *Message) {
  VoEfiLogRecord(OPERATION_LOG_TYPE_SETTING, TRUE, Message);
}

// Decides the parser and PEM kind for a store: a revocation list for this one name, a certificate
// for every other.
BOOLEAN IsCrlStore(IN CONST CHAR16 *Store) { return StrCmp(Store, CERT_STORE_TLS_CA_CRL) == 0; }

// Picks the stored format in CheckCertificate: DER for these two stores, PEM for the remaining
// certificate store.
BOOLEAN IsSecureBootStore(IN CONST CHAR16 *Store) {
  return StrCmp(Store, CERT_STORE_DB) == 0 || StrCmp(Store, CERT_STORE_DBX) == 0;
}

// The canonical PEM of a stored entry or a request text, in the store's
// kind (revocation list or certificate); NULL when it does not convert.
CHAR8 *CanonicalPem(IN CONST UINT8 *Data, IN UINTN Length, IN BOOLEAN Crl) {
  // db and dbx entries are DER while TLS entries and request texts are PEM, so comparing raw bytes
  // would miss duplicates. Running both sides through the same conversion makes them comparable.
  // The caller releases the returned text with FreePool.
  CHAR8 *Pem = NULL;
  EFI_STATUS Status = Crl ? X509CrlToPem(Data, Length, &Pem) : X509ToPem(Data, Length, &Pem);
  return EFI_ERROR(Status) ? NULL : Pem;
}

// TRUE when the db data holds the certificate as a signature of an X.509
// list of its size.
BOOLEAN DbHoldsCertificate(IN CONST VOID *Db, IN UINTN DbSize, IN CONST UINT8 *Cert,
                           IN UINTN Size) {
  SIGNATURE_LIST_WALK Walk;
  SIGNATURE_LIST_VIEW View;
  SignatureListWalkInit(&Walk, Db, DbSize);
  while (SignatureListWalkNext(&Walk, &View)) {
    // All signatures of one list share a size, so a mismatch rules out the whole list. For a
    // certificate of 1017 bytes only lists with a SignatureSize of 1033 qualify, the extra 16
    // bytes being the owner GUID. The filter also ensures that CompareMem below reads exactly the
    // bytes an entry has.
    if (!CompareGuid(&View.SignatureType, &gEfiCertX509Guid) ||
        View.SignatureSize != Size + SIGNATURE_OWNER_SIZE) {
      continue;
    }
    for (UINTN Index = 0; Index < View.SignatureCount; Index++) {
      CONST UINT8 *Data;
      UINTN DataSize;
      if (SignatureListGetSignature(&View, Index, NULL, &Data, &DataSize) &&
          CompareMem(Data, Cert, Size) == 0) {
        return TRUE;
      }
    }
  }
  return FALSE;
}

// Appends one entry-format list of Data to Store, creating the variable
// with Attributes when it is absent.
EFI_STATUS AppendEntry(IN CONST CHAR16 *Store, IN EFI_GUID *Guid, IN UINT32 Attributes,
                       IN CONST VOID *Data, IN UINTN DataSize) {
  VOID *List = NULL;
  UINTN ListSize = 0;
  EFI_STATUS Status = BuildCertEntryList(NULL, Data, DataSize, &List, &ListSize);
  if (EFI_ERROR(Status)) {
    // Out of memory stays recognisable to the caller; any other failure to build the list is
    // reported as a device error.
    return Status == EFI_OUT_OF_RESOURCES ? Status : EFI_DEVICE_ERROR;
  }

  UINTN OldSize = 0;
  UINT32 OldAttributes = 0;
  // The call with size 0 and no buffer only asks for the size: EFI_BUFFER_TOO_SMALL means the
  // variable exists, EFI_NOT_FOUND that it must be created. Any other status falls through both
  // branches and is returned with nothing written.
  Status = gRT->GetVariable((CHAR16 *)Store, Guid, &OldAttributes, &OldSize, NULL);
  if (Status == EFI_BUFFER_TOO_SMALL) {
    UINTN Total = OldSize + ListSize;
    // The sum is smaller than OldSize only if the addition wrapped around; that case is treated
    // like a failed allocation.
    UINT8 *Value = (Total >= OldSize) ? (UINT8 *)AllocatePool(Total) : NULL;
    if (Value == NULL) {
      Status = EFI_OUT_OF_RESOURCES;
    } else {
      // This read sets OldSize again, and the copy below uses the new value, so the list lands
      // directly behind the data actually returned.
      Status = gRT->GetVariable((CHAR16 *)Store, Guid, &OldAttributes, &OldSize, Value);
      if (!EFI_ERROR(Status)) {
        Status = MemCpyS(Value + OldSize, Total - OldSize, List, ListSize);
      }
      if (!EFI_ERROR(Status)) {
        // The whole value is written back, old lists first, with the attributes the variable
        // already has. UEFI refuses a write whose attributes differ from those of an existing
        // variable, so the Attributes parameter matters only for creation.
        Status = gRT->SetVariable((CHAR16 *)Store, Guid, OldAttributes, OldSize + ListSize, Value);
      }
      FreePool(Value);
    }
  } else if (Status == EFI_NOT_FOUND) {
    Status = gRT->SetVariable((CHAR16 *)Store, Guid, Attributes, ListSize, List);
  }
  FreePool(List);
  return Status;
}

// The checks of a certificate for db, dbx or TlsCaCertificate, in order;
// on success the bytes to store (DER, or PEM with its NUL) in *Data.
EFI_STATUS CheckCertificate(IN CONST CHAR8 *Text, IN CONST CHAR16 *Store, OUT UINT8 **Data,
                            OUT UINTN *DataSize) {
  X509 *Cert = NULL;
  if (PemToX509(Text, AsciiStrLen(Text), &Cert) != CERT_PARSE_OK) {
    DEBUG((DEBUG_ERROR, "Construct %s cert failed!\n", Store));
    RecordCheck("ERROR : Construct cert failed!");
    return EFI_INVALID_PARAMETER;
  }

  // The pessimistic start value is what each break below returns. Only the conversion at the end
  // replaces it, so a new check that should reject needs just a log record and a break.
  EFI_STATUS Status = EFI_INVALID_PARAMETER;
  INT64 Now = 0;
  do {
    if (IsCertInDatabase(Text, Store)) {
      RecordCheck("ERROR : Cert is in the data base!");
      break;
    }
    if (CertVersion(Cert) < 3) {
      RecordCheck("ERROR : This cert version lower than 3!");
      break;
    }
    // A clock that cannot be read fails the check: the certificate is not
    // known to be valid yet.
    if (EFI_ERROR(CertCurrentEpochSeconds(&Now)) || !CertStartsBy(Cert, Now)) {
      RecordCheck("ERROR : Certificate is too new and will not expire!");
      break;
    }
    // Relies on Now, which the check before it has filled in; the two must keep this order.
    if (!CertEndsAfter(Cert, Now)) {
      RecordCheck("ERROR : Certificate is too old and will not expire!");
      break;
    }
    // This and the key size check only warn: neither breaks out nor touches Status, so the
    // certificate is still stored.
    if (!CertSignatureAlgorithmSupported(Cert)) {
      RecordCheck("WARNNING : This cert uses an unsupported algorithm!");
    }
    // The limit is in bytes, as the message shows: 256 * 8 = 2048 bits. A size of exactly 256
    // gives no warning.
    if (CertPublicKeySize(Cert) < 256) {
      RecordCheck("WARNNING : This cert pubkey less than 2048!");
    }
    if (IsSecureBootStore(Store)) {
      Status = X509ObjectToDer(Cert, Data, DataSize);
    } else {
      // The canonical PEM of the parsed certificate, not the request text:
      // one certificate, whole, with its NUL.
      UINTN Length = 0;
      // Length does not count the terminating NUL, so DataSize is one more and the NUL is stored
      // with the text.
      Status = X509ObjectToPem(Cert, (CHAR8 **)Data, &Length);
      *DataSize = Length + 1;
    }
    if (EFI_ERROR(Status) && Status != EFI_OUT_OF_RESOURCES) {
      Status = EFI_DEVICE_ERROR;
    }
  } while (FALSE);
  // Every path after a successful parse leaves through here, so the parsed object is released
  // exactly once; the bytes in *Data are a separate buffer owned by the caller.
  X509_free(Cert);
  return Status;
}

// The checks of a revocation list for TlsCaCertificateCrl.
EFI_STATUS CheckCrl(IN CONST CHAR8 *Text, IN CONST CHAR16 *Store, OUT UINT8 **Data,
                    OUT UINTN *DataSize) {
  X509_CRL *Crl = NULL;
  if (PemToX509Crl(Text, AsciiStrLen(Text), &Crl) != CERT_PARSE_OK) {
    DEBUG((DEBUG_ERROR, "Construct %s crl failed!\n", Store));
    RecordCheck("ERROR : Construct crl failed!");
    return EFI_INVALID_PARAMETER;
  }

  // Works like CheckCertificate, with the rejecting value set first, but no dates are compared, so
  // the clock is not needed. The algorithm check only warns.
  EFI_STATUS Status = EFI_INVALID_PARAMETER;
  do {
    if (IsCertInDatabase(Text, Store)) {
      RecordCheck("ERROR : Crl is in the data base!");
      break;
    }
    if (CrlVersion(Crl) < 2) {
      RecordCheck("ERROR : This crl version lower than 2!");
      break;
    }
    if (!CrlSignatureAlgorithmSupported(Crl)) {
      RecordCheck("WARNNING : This crl uses an unsupported algorithm!");
    }
    UINTN Length = 0;
    // The list is always stored as PEM, since the one store that takes revocation lists is a TLS
    // store.
    Status = X509CrlObjectToPem(Crl, (CHAR8 **)Data, &Length);
    *DataSize = Length + 1;
    if (EFI_ERROR(Status) && Status != EFI_OUT_OF_RESOURCES) {
      Status = EFI_DEVICE_ERROR;
    }
  } while (FALSE);
  X509_CRL_free(Crl);
  return Status;
}

}  // namespace

EFI_STATUS EFIAPI DeleteCertDatabase(IN CONST CHAR16 *Store) {
  EFI_GUID *Guid;
  EFI_STATUS Status = GetCertDatabaseGuid(Store, &Guid, NULL);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  UINTN Size = 0;
  UINT32 Attributes = 0;
  Status = gRT->GetVariable((CHAR16 *)Store, Guid, &Attributes, &Size, NULL);
  if (Status != EFI_BUFFER_TOO_SMALL) {
    // Success for a buffer of size 0 means there is no data to delete, so it is reported as
    // EFI_NOT_FOUND like an absent variable.
    return EFI_ERROR(Status) ? Status : EFI_NOT_FOUND;
  }
  VOID *Data = AllocateZeroPool(Size);
  if (Data == NULL) {
    return EFI_OUT_OF_RESOURCES;
  }
  // The content is read only to get Attributes from a successful call; the data itself is thrown
  // away.
  Status = gRT->GetVariable((CHAR16 *)Store, Guid, &Attributes, &Size, Data);
  if (!EFI_ERROR(Status)) {
    // Setting a variable with size 0 deletes it. The attributes just read are passed along so that
    // they match the stored ones.
    Status = gRT->SetVariable((CHAR16 *)Store, Guid, Attributes, 0, NULL);
  }
  FreePool(Data);
  return Status;
}

// An absent store gives EFI_NOT_FOUND, which is both logged and returned unchanged.
EFI_STATUS EFIAPI CertDeleteAllKeys(IN CONST CHAR16 *Store) {
  EFI_STATUS Status = DeleteCertDatabase(Store);
  RecordLog(Status, Store, "Delete");
  return Status;
}

// For stores without built-in defaults the reset is the deletion alone; it differs from
// CertDeleteAllKeys only in the operation name it logs.
EFI_STATUS EFIAPI CertResetAllKeysToDefault(IN CONST CHAR16 *Store) {
  EFI_STATUS Status = DeleteCertDatabase(Store);
  RecordLog(Status, Store, "Reset");
  return Status;
}

EFI_STATUS EFIAPI ResetDbToDefault(VOID) {
  EFI_STATUS DeleteStatus = DeleteCertDatabase(CERT_STORE_DB);

  // What db still holds when the deletion failed; unreadable counts as
  // empty.
  VOID *Old = NULL;
  UINTN OldSize = 0;
  // After a successful deletion this finds nothing, and every valid default is added. After a
  // failed one the surviving data is kept in front, and only the missing defaults are added.
  if (EFI_ERROR(ReadCertStore(CERT_STORE_DB, &Old, &OldSize, NULL))) {
    Old = NULL;
    OldSize = 0;
  }

  UINTN Total = 0;
  for (UINTN Row = 0; Row < DEFAULT_DB_CERT_COUNT; Row++) {
    DEFAULT_DB_CERT *Default = &gDefaultDbCertTable[Row];
    // Buffer doubles as the mark for rows to write. It is cleared first because the table is
    // global and each skipped row must read as NULL in the loops below.
    Default->Buffer = NULL;
    if (!Default->Present || Default->Size == 0) {
      continue;
    }
    UINT8 *Copy = (UINT8 *)AllocatePool(Default->Size);
    if (Copy == NULL) {
      continue;
    }
    for (UINTN Index = 0; Index < Default->Size; Index++) {
      // Flash is read through its memory-mapped window one byte at a time; row 0 covers offsets
      // 0x5D0000 to 0x5D03F8, that is 1017 bytes.
      Copy[Index] = MmioRead8((UINTN)(FLASH_WINDOW_BASE + Default->FlashOffset + Index));
    }
    // Erased or damaged flash is no certificate.
    if (!IsOneDerCertificate(Copy, Default->Size)) {
      DEBUG((DEBUG_ERROR, "[%a] [%d] Default cert %d at flash 0x%x is no DER certificate, skipped\n",
             __func__, __LINE__, (INT32)Row, Default->FlashOffset));
      FreePool(Copy);
      continue;
    }
    if (Old != NULL && DbHoldsCertificate(Old, OldSize, Copy, Default->Size)) {
      FreePool(Copy);
      continue;
    }
    Default->Buffer = Copy;
    // Adds up the full list size, headers included, so that one allocation holds all the new
    // entries behind the old data.
    Total += CERT_ENTRY_LIST_SIZE(Default->Size);
  }

  EFI_STATUS WriteStatus = EFI_SUCCESS;
  // With no row marked, db is not written and WriteStatus stays EFI_SUCCESS.
  if (Total != 0) {
    UINT8 *Value = (UINT8 *)AllocatePool(OldSize + Total);
    if (Value == NULL) {
      WriteStatus = EFI_OUT_OF_RESOURCES;
    } else {
      if (OldSize != 0) {
        CopyMem(Value, Old, OldSize);
      }
      UINTN Written = 0;
      for (UINTN Row = 0; Row < DEFAULT_DB_CERT_COUNT; Row++) {
        DEFAULT_DB_CERT *Default = &gDefaultDbCertTable[Row];
        if (Default->Buffer == NULL) {
          continue;
        }
        // Each list starts where the last successful one ended. Written advances only on success,
        // so a row that fails leaves no gap and the next one takes its place.
        if (!EFI_ERROR(WriteCertEntryList(Value + OldSize + Written, Total - Written, NULL,
                                          Default->Buffer, Default->Size))) {
          DEBUG((DEBUG_ERROR, "[%a] [%d] Add Cer Index %d\n", "GetAddCerData", __LINE__, (INT32)Row));
          Written += CERT_ENTRY_LIST_SIZE(Default->Size);
        }
      }
      DEBUG((DEBUG_INFO, "[%a] [%d] DataSize %x\n", __func__, __LINE__, (UINT32)Written));
      if (Written != 0) {
        // The size is OldSize + Written, not the allocated size, so space reserved for a failed
        // row never reaches the variable.
        WriteStatus = gRT->SetVariable((CHAR16 *)CERT_STORE_DB, &gEfiImageSecurityDatabaseGuid,
                                       CERT_STORE_SECURE_BOOT_ATTRIBUTES, OldSize + Written, Value);
        if (EFI_ERROR(WriteStatus)) {
          DEBUG((DEBUG_ERROR, "[%a] [%d] Status %r\n", "SetDbVariable", __LINE__, WriteStatus));
        }
      }
      FreePool(Value);
    }
  }

  // Releases the copies and clears the marks, leaving no dangling pointers in the global table for
  // the next reset.
  for (UINTN Row = 0; Row < DEFAULT_DB_CERT_COUNT; Row++) {
    if (gDefaultDbCertTable[Row].Buffer != NULL) {
      FreePool(gDefaultDbCertTable[Row].Buffer);
      gDefaultDbCertTable[Row].Buffer = NULL;
    }
  }
  if (Old != NULL) {
    FreePool(Old);
  }

  // The reset failed when db could not be deleted (an absent db is fine)
  // or the defaults could not be written.
  EFI_STATUS Status =
      (EFI_ERROR(DeleteStatus) && DeleteStatus != EFI_NOT_FOUND) ? DeleteStatus : WriteStatus;
  RecordLog(Status, CERT_STORE_DB, "Reset");
  return Status;
}

EFI_STATUS EFIAPI AddCertToDatabase(IN CONST CHAR8 *CertificateString, IN CONST CHAR16 *Store) {
  EFI_GUID *Guid = NULL;
  UINT32 Attributes = CERT_STORE_TLS_ATTRIBUTES;
  EFI_STATUS Status = GetCertDatabaseGuid(Store, &Guid, &Attributes);
  // The store is looked up before the text is tested, so an unknown store keeps the status of the
  // lookup. Both failures still reach the log record at the end.
  if (!EFI_ERROR(Status) && CertificateString == NULL) {
    Status = EFI_INVALID_PARAMETER;
  }
  if (!EFI_ERROR(Status)) {
    UINT8 *Data = NULL;
    UINTN DataSize = 0;
    Status = IsCrlStore(Store) ? CheckCrl(CertificateString, Store, &Data, &DataSize)
                               : CheckCertificate(CertificateString, Store, &Data, &DataSize);
    if (!EFI_ERROR(Status)) {
      Status = AppendEntry(Store, Guid, Attributes, Data, DataSize);
    }
    // Data is tested rather than Status, so the buffer is released whether or not the append
    // succeeded.
    if (Data != NULL) {
      FreePool(Data);
    }
  }
  RecordLog(Status, Store, "Add");
  return Status;
}

// Returns one entry per signature list, at most CERT_MAX_ENTRIES; the three arrays need room for
// that many. The caller frees the copies in Data, also on an error, because Count covers those
// made before it. An absent store is an empty listing, not an error.
EFI_STATUS EFIAPI ReadSignatureListVariable(IN CONST CHAR16 *Store, OUT VOID **Data,
                                            OUT UINTN *Sizes, OUT EFI_GUID *Owners,
                                            OUT UINTN *Count) {
  *Count = 0;
  VOID *Value = NULL;
  UINTN ValueSize = 0;
  EFI_STATUS Status = ReadCertStore(Store, &Value, &ValueSize, NULL);
  if (EFI_ERROR(Status)) {
    return Status == EFI_NOT_FOUND ? EFI_SUCCESS : Status;
  }

  SIGNATURE_LIST_WALK Walk;
  SIGNATURE_LIST_VIEW View;
  SignatureListWalkInit(&Walk, Value, ValueSize);
  while (*Count < CERT_MAX_ENTRIES && SignatureListWalkNext(&Walk, &View)) {
    CONST UINT8 *Signature;
    UINTN SignatureSize;
    // Only the first signature of a list is reported, which fits AppendEntry and ResetDbToDefault,
    // as they write a list of its own for each certificate.
    SignatureListGetSignature(&View, 0, &Owners[*Count], &Signature, &SignatureSize);
    VOID *Copy = NULL;
    if (SignatureSize != 0) {
      Copy = AllocatePool(SignatureSize);
      if (Copy == NULL || EFI_ERROR(MemCpyS(Copy, SignatureSize, Signature, SignatureSize))) {
        if (Copy != NULL) {
          FreePool(Copy);
        }
        Status = EFI_OUT_OF_RESOURCES;
        break;
      }
    }
    Data[*Count] = Copy;
    Sizes[*Count] = SignatureSize;
    (*Count)++;
  }
  // Damage is only traced: Status is not changed, and the entries found before the damaged place
  // are still returned.
  if (EFI_ERROR(Walk.Status)) {
    DEBUG((DEBUG_ERROR, "[%a][%d]%s holds a damaged signature list at 0x%x\n", __func__, __LINE__,
           Store, (UINT32)Walk.Offset));
  }
  FreePool(Value);
  return Status;
}

// FALSE also covers a text that does not convert and a store that cannot be read, so it means "no
// duplicate found" rather than "known to be absent".
BOOLEAN EFIAPI IsCertInDatabase(IN CONST CHAR8 *Text, IN CONST CHAR16 *Store) {
  CONST BOOLEAN Crl = IsCrlStore(Store);
  CHAR8 *Candidate = CanonicalPem((CONST UINT8 *)Text, AsciiStrLen(Text), Crl);
  if (Candidate == NULL) {
    return FALSE;
  }
  VOID *Value = NULL;
  UINTN ValueSize = 0;
  BOOLEAN Found = FALSE;
  if (!EFI_ERROR(ReadCertStore(Store, &Value, &ValueSize, NULL))) {
    // Every signature of every list: a duplicate behind the listed entries
    // is a duplicate all the same.
    SIGNATURE_LIST_WALK Walk;
    SIGNATURE_LIST_VIEW View;
    SignatureListWalkInit(&Walk, Value, ValueSize);
    while (!Found && SignatureListWalkNext(&Walk, &View)) {
      for (UINTN Index = 0; !Found && Index < View.SignatureCount; Index++) {
        CONST UINT8 *Data;
        UINTN DataSize;
        if (!SignatureListGetSignature(&View, Index, NULL, &Data, &DataSize) || DataSize == 0) {
          continue;
        }
        CHAR8 *Stored = CanonicalPem(Data, DataSize, Crl);
        if (Stored != NULL) {
          Found = AsciiStrCmp(Stored, Candidate) == 0;
          FreePool(Stored);
        }
      }
    }
    FreePool(Value);
  }
  FreePool(Candidate);
  return Found;
}

VOID EFIAPI CertOwnerToText(IN CONST EFI_GUID *Owner, OUT CHAR8 *Buffer, IN UINTN BufferSize) {
  static constexpr CHAR8 Digits[] = "0123456789abcdef";
  UINT8 Bytes[16];
  // Data1, Data2 and Data3 are written as numbers, Data4 byte by byte.
  for (UINTN Index = 0; Index < 4; Index++) {
    // Takes the highest byte first, by shifts of 24, 16, 8 and 0: 0x12345678 becomes 12 34 56 78,
    // whatever the byte order in memory.
    Bytes[Index] = (UINT8)(Owner->Data1 >> (8 * (3 - Index)));
  }
  Bytes[4] = (UINT8)(Owner->Data2 >> 8);
  Bytes[5] = (UINT8)Owner->Data2;
  Bytes[6] = (UINT8)(Owner->Data3 >> 8);
  Bytes[7] = (UINT8)Owner->Data3;
  CopyMem(&Bytes[8], Owner->Data4, 8);

  // The text needs 32 digits, 4 dashes and a NUL. A smaller buffer is left untouched rather than
  // filled with a cut-off text.
  if (Buffer == NULL || BufferSize < GUID_STRING_LENGTH + 1) {
    return;
  }
  UINTN At = 0;
  for (UINTN Index = 0; Index < 16; Index++) {
    // Dashes before bytes 4, 6, 8 and 10 give the usual grouping of 8-4-4-4-12 digits.
    if (Index == 4 || Index == 6 || Index == 8 || Index == 10) {
      Buffer[At++] = '-';
    }
    Buffer[At++] = Digits[Bytes[Index] >> 4];
    Buffer[At++] = Digits[Bytes[Index] & 0xF];
  }
  Buffer[At] = '\0';
}

// Fills Entries from the front and leaves those behind Count alone, so the caller must pass them
// zeroed. The caller also owns each CertificateString. On an error, the entries read so far are
// still filled in.
EFI_STATUS EFIAPI ListCertDatabase(IN CONST CHAR16 *Store, OUT CERT_LIST_ENTRY *Entries) {
  VOID *Data[CERT_MAX_ENTRIES] = {};
  UINTN Sizes[CERT_MAX_ENTRIES] = {};
  EFI_GUID Owners[CERT_MAX_ENTRIES];
  UINTN Count = 0;
  EFI_STATUS Status = ReadSignatureListVariable(Store, Data, Sizes, Owners, &Count);
  CONST BOOLEAN Crl = IsCrlStore(Store);
  for (UINTN Index = 0; Index < Count; Index++) {
    // An entry that does not convert keeps its place with a NULL string and is still marked valid,
    // so its owner is listed all the same.
    Entries[Index].CertificateString =
        Data[Index] != NULL ? CanonicalPem((CONST UINT8 *)Data[Index], Sizes[Index], Crl) : NULL;
    CertOwnerToText(&Owners[Index], Entries[Index].UefiSignatureOwner,
                    sizeof(Entries[Index].UefiSignatureOwner));
    Entries[Index].Valid = 1;
    if (Data[Index] != NULL) {
      FreePool(Data[Index]);
    }
  }
  return Status;
}
