// Certificates and revocation lists through OpenSSL: parsing PEM and DER,
// canonical PEM and DER encodings, and the fields the stores check.

#include <Uefi.h>

#include <Library/BaseLib.h>
#include <Library/BaseMemoryLib.h>
#include <Library/CertStoreLib.h>
#include <Library/MemoryAllocationLib.h>

#include <openssl/asn1.h>
#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/objects.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

namespace {

// OpenSSL takes buffer lengths as int.
constexpr UINTN mMaxOpenSslLength = 0x7FFFFFFF;

// Certificates are never encrypted; a PEM block that asks for a password
// gets none instead of a prompt on a console.
int NoPassword(char *, int, int, void *) { return -1; }

// Owns a BIO for one scope.
class BIO_GUARD {
 public:
  // Accepts NULL, so the result of a failed BIO creation can go straight in; callers test Get()
  // before use.
  explicit BIO_GUARD(BIO *Bio) : mBio(Bio) {}
  ~BIO_GUARD() {
    if (mBio != NULL) {
      BIO_free(mBio);
    }
  }
  // A copy would free the same BIO a second time.
  BIO_GUARD(const BIO_GUARD &) = delete;
  BIO_GUARD &operator=(const BIO_GUARD &) = delete;
  BIO *Get() const { return mBio; }

 private:
  BIO *mBio;
};

// A read-only memory BIO over the text up to its first NUL within Length.
BIO *PemBio(IN CONST CHAR8 *Pem, IN UINTN Length) {
  if (Pem == NULL) {
    return NULL;
  }
  // The text needs no terminator within Length, as the scan stops there. The limit check must come
  // before the cast to int, where a larger length would change its value.
  UINTN TextLength = AsciiStrnLenS(Pem, Length);
  if (TextLength > mMaxOpenSslLength) {
    return NULL;
  }
  // The BIO refers to the caller's text without copying it, so Pem must outlive the BIO.
  return BIO_new_mem_buf(Pem, (int)TextLength);
}

// Copies what a memory BIO holds into pool, NUL-terminated.
EFI_STATUS BioToPool(IN BIO *Bio, OUT CHAR8 **Text, OUT UINTN *Length OPTIONAL) {
  char *Bytes = NULL;
  // Bytes points into memory owned by the BIO, so the text has to be copied before the caller's
  // BIO_GUARD goes out of scope.
  long Size = BIO_get_mem_data(Bio, &Bytes);
  if (Size <= 0 || Bytes == NULL) {
    return EFI_DEVICE_ERROR;
  }
  // The extra byte holds the NUL, which the reported Length leaves out.
  CHAR8 *Copy = (CHAR8 *)AllocatePool((UINTN)Size + 1);
  if (Copy == NULL) {
    return EFI_OUT_OF_RESOURCES;
  }
  CopyMem(Copy, Bytes, (UINTN)Size);
  Copy[Size] = '\0';
  *Text = Copy;
  if (Length != NULL) {
    *Length = (UINTN)Size;
  }
  return EFI_SUCCESS;
}

// Accepts RSA PKCS #1 v1.5 signatures with a SHA-2 digest. SHA-1, RSA-PSS and ECDSA fall through
// to FALSE, as does an algorithm OpenSSL does not know.
BOOLEAN IsSupportedSignatureNid(IN int Nid) {
  static constexpr int Supported[] = {
      NID_sha224WithRSAEncryption, NID_sha256WithRSAEncryption,
      NID_sha384WithRSAEncryption, NID_sha512WithRSAEncryption,
      NID_sha512_224WithRSAEncryption, NID_sha512_256WithRSAEncryption,
  };
  for (int Entry : Supported) {
    if (Nid == Entry) {
      return TRUE;
    }
  }
  return FALSE;
}

EFI_STATUS Asn1TimeToEfiTime(IN CONST ASN1_TIME *Time, OUT EFI_TIME *Out) {
  struct tm Parts;
  // NULL has to be caught first, because ASN1_TIME_to_tm takes it as a request for the current
  // time and would succeed.
  if (Time == NULL || ASN1_TIME_to_tm(Time, &Parts) != 1) {
    ERR_clear_error();
    return EFI_INVALID_PARAMETER;
  }
  ZeroMem(Out, sizeof(*Out));
  // tm_year counts from 1900 and tm_mon from 0, so 125 and 0 become January 2025.
  Out->Year = (UINT16)(Parts.tm_year + 1900);
  Out->Month = (UINT8)(Parts.tm_mon + 1);
  Out->Day = (UINT8)Parts.tm_mday;
  Out->Hour = (UINT8)Parts.tm_hour;
  Out->Minute = (UINT8)Parts.tm_min;
  Out->Second = (UINT8)Parts.tm_sec;
  // ASN1_TIME_to_tm yields GMT, so the offset is zero rather than unspecified.
  Out->TimeZone = 0;
  return EFI_SUCCESS;
}

}  // namespace

// CERT_PARSE_NO_BUFFER covers NULL arguments and a BIO that could not be made; CERT_PARSE_INVALID
// means the text held no readable certificate. On success the caller owns Cert and frees it with
// X509_free; otherwise Cert is left alone.
UINT8 EFIAPI PemToX509(IN CONST CHAR8 *Pem, IN UINTN Length, OUT X509 **Cert) {
  BIO_GUARD Bio(PemBio(Pem, Length));
  if (Bio.Get() == NULL || Cert == NULL) {
    return CERT_PARSE_NO_BUFFER;
  }
  X509 *Parsed = PEM_read_bio_X509(Bio.Get(), NULL, NoPassword, NULL);
  if (Parsed == NULL) {
    // A failed parse leaves entries in OpenSSL's error queue, where a later, unrelated call could
    // mistake them for its own.
    ERR_clear_error();
    return CERT_PARSE_INVALID;
  }
  *Cert = Parsed;
  return CERT_PARSE_OK;
}

UINT8 EFIAPI PemToX509Crl(IN CONST CHAR8 *Pem, IN UINTN Length, OUT X509_CRL **Crl) {
  BIO_GUARD Bio(PemBio(Pem, Length));
  if (Bio.Get() == NULL || Crl == NULL) {
    return CERT_PARSE_NO_BUFFER;
  }
  X509_CRL *Parsed = PEM_read_bio_X509_CRL(Bio.Get(), NULL, NoPassword, NULL);
  if (Parsed == NULL) {
    ERR_clear_error();
    return CERT_PARSE_INVALID;
  }
  *Crl = Parsed;
  return CERT_PARSE_OK;
}

// Tries DER first and falls back to PEM, so callers need not know the encoding. Bytes after a
// complete DER certificate do not cause a failure here; IsOneDerCertificate is the strict test.
// The caller frees Cert with X509_free.
EFI_STATUS EFIAPI DecodeX509(IN CONST UINT8 *Data, IN UINTN Length, OUT X509 **Cert) {
  if (Data == NULL || Cert == NULL || Length == 0 || Length > mMaxOpenSslLength) {
    return EFI_INVALID_PARAMETER;
  }
  // d2i_X509 moves the pointer it is given, so it works on a copy and Data still marks the start
  // for the PEM attempt.
  CONST UINT8 *Cursor = Data;
  X509 *Parsed = d2i_X509(NULL, &Cursor, (long)Length);
  if (Parsed == NULL) {
    ERR_clear_error();
    if (PemToX509((CONST CHAR8 *)Data, Length, &Parsed) != CERT_PARSE_OK) {
      return EFI_COMPROMISED_DATA;
    }
  }
  *Cert = Parsed;
  return EFI_SUCCESS;
}

// Follows DecodeX509 step by step for revocation lists; the caller frees Crl with X509_CRL_free.
EFI_STATUS EFIAPI DecodeX509Crl(IN CONST UINT8 *Data, IN UINTN Length, OUT X509_CRL **Crl) {
  if (Data == NULL || Crl == NULL || Length == 0 || Length > mMaxOpenSslLength) {
    return EFI_INVALID_PARAMETER;
  }
  CONST UINT8 *Cursor = Data;
  X509_CRL *Parsed = d2i_X509_CRL(NULL, &Cursor, (long)Length);
  if (Parsed == NULL) {
    ERR_clear_error();
    if (PemToX509Crl((CONST CHAR8 *)Data, Length, &Parsed) != CERT_PARSE_OK) {
      return EFI_COMPROMISED_DATA;
    }
  }
  *Crl = Parsed;
  return EFI_SUCCESS;
}

// Accepts DER alone, with no PEM fallback, and requires the certificate to fill the whole input.
BOOLEAN EFIAPI IsOneDerCertificate(IN CONST UINT8 *Data, IN UINTN Length) {
  if (Data == NULL || Length == 0 || Length > mMaxOpenSslLength) {
    return FALSE;
  }
  CONST UINT8 *Cursor = Data;
  X509 *Parsed = d2i_X509(NULL, &Cursor, (long)Length);
  if (Parsed == NULL) {
    ERR_clear_error();
    return FALSE;
  }
  X509_free(Parsed);
  // After a successful parse Cursor stands just past the certificate. A 1000-byte certificate in a
  // 1004-byte input gives 1000, so the answer is FALSE.
  return (UINTN)(Cursor - Data) == Length;
}

// Writes into a memory BIO and copies the result to pool. The caller releases Pem with FreePool
// and keeps ownership of Cert.
EFI_STATUS EFIAPI X509ObjectToPem(IN X509 *Cert, OUT CHAR8 **Pem, OUT UINTN *Length OPTIONAL) {
  if (Cert == NULL || Pem == NULL) {
    return EFI_INVALID_PARAMETER;
  }
  BIO_GUARD Bio(BIO_new(BIO_s_mem()));
  if (Bio.Get() == NULL) {
    return EFI_OUT_OF_RESOURCES;
  }
  if (PEM_write_bio_X509(Bio.Get(), Cert) != 1) {
    ERR_clear_error();
    return EFI_DEVICE_ERROR;
  }
  return BioToPool(Bio.Get(), Pem, Length);
}

EFI_STATUS EFIAPI X509CrlObjectToPem(IN X509_CRL *Crl, OUT CHAR8 **Pem,
                                     OUT UINTN *Length OPTIONAL) {
  if (Crl == NULL || Pem == NULL) {
    return EFI_INVALID_PARAMETER;
  }
  BIO_GUARD Bio(BIO_new(BIO_s_mem()));
  if (Bio.Get() == NULL) {
    return EFI_OUT_OF_RESOURCES;
  }
  if (PEM_write_bio_X509_CRL(Bio.Get(), Crl) != 1) {
    ERR_clear_error();
    return EFI_DEVICE_ERROR;
  }
  return BioToPool(Bio.Get(), Pem, Length);
}

EFI_STATUS EFIAPI X509ObjectToDer(IN X509 *Cert, OUT UINT8 **Der, OUT UINTN *Length) {
  if (Cert == NULL || Der == NULL || Length == NULL) {
    return EFI_INVALID_PARAMETER;
  }
  // Without an output pointer i2d_X509 only reports the encoded length, which sizes the
  // allocation.
  int Size = i2d_X509(Cert, NULL);
  if (Size <= 0) {
    ERR_clear_error();
    return EFI_DEVICE_ERROR;
  }
  UINT8 *Buffer = (UINT8 *)AllocatePool((UINTN)Size);
  if (Buffer == NULL) {
    return EFI_OUT_OF_RESOURCES;
  }
  // i2d_X509 advances the pointer past what it wrote, so Buffer must stay separate for the caller
  // and for FreePool.
  UINT8 *Cursor = Buffer;
  if (i2d_X509(Cert, &Cursor) != Size) {
    ERR_clear_error();
    FreePool(Buffer);
    return EFI_DEVICE_ERROR;
  }
  *Der = Buffer;
  *Length = (UINTN)Size;
  return EFI_SUCCESS;
}

// Decodes DER or PEM and encodes it anew, so text around a PEM block or odd line breaks do not
// reach the output.
EFI_STATUS EFIAPI X509ToPem(IN CONST UINT8 *Data, IN UINTN Length, OUT CHAR8 **Pem) {
  X509 *Cert = NULL;
  EFI_STATUS Status = DecodeX509(Data, Length, &Cert);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  Status = X509ObjectToPem(Cert, Pem, NULL);
  // Runs before the status is returned, so the certificate is released whether or not the encoding
  // worked.
  X509_free(Cert);
  return Status;
}

EFI_STATUS EFIAPI X509CrlToPem(IN CONST UINT8 *Data, IN UINTN Length, OUT CHAR8 **Pem) {
  X509_CRL *Crl = NULL;
  EFI_STATUS Status = DecodeX509Crl(Data, Length, &Crl);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  Status = X509CrlObjectToPem(Crl, Pem, NULL);
  X509_CRL_free(Crl);
  return Status;
}

UINTN EFIAPI CertVersion(IN X509 *Cert) {
  // The field holds the version less one and is absent (0) for v1.
  return Cert != NULL ? (UINTN)X509_get_version(Cert) + 1 : 0;
}

// Stored less one, as for certificates: a v2 list holds 1 and gives 2, and a v1 list without the
// field gives 1. NULL gives 0.
UINTN EFIAPI CrlVersion(IN X509_CRL *Crl) {
  return Crl != NULL ? (UINTN)X509_CRL_get_version(Crl) + 1 : 0;
}

BOOLEAN EFIAPI CertSignatureAlgorithmSupported(IN X509 *Cert) {
  return Cert != NULL && IsSupportedSignatureNid(X509_get_signature_nid(Cert));
}

BOOLEAN EFIAPI CrlSignatureAlgorithmSupported(IN X509_CRL *Crl) {
  return Crl != NULL && IsSupportedSignatureNid(X509_CRL_get_signature_nid(Crl));
}

// The size is in bytes and is the largest signature the key can make. For RSA that equals the
// modulus length, so 2048 bits give 256; for an EC key it is not the key length. 0 means there is
// no usable key.
UINTN EFIAPI CertPublicKeySize(IN X509 *Cert) {
  // The get0 call lends the key, which stays owned by the certificate and must not be freed here.
  EVP_PKEY *Key = Cert != NULL ? X509_get0_pubkey(Cert) : NULL;
  if (Key == NULL) {
    ERR_clear_error();
    return 0;
  }
  int Size = EVP_PKEY_get_size(Key);
  return Size > 0 ? (UINTN)Size : 0;
}

// The result points into Cert, so it must not be freed and is valid only as long as the
// certificate is.
CONST CHAR8 *EFIAPI CertSubjectCommonName(IN X509 *Cert) {
  X509_NAME *Subject = Cert != NULL ? X509_get_subject_name(Cert) : NULL;
  if (Subject == NULL) {
    return NULL;
  }
  // Searching from -1 starts at the first entry, so the first common name is used when a subject
  // has several.
  int Index = X509_NAME_get_index_by_NID(Subject, NID_commonName, -1);
  if (Index < 0) {
    return NULL;
  }
  ASN1_STRING *Value = X509_NAME_ENTRY_get_data(X509_NAME_get_entry(Subject, Index));
  return Value != NULL ? (CONST CHAR8 *)ASN1_STRING_get0_data(Value) : NULL;
}

// Either output may be NULL. NotBefore can already be filled in when NotAfter fails, so on an
// error neither should be used.
EFI_STATUS EFIAPI CertValidityTimes(IN X509 *Cert, OUT EFI_TIME *NotBefore OPTIONAL,
                                    OUT EFI_TIME *NotAfter OPTIONAL) {
  if (Cert == NULL) {
    return EFI_INVALID_PARAMETER;
  }
  if (NotBefore != NULL) {
    EFI_STATUS Status = Asn1TimeToEfiTime(X509_get0_notBefore(Cert), NotBefore);
    if (EFI_ERROR(Status)) {
      return Status;
    }
  }
  if (NotAfter != NULL) {
    return Asn1TimeToEfiTime(X509_get0_notAfter(Cert), NotAfter);
  }
  return EFI_SUCCESS;
}

// The start is inclusive: a certificate that starts exactly at Seconds counts as started. A time
// that cannot be compared gives -2 and therefore FALSE.
BOOLEAN EFIAPI CertStartsBy(IN X509 *Cert, IN INT64 Seconds) {
  if (Cert == NULL) {
    return FALSE;
  }
  // -1: the time lies before Seconds, 0: equal, 1: after, -2: no comparison.
  int Order = ASN1_TIME_cmp_time_t(X509_get0_notBefore(Cert), (time_t)Seconds);
  ERR_clear_error();
  return Order == -1 || Order == 0;
}

// The end is exclusive: with notAfter equal to Seconds the order is 0 and the result FALSE. An
// incomparable time also gives FALSE, so together with CertStartsBy a malformed date never passes
// as valid.
BOOLEAN EFIAPI CertEndsAfter(IN X509 *Cert, IN INT64 Seconds) {
  if (Cert == NULL) {
    return FALSE;
  }
  int Order = ASN1_TIME_cmp_time_t(X509_get0_notAfter(Cert), (time_t)Seconds);
  ERR_clear_error();
  return Order == 1;
}
