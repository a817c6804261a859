// FLASH_UPDATE_PROTOCOL: the system's one service that reprograms the BIOS
// flash (RomRefreshDxe), on top of the platform's SPI flash protocol. The
// BIOS update from a file calls BiosCheck and then Update.
//
// Offsets are byte offsets from the start of the flash part. Images are
// whole-flash BIOS images (BiosImage.h).

#pragma once

#include <Uefi.h>

#define FLASH_UPDATE_PROTOCOL_GUID \
  { 0x1156EFC6, 0xEA32, 0x4396, { 0xB5, 0xD5, 0x26, 0x93, 0x2E, 0x83, 0xC3, 0x13 } }

inline EFI_GUID gFlashUpdateProtocolGuid = FLASH_UPDATE_PROTOCOL_GUID;

// The digest that a Verify begin step names: SHA-256.
#define FLASH_VERIFY_SHA256_GUID \
  { 0x8A841796, 0x27F1, 0x4045, { 0xB1, 0x5B, 0xD5, 0x60, 0xDD, 0xDC, 0xE3, 0xD8 } }

inline EFI_GUID gFlashVerifySha256Guid = FLASH_VERIFY_SHA256_GUID;

typedef struct _FLASH_UPDATE_PROTOCOL FLASH_UPDATE_PROTOCOL;

// The steps of Verify.
#define FLASH_VERIFY_BEGIN 1     // Data: the digest GUID
#define FLASH_VERIFY_ADD_DATA 2  // Data: Size bytes to digest
#define FLASH_VERIFY_FINISH 3    // Data: a FLASH_SIGNATURE_BLOCK

#pragma pack(1)

// One Verify step: 13 bytes, no padding. Data holds a pointer and is read
// with ReadUnaligned64.
typedef struct {
  UINT8 Operation;
  UINT8 Data[8];
  UINT32 Size;
} FLASH_VERIFY_REQUEST;

// The head of a signature block. The RSA public key (DER, PKCS#1
// RSAPublicKey) follows at FLASH_SIGNATURE_KEY_OFFSET; the signature
// follows the key at the next multiple of 4.
typedef struct {
  UINT8 Reserved00[0x1C];
  UINT32 KeyLength;
  UINT32 SignatureLength;
  UINT32 Reserved24;
} FLASH_SIGNATURE_BLOCK;

#pragma pack()

static_assert(sizeof(FLASH_VERIFY_REQUEST) == 13);
static_assert(OFFSET_OF(FLASH_VERIFY_REQUEST, Size) == 9);
static_assert(OFFSET_OF(FLASH_SIGNATURE_BLOCK, KeyLength) == 0x1C);
static_assert(sizeof(FLASH_SIGNATURE_BLOCK) == 0x28);

#define FLASH_SIGNATURE_KEY_OFFSET sizeof(FLASH_SIGNATURE_BLOCK)
#define FLASH_SIGNATURE_OFFSET(KeyLength) (FLASH_SIGNATURE_KEY_OFFSET + ALIGN_VALUE((UINTN)(KeyLength), 4))

typedef EFI_STATUS(EFIAPI *FLASH_UPDATE_ERASE)(IN FLASH_UPDATE_PROTOCOL *This, IN UINT32 Offset,
                                               IN UINTN Length);
typedef EFI_STATUS(EFIAPI *FLASH_UPDATE_WRITE)(IN FLASH_UPDATE_PROTOCOL *This, IN UINT32 Offset,
                                               IN VOID *Buffer, IN UINTN Length);
typedef EFI_STATUS(EFIAPI *FLASH_UPDATE_READ)(IN FLASH_UPDATE_PROTOCOL *This, IN UINT32 Offset,
                                              OUT VOID *Buffer, IN UINTN Length);
// Erase, then Write; the erase's failure is returned without writing.
typedef EFI_STATUS(EFIAPI *FLASH_UPDATE_ERASE_WRITE)(IN FLASH_UPDATE_PROTOCOL *This,
                                                     IN UINT32 Offset, IN VOID *Buffer,
                                                     IN UINTN Length);
// Rewrites the 64 KiB blocks of the image's regions that differ from the
// flash. Call BiosCheck on the image first.
typedef EFI_STATUS(EFIAPI *FLASH_UPDATE_BIOS)(IN FLASH_UPDATE_PROTOCOL *This, IN UINT8 *Image,
                                              IN UINTN ImageSize);
// One step of the staged digest-and-signature check; EFI_ABORTED when a
// step fails, which also ends the check.
typedef EFI_STATUS(EFIAPI *FLASH_UPDATE_VERIFY)(IN FLASH_UPDATE_PROTOCOL *This,
                                                IN FLASH_VERIFY_REQUEST *Request);
// EFI_SUCCESS when the image may be written: its region table is sound and
// its BIOS ID line is the running firmware's. EFI_NOT_FOUND without a
// region table; EFI_INVALID_PARAMETER for a malformed table, no BIOS ID
// region, no ID in it or another ID.
typedef EFI_STATUS(EFIAPI *FLASH_UPDATE_BIOS_CHECK)(IN FLASH_UPDATE_PROTOCOL *This,
                                                    IN UINT8 *Image, IN UINTN ImageSize);

// Seven members in slot order, nothing else.
struct _FLASH_UPDATE_PROTOCOL {
  FLASH_UPDATE_ERASE Erase;
  FLASH_UPDATE_WRITE Write;
  FLASH_UPDATE_READ Read;
  FLASH_UPDATE_ERASE_WRITE EraseWrite;
  FLASH_UPDATE_BIOS Update;
  FLASH_UPDATE_VERIFY Verify;
  FLASH_UPDATE_BIOS_CHECK BiosCheck;
};
