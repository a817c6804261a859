// Secure boot: the signature databases (db, dbx, dbt, dbr), the format of
// their content, and the GUIDs of the signature and certificate types.
//
// A signature database variable (and PK and KEK) holds a sequence of
// EFI_SIGNATURE_LIST. Each list is SignatureListSize bytes: the list
// header, SignatureHeaderSize bytes of type-specific header, then
// signatures of SignatureSize bytes each, every one an EFI_SIGNATURE_DATA
// (owner GUID then the signature of the list's SignatureType).

#pragma once

#include <Uefi/UefiBaseType.h>

#define EFI_IMAGE_SECURITY_DATABASE_GUID \
  { 0xD719B2CB, 0x3D3A, 0x4596, { 0xA3, 0xBC, 0xDA, 0xD0, 0x0E, 0x67, 0x65, 0x6F } }

inline EFI_GUID gEfiImageSecurityDatabaseGuid = EFI_IMAGE_SECURITY_DATABASE_GUID;

// Authorized signatures, forbidden signatures, timestamping authorities
// and OS recovery signatures; the vendor GUID of all four is
// EFI_IMAGE_SECURITY_DATABASE_GUID.
#define EFI_IMAGE_SECURITY_DATABASE u"db"
#define EFI_IMAGE_SECURITY_DATABASE1 u"dbx"
#define EFI_IMAGE_SECURITY_DATABASE2 u"dbt"
#define EFI_IMAGE_SECURITY_DATABASE3 u"dbr"

//
// Signature types (EFI_SIGNATURE_LIST.SignatureType)
//

// SHA-256 digest of an image (32 bytes).
#define EFI_CERT_SHA256_GUID \
  { 0xC1C41626, 0x504C, 0x4092, { 0xAC, 0xA9, 0x41, 0xF9, 0x36, 0x93, 0x43, 0x28 } }

// RSA-2048 public key modulus (256 bytes, exponent 0x10001).
#define EFI_CERT_RSA2048_GUID \
  { 0x3C5766E8, 0x269C, 0x4E34, { 0xAA, 0x14, 0xED, 0x77, 0x6E, 0x85, 0xB3, 0xB6 } }

// RSA-2048 signature of a SHA-256 digest (256 bytes).
#define EFI_CERT_RSA2048_SHA256_GUID \
  { 0xE2B36190, 0x879B, 0x4A3D, { 0xAD, 0x8D, 0xF2, 0xE7, 0xBB, 0xA3, 0x27, 0x84 } }

// SHA-1 digest (20 bytes).
#define EFI_CERT_SHA1_GUID \
  { 0x826CA512, 0xCF10, 0x4AC9, { 0xB1, 0x87, 0xBE, 0x01, 0x49, 0x66, 0x31, 0xBD } }

// RSA-2048 signature of a SHA-1 digest (256 bytes).
#define EFI_CERT_RSA2048_SHA1_GUID \
  { 0x67F8444F, 0x8743, 0x48F1, { 0xA3, 0x28, 0x1E, 0xAA, 0xB8, 0x73, 0x60, 0x80 } }

// DER-encoded X.509 certificate; each list holds certificates of one size.
#define EFI_CERT_X509_GUID \
  { 0xA5C059A1, 0x94E4, 0x4AA7, { 0x87, 0xB5, 0xAB, 0x15, 0x5C, 0x2B, 0xF0, 0x72 } }

// SHA-224 digest (28 bytes).
#define EFI_CERT_SHA224_GUID \
  { 0x0B6E5233, 0xA65C, 0x44C9, { 0x94, 0x07, 0xD9, 0xAB, 0x83, 0xBF, 0xC8, 0xBD } }

// SHA-384 digest (48 bytes).
#define EFI_CERT_SHA384_GUID \
  { 0xFF3E5307, 0x9FD0, 0x48C9, { 0x85, 0xF1, 0x8A, 0xD5, 0x6C, 0x70, 0x1E, 0x01 } }

// SHA-512 digest (64 bytes).
#define EFI_CERT_SHA512_GUID \
  { 0x093E0FAE, 0xA6C4, 0x4F50, { 0x9F, 0x1B, 0xD4, 0x1E, 0x2B, 0x89, 0xC1, 0x9A } }

// Revoked certificate by the digest of its to-be-signed part, with the
// revocation time (EFI_CERT_X509_SHA256 and the like below).
#define EFI_CERT_X509_SHA256_GUID \
  { 0x3BD2A492, 0x96C0, 0x4079, { 0xB4, 0x20, 0xFC, 0xF9, 0x8E, 0xF1, 0x03, 0xED } }
#define EFI_CERT_X509_SHA384_GUID \
  { 0x7076876E, 0x80C2, 0x4EE6, { 0xAA, 0xD2, 0x28, 0xB3, 0x49, 0xA6, 0x86, 0x5B } }
#define EFI_CERT_X509_SHA512_GUID \
  { 0x446DBF63, 0x2502, 0x4CDA, { 0xBC, 0xFA, 0x24, 0x65, 0xD2, 0xB0, 0xFE, 0x9D } }

// An entry that marks the policy as managed outside the firmware.
#define EFI_CERT_EXTERNAL_MANAGEMENT_GUID \
  { 0x452E8CED, 0xDFFF, 0x4B8C, { 0xAE, 0x01, 0x51, 0x18, 0x86, 0x2E, 0x68, 0x2C } }

//
// Certificate types (WIN_CERTIFICATE_UEFI_GUID.CertType)
//

// RSA-2048 signature of a SHA-256 digest (EFI_CERT_BLOCK_RSA_2048_SHA256).
#define EFI_CERT_TYPE_RSA2048_SHA256_GUID \
  { 0xA7717414, 0xC616, 0x4977, { 0x94, 0x20, 0x84, 0x47, 0x12, 0xA7, 0x35, 0xBF } }

// DER-encoded PKCS#7 SignedData; time-based authenticated variables use it.
#define EFI_CERT_TYPE_PKCS7_GUID \
  { 0x4AAFD29D, 0x68DF, 0x49EE, { 0x8A, 0xA9, 0x34, 0x7D, 0x37, 0x56, 0x65, 0xA7 } }

inline EFI_GUID gEfiCertSha256Guid = EFI_CERT_SHA256_GUID;
inline EFI_GUID gEfiCertRsa2048Guid = EFI_CERT_RSA2048_GUID;
inline EFI_GUID gEfiCertRsa2048Sha256Guid = EFI_CERT_RSA2048_SHA256_GUID;
inline EFI_GUID gEfiCertSha1Guid = EFI_CERT_SHA1_GUID;
inline EFI_GUID gEfiCertRsa2048Sha1Guid = EFI_CERT_RSA2048_SHA1_GUID;
inline EFI_GUID gEfiCertX509Guid = EFI_CERT_X509_GUID;
inline EFI_GUID gEfiCertSha224Guid = EFI_CERT_SHA224_GUID;
inline EFI_GUID gEfiCertSha384Guid = EFI_CERT_SHA384_GUID;
inline EFI_GUID gEfiCertSha512Guid = EFI_CERT_SHA512_GUID;
inline EFI_GUID gEfiCertX509Sha256Guid = EFI_CERT_X509_SHA256_GUID;
inline EFI_GUID gEfiCertX509Sha384Guid = EFI_CERT_X509_SHA384_GUID;
inline EFI_GUID gEfiCertX509Sha512Guid = EFI_CERT_X509_SHA512_GUID;
inline EFI_GUID gEfiCertExternalManagementGuid = EFI_CERT_EXTERNAL_MANAGEMENT_GUID;
inline EFI_GUID gEfiCertTypeRsa2048Sha256Guid = EFI_CERT_TYPE_RSA2048_SHA256_GUID;
inline EFI_GUID gEfiCertPkcs7Guid = EFI_CERT_TYPE_PKCS7_GUID;

#define SHA256_DIGEST_SIZE 32
#define SHA384_DIGEST_SIZE 48
#define SHA512_DIGEST_SIZE 64

typedef UINT8 EFI_SHA256_HASH[SHA256_DIGEST_SIZE];
typedef UINT8 EFI_SHA384_HASH[SHA384_DIGEST_SIZE];
typedef UINT8 EFI_SHA512_HASH[SHA512_DIGEST_SIZE];

#pragma pack(1)

// One signature; SignatureData is SignatureSize - sizeof (EFI_GUID) bytes.
typedef struct {
  EFI_GUID SignatureOwner;
  UINT8 SignatureData[1];
} EFI_SIGNATURE_DATA;

typedef struct {
  EFI_GUID SignatureType;
  UINT32 SignatureListSize;
  UINT32 SignatureHeaderSize;
  UINT32 SignatureSize;
  // UINT8 SignatureHeader[SignatureHeaderSize];
  // EFI_SIGNATURE_DATA Signatures[...][SignatureSize];
} EFI_SIGNATURE_LIST;

// Signature data of the EFI_CERT_X509_SHA* types.
typedef struct {
  EFI_SHA256_HASH ToBeSignedHash;
  EFI_TIME TimeOfRevocation;
} EFI_CERT_X509_SHA256;

typedef struct {
  EFI_SHA384_HASH ToBeSignedHash;
  EFI_TIME TimeOfRevocation;
} EFI_CERT_X509_SHA384;

typedef struct {
  EFI_SHA512_HASH ToBeSignedHash;
  EFI_TIME TimeOfRevocation;
} EFI_CERT_X509_SHA512;

// Certificate data of EFI_CERT_TYPE_RSA2048_SHA256_GUID.
typedef struct {
  EFI_GUID HashType;
  UINT8 PublicKey[256];
  UINT8 Signature[256];
} EFI_CERT_BLOCK_RSA_2048_SHA256;

#pragma pack()

static_assert(sizeof(EFI_SIGNATURE_LIST) == 28);
static_assert(OFFSET_OF(EFI_SIGNATURE_DATA, SignatureData) == 16);
static_assert(sizeof(EFI_CERT_X509_SHA256) == 48);
static_assert(sizeof(EFI_CERT_X509_SHA384) == 64);
static_assert(sizeof(EFI_CERT_X509_SHA512) == 80);
static_assert(sizeof(EFI_CERT_BLOCK_RSA_2048_SHA256) == 528);
