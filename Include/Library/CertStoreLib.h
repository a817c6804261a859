// Certificate stores: the Secure Boot databases db and dbx and the TLS trust
// stores TlsCaCertificate and TlsCaCertificateCrl, kept as UEFI variables
// that hold a sequence of EFI_SIGNATURE_LIST.
//
// The library names the stores, walks their signature lists with every
// length checked, encodes the entries the firmware adds, and wraps the
// X.509 work done with OpenSSL (certificates and revocation lists between
// PEM and DER, versions, validity times against the real-time clock, key
// sizes and signature algorithms).
//
// Entry format of every entry this firmware adds, whatever the store: one
// EFI_SIGNATURE_LIST of SignatureType EFI_CERT_X509_GUID, SignatureListSize
// n + 44, SignatureHeaderSize 0, SignatureSize n + 16, holding one signature
// (owner GUID, then the n data bytes). db and dbx hold DER certificates; the
// TLS stores hold PEM text with its terminating NUL.
//
// Memory handed out (Pem, Der, Data) is boot-services pool the caller frees
// with FreePool. OpenSSL objects handed out are freed with X509_free or
// X509_CRL_free.

#pragma once

#include <Uefi.h>

#include <Guid/ImageAuthentication.h>

// The OpenSSL object types, as OpenSSL declares them.
typedef struct x509_st X509;
typedef struct X509_crl_st X509_CRL;

//
// Stores
//
#define CERT_STORE_DB EFI_IMAGE_SECURITY_DATABASE    // u"db"
#define CERT_STORE_DBX EFI_IMAGE_SECURITY_DATABASE1  // u"dbx"
#define CERT_STORE_TLS_CA u"TlsCaCertificate"
#define CERT_STORE_TLS_CA_CRL u"TlsCaCertificateCrl"

#define EFI_TLS_CA_CERTIFICATE_GUID \
  { 0xFD2340D0, 0x3DAB, 0x4349, { 0xA6, 0xC7, 0x3B, 0x4F, 0x12, 0xB4, 0x8E, 0xAE } }
#define TLS_CA_CERTIFICATE_CRL_GUID \
  { 0x1447E7B8, 0xFFD2, 0xC432, { 0xD8, 0x14, 0x93, 0xE9, 0x6F, 0x66, 0x75, 0xE5 } }

inline EFI_GUID gEfiTlsCaCertificateGuid = EFI_TLS_CA_CERTIFICATE_GUID;
inline EFI_GUID gTlsCaCertificateCrlGuid = TLS_CA_CERTIFICATE_CRL_GUID;

// Attributes a store is created with: non-volatile and boot access, with
// runtime access for db and dbx.
#define CERT_STORE_TLS_ATTRIBUTES (EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS)
#define CERT_STORE_SECURE_BOOT_ATTRIBUTES \
  (EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS)

// The vendor GUID of Store in *Guid; for db and dbx *Attributes becomes
// CERT_STORE_SECURE_BOOT_ATTRIBUTES, for the TLS stores it is left as the
// caller set it. EFI_INVALID_PARAMETER for any other name (or NULL
// arguments).
EFI_STATUS EFIAPI GetCertDatabaseGuid(IN CONST CHAR16 *Store, OUT EFI_GUID **Guid,
                                      IN OUT UINT32 *Attributes OPTIONAL);

// Reads Store whole into a new pool buffer. EFI_NOT_FOUND when the variable
// is absent; the variable service's status on other failures, with *Data
// NULL and *Size 0.
EFI_STATUS EFIAPI ReadCertStore(IN CONST CHAR16 *Store, OUT VOID **Data, OUT UINTN *Size,
                                OUT UINT32 *Attributes OPTIONAL);

//
// Signature lists
//
// The bytes of a signature list header and of the owner GUID in front of
// each signature.
#define SIGNATURE_LIST_HEADER_SIZE ((UINTN)sizeof(EFI_SIGNATURE_LIST))
#define SIGNATURE_OWNER_SIZE ((UINTN)sizeof(EFI_GUID))
// A list in the entry format: its size for n data bytes.
#define CERT_ENTRY_LIST_SIZE(DataSize) \
  (SIGNATURE_LIST_HEADER_SIZE + SIGNATURE_OWNER_SIZE + (UINTN)(DataSize))
// The most data bytes one entry may hold (SignatureListSize is 32 bits).
#define CERT_ENTRY_MAX_DATA_SIZE (MAX_UINT32 - CERT_ENTRY_LIST_SIZE(0))

// One signature list of a walk, checked: its header fields and where its
// signatures lie. Signature i is SignatureSize bytes at
// Signatures + i * SignatureSize: the owner GUID, then SignatureSize - 16
// data bytes.
typedef struct {
  EFI_GUID SignatureType;
  UINT32 SignatureListSize;
  UINT32 SignatureHeaderSize;
  UINT32 SignatureSize;
  UINTN SignatureCount;        // at least 1
  UINTN Offset;                // of the list in the walked data
  CONST UINT8 *Signatures;     // the first signature
} SIGNATURE_LIST_VIEW;

// A walk over the signature lists of a store's data. It stops at the end of
// the data or at the first list that is inconsistent, and then stays
// stopped; Status tells which.
typedef struct {
  CONST UINT8 *Data;
  UINTN Size;
  UINTN Offset;       // of the next list
  EFI_STATUS Status;  // EFI_SUCCESS, or EFI_VOLUME_CORRUPTED after an inconsistency
} SIGNATURE_LIST_WALK;

VOID EFIAPI SignatureListWalkInit(OUT SIGNATURE_LIST_WALK *Walk, IN CONST VOID *Data,
                                  IN UINTN Size);

// The next list in *View, or FALSE at the end. A list is inconsistent, and
// ends the walk with EFI_VOLUME_CORRUPTED, when fewer bytes than a list
// header remain, SignatureListSize runs past the data or is below the
// header, SignatureHeaderSize does not fit in the list, SignatureSize is
// below the owner GUID's 16 bytes, or the room after the header is not a
// whole, non-zero number of signatures.
BOOLEAN EFIAPI SignatureListWalkNext(IN OUT SIGNATURE_LIST_WALK *Walk,
                                     OUT SIGNATURE_LIST_VIEW *View);

// Signature Index of a list: its owner (copied into *Owner when not NULL)
// and its data (SignatureSize - 16 bytes) in *Data and *DataSize. FALSE when
// Index is not below the list's SignatureCount.
BOOLEAN EFIAPI SignatureListGetSignature(IN CONST SIGNATURE_LIST_VIEW *View, IN UINTN Index,
                                         OUT EFI_GUID *Owner OPTIONAL, OUT CONST UINT8 **Data,
                                         OUT UINTN *DataSize);

// Writes one list in the entry format (SignatureType EFI_CERT_X509_GUID,
// Owner or the all-zero GUID when NULL) at Buffer. EFI_BUFFER_TOO_SMALL when
// BufferSize is below CERT_ENTRY_LIST_SIZE (DataSize), EFI_INVALID_PARAMETER
// for NULL pointers or DataSize 0 or above CERT_ENTRY_MAX_DATA_SIZE.
EFI_STATUS EFIAPI WriteCertEntryList(OUT VOID *Buffer, IN UINTN BufferSize,
                                     IN CONST EFI_GUID *Owner OPTIONAL, IN CONST VOID *Data,
                                     IN UINTN DataSize);

// The same list in a new pool buffer; EFI_OUT_OF_RESOURCES without pool.
EFI_STATUS EFIAPI BuildCertEntryList(IN CONST EFI_GUID *Owner OPTIONAL, IN CONST VOID *Data,
                                     IN UINTN DataSize, OUT VOID **List, OUT UINTN *ListSize);

//
// Certificates and revocation lists (OpenSSL)
//
// Results of PemToX509 and PemToX509Crl.
#define CERT_PARSE_OK 0
#define CERT_PARSE_NO_BUFFER 199   // the text could not be put into a memory buffer
#define CERT_PARSE_INVALID 200     // the text does not parse

// Parses the first PEM certificate (or revocation list) of the Length bytes
// at Pem; a NUL in them ends the text. *Cert receives the object on
// CERT_PARSE_OK.
UINT8 EFIAPI PemToX509(IN CONST CHAR8 *Pem, IN UINTN Length, OUT X509 **Cert);
UINT8 EFIAPI PemToX509Crl(IN CONST CHAR8 *Pem, IN UINTN Length, OUT X509_CRL **Crl);

// Decodes Length bytes as one DER certificate, failing that as PEM text.
// EFI_INVALID_PARAMETER for NULL arguments, a length of 0 or above
// 0x7FFFFFFF; EFI_COMPROMISED_DATA when neither form parses.
EFI_STATUS EFIAPI DecodeX509(IN CONST UINT8 *Data, IN UINTN Length, OUT X509 **Cert);
EFI_STATUS EFIAPI DecodeX509Crl(IN CONST UINT8 *Data, IN UINTN Length, OUT X509_CRL **Crl);

// TRUE when the Length bytes at Data are exactly one DER certificate.
BOOLEAN EFIAPI IsOneDerCertificate(IN CONST UINT8 *Data, IN UINTN Length);

// The canonical PEM text of an object ("CERTIFICATE" or "X509 CRL", base64
// in lines of 64, "\n" line ends) in a new pool buffer, NUL-terminated;
// *Length (when not NULL) is its length without the NUL.
EFI_STATUS EFIAPI X509ObjectToPem(IN X509 *Cert, OUT CHAR8 **Pem, OUT UINTN *Length OPTIONAL);
EFI_STATUS EFIAPI X509CrlObjectToPem(IN X509_CRL *Crl, OUT CHAR8 **Pem,
                                     OUT UINTN *Length OPTIONAL);

// The DER encoding of a certificate in a new pool buffer.
EFI_STATUS EFIAPI X509ObjectToDer(IN X509 *Cert, OUT UINT8 **Der, OUT UINTN *Length);

// DecodeX509 (DecodeX509Crl) followed by X509ObjectToPem: the canonical PEM
// of a stored entry in either form. *Pem is left unchanged on failure.
EFI_STATUS EFIAPI X509ToPem(IN CONST UINT8 *Data, IN UINTN Length, OUT CHAR8 **Pem);
EFI_STATUS EFIAPI X509CrlToPem(IN CONST UINT8 *Data, IN UINTN Length, OUT CHAR8 **Pem);

// The version field as a number from 1: 1 for an X.509 v1 certificate (no
// version field) up to 3; 1 for a v1 CRL (no version field), 2 for v2.
UINTN EFIAPI CertVersion(IN X509 *Cert);
UINTN EFIAPI CrlVersion(IN X509_CRL *Crl);

// TRUE when the signature algorithm is one of sha224, sha256, sha384,
// sha512, sha512-224 and sha512-256 with RSA encryption.
BOOLEAN EFIAPI CertSignatureAlgorithmSupported(IN X509 *Cert);
BOOLEAN EFIAPI CrlSignatureAlgorithmSupported(IN X509_CRL *Crl);

// The size of the public key in bytes as OpenSSL gives it (for RSA the
// modulus length); 0 when the key cannot be read.
UINTN EFIAPI CertPublicKeySize(IN X509 *Cert);

// The first commonName of the subject; the text belongs to the certificate.
// NULL when the subject has none.
CONST CHAR8 *EFIAPI CertSubjectCommonName(IN X509 *Cert);

// notBefore and notAfter as UTC dates and times (TimeZone 0). Either
// pointer may be NULL. EFI_INVALID_PARAMETER when a time cannot be read.
EFI_STATUS EFIAPI CertValidityTimes(IN X509 *Cert, OUT EFI_TIME *NotBefore OPTIONAL,
                                    OUT EFI_TIME *NotAfter OPTIONAL);

//
// Time
//
// Days from 1970-01-01 to the date (negative before it), proleptic
// Gregorian calendar.
INT64 EFIAPI CertEpochDays(IN UINT16 Year, IN UINT8 Month, IN UINT8 Day);

// Seconds since 1970-01-01 00:00:00 UTC of an EFI_TIME. The time zone is
// applied when the time gives one (local time = UTC + TimeZone minutes); an
// unspecified time zone takes the time as it stands.
INT64 EFIAPI CertEfiTimeToEpochSeconds(IN CONST EFI_TIME *Time);

// The real-time clock now, as CertEfiTimeToEpochSeconds gives it. The
// clock's status when it cannot be read, *Seconds untouched.
EFI_STATUS EFIAPI CertCurrentEpochSeconds(OUT INT64 *Seconds);

// Orders a certificate's validity against Seconds (since the epoch, UTC):
// TRUE when notBefore is at or before it (CertStartsBy) or notAfter is after
// it (CertEndsAfter). A time that cannot be compared gives FALSE.
BOOLEAN EFIAPI CertStartsBy(IN X509 *Cert, IN INT64 Seconds);
BOOLEAN EFIAPI CertEndsAfter(IN X509 *Cert, IN INT64 Seconds);

//
// Random source
//
// Makes the TRNG (GetRandomNumber) the seed source of OpenSSL's DRBGs: a
// library context of the image's own, with OpenSSL's default provider and
// the TRNG seed source, becomes the default context, so every DRBG takes
// its entropy from the TRNG, 8 bytes per GetRandomNumber call. A TRNG
// without output makes the seeding, and so the OpenSSL operation that
// needed random data, fail. Call it before the image's first use of
// OpenSSL; EFI_ALREADY_STARTED when it is in use already.
EFI_STATUS EFIAPI CertStoreUseTrngSeedSource(VOID);

// Ends what CertStoreUseTrngSeedSource began: the earlier default context
// is the default again and the image's context is freed, with every DRBG
// and provider object in it. Call it once the image is done with OpenSSL
// (every object it made freed); nothing of OpenSSL may then refer to code
// of an image that is unloaded. Does nothing when the source is not in use.
VOID EFIAPI CertStoreReleaseTrngSeedSource(VOID);
