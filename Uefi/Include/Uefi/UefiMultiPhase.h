// Definitions shared by every boot phase: memory types, the header of the
// service tables, variable attributes and the authenticated variable
// descriptors.
//
// Enumerations of this layer have a fixed 32-bit underlying type: the size
// matches the C layout of the tables and descriptors, and values outside the
// named ones (OEM and operating system memory types 0x70000000 and above)
// are valid values of the type.

#pragma once

#include <Uefi/UefiBaseType.h>

//
// Memory types
//
typedef enum : UINT32 {
  EfiReservedMemoryType,
  EfiLoaderCode,
  EfiLoaderData,
  EfiBootServicesCode,
  EfiBootServicesData,
  EfiRuntimeServicesCode,
  EfiRuntimeServicesData,
  EfiConventionalMemory,
  EfiUnusableMemory,
  EfiACPIReclaimMemory,
  EfiACPIMemoryNVS,
  EfiMemoryMappedIO,
  EfiMemoryMappedIOPortSpace,
  EfiPalCode,
  EfiPersistentMemory,
  EfiUnacceptedMemoryType,
  EfiMaxMemoryType
} EFI_MEMORY_TYPE;
static_assert(sizeof(EFI_MEMORY_TYPE) == 4);
static_assert(EfiUnacceptedMemoryType == 15 && EfiMaxMemoryType == 16);

// Ranges a platform (OEM) or an operating system loader may use for its own
// memory types.
#define MEMORY_TYPE_OEM_RESERVED_MIN 0x70000000U
#define MEMORY_TYPE_OEM_RESERVED_MAX 0x7FFFFFFFU
#define MEMORY_TYPE_OS_RESERVED_MIN 0x80000000U
#define MEMORY_TYPE_OS_RESERVED_MAX 0xFFFFFFFFU

//
// The header of the system, boot services, runtime services and DXE
// services tables. CRC32 covers HeaderSize bytes with CRC32 itself taken
// as 0.
//
typedef struct {
  UINT64 Signature;
  UINT32 Revision;  // major in the upper 16 bits, minor in the lower 16
  UINT32 HeaderSize;
  UINT32 CRC32;
  UINT32 Reserved;
} EFI_TABLE_HEADER;
static_assert(sizeof(EFI_TABLE_HEADER) == 24);

//
// Variable attributes
//
#define EFI_VARIABLE_NON_VOLATILE 0x00000001U
#define EFI_VARIABLE_BOOTSERVICE_ACCESS 0x00000002U
#define EFI_VARIABLE_RUNTIME_ACCESS 0x00000004U
#define EFI_VARIABLE_HARDWARE_ERROR_RECORD 0x00000008U
// Count-based authentication, deprecated; the bit is reserved.
#define EFI_VARIABLE_AUTHENTICATED_WRITE_ACCESS 0x00000010U
#define EFI_VARIABLE_TIME_BASED_AUTHENTICATED_WRITE_ACCESS 0x00000020U
#define EFI_VARIABLE_APPEND_WRITE 0x00000040U
#define EFI_VARIABLE_ENHANCED_AUTHENTICATED_ACCESS 0x00000080U

//
// Certificates of authenticated variables and signed capsules. The
// certificate data follows the fixed part and the whole certificate is
// dwLength bytes long.
//
#pragma pack(1)

typedef struct {
  UINT32 dwLength;  // of the whole certificate, this header included
  UINT16 wRevision;
  UINT16 wCertificateType;
  // UINT8 bCertificate[];
} WIN_CERTIFICATE;

#define WIN_CERT_REVISION_1_0 0x0100
#define WIN_CERT_REVISION_2_0 0x0200

#define WIN_CERT_TYPE_PKCS_SIGNED_DATA 0x0002
#define WIN_CERT_TYPE_EFI_PKCS115 0x0EF0
#define WIN_CERT_TYPE_EFI_GUID 0x0EF1

// A certificate whose format CertType names (EFI_CERT_TYPE_PKCS7_GUID,
// EFI_CERT_TYPE_RSA2048_SHA256_GUID, see Guid/ImageAuthentication.h).
// CertData holds dwLength - OFFSET_OF(WIN_CERTIFICATE_UEFI_GUID, CertData)
// bytes.
typedef struct {
  WIN_CERTIFICATE Hdr;
  EFI_GUID CertType;
  UINT8 CertData[1];
} WIN_CERTIFICATE_UEFI_GUID;

// A PKCS#1 v1.5 signature over a hash of the algorithm HashAlgorithm names;
// the signature follows the fixed part.
typedef struct {
  WIN_CERTIFICATE Hdr;
  EFI_GUID HashAlgorithm;
  // UINT8 Signature[];
} WIN_CERTIFICATE_EFI_PKCS1_15;

// The data written with EFI_VARIABLE_TIME_BASED_AUTHENTICATED_WRITE_ACCESS
// starts with this descriptor; the variable's new content follows the
// certificate, at OFFSET_OF(EFI_VARIABLE_AUTHENTICATION_2, AuthInfo) +
// AuthInfo.Hdr.dwLength.
typedef struct {
  EFI_TIME TimeStamp;  // Pad1, Nanosecond, TimeZone, Daylight and Pad2 are 0
  WIN_CERTIFICATE_UEFI_GUID AuthInfo;
} EFI_VARIABLE_AUTHENTICATION_2;

#pragma pack()

static_assert(sizeof(WIN_CERTIFICATE) == 8);
static_assert(OFFSET_OF(WIN_CERTIFICATE_UEFI_GUID, CertType) == 8);
static_assert(OFFSET_OF(WIN_CERTIFICATE_UEFI_GUID, CertData) == 24);
static_assert(sizeof(WIN_CERTIFICATE_EFI_PKCS1_15) == 24);
static_assert(OFFSET_OF(EFI_VARIABLE_AUTHENTICATION_2, AuthInfo) == 16);
static_assert(OFFSET_OF(EFI_VARIABLE_AUTHENTICATION_2, AuthInfo.CertData) == 40);
