// RomRefreshDxe: the BIOS flash-update service. It installs
// FLASH_UPDATE_PROTOCOL on its image handle, over the platform's SPI flash
// protocol, and keeps its state in one record until boot services end.

#pragma once

#include <Uefi.h>

#include <BiosImage.h>
#include <Protocol/FlashUpdate.h>
#include <Protocol/ZemaSpiFlash.h>

#define ROM_REFRESH_PRIVATE_SIGNATURE SIGNATURE_32('r', 'o', 'm', 'r')

typedef struct {
  UINT32 Signature;  // ROM_REFRESH_PRIVATE_SIGNATURE
  EFI_HANDLE Handle;
  FLASH_UPDATE_PROTOCOL FlashUpdate;  // installed on Handle
  ZEMA_SPI_FLASH_PROTOCOL *SpiFlash;
  // The region table of the image the last BiosCheck looked at (a pool
  // copy), or NULL.
  BIOS_REGION_TABLE *KeptTable;
  // The digest of a Verify in progress (an OpenSSL EVP_MD_CTX), or NULL
  // between a finish or a failed step and the next begin.
  VOID *DigestContext;
} ROM_REFRESH_PRIVATE_DATA;

// The record behind This, or NULL (logged) when This is not an instance of
// this driver.
ROM_REFRESH_PRIVATE_DATA *RomRefreshPrivateFromThis(IN FLASH_UPDATE_PROTOCOL *This);

EFI_STATUS EFIAPI RomRefreshDxeEntryPoint(IN EFI_HANDLE ImageHandle, IN EFI_SYSTEM_TABLE *SystemTable);

// The members, in slot order.
EFI_STATUS EFIAPI FlashUpdateErase(IN FLASH_UPDATE_PROTOCOL *This, IN UINT32 Offset, IN UINTN Length);
EFI_STATUS EFIAPI FlashUpdateWrite(IN FLASH_UPDATE_PROTOCOL *This, IN UINT32 Offset, IN VOID *Buffer,
                                   IN UINTN Length);
EFI_STATUS EFIAPI FlashUpdateRead(IN FLASH_UPDATE_PROTOCOL *This, IN UINT32 Offset, OUT VOID *Buffer,
                                  IN UINTN Length);
EFI_STATUS EFIAPI FlashUpdateEraseWrite(IN FLASH_UPDATE_PROTOCOL *This, IN UINT32 Offset, IN VOID *Buffer,
                                        IN UINTN Length);
EFI_STATUS EFIAPI FlashUpdateBios(IN FLASH_UPDATE_PROTOCOL *This, IN UINT8 *Image, IN UINTN ImageSize);
EFI_STATUS EFIAPI FlashUpdateVerify(IN FLASH_UPDATE_PROTOCOL *This, IN FLASH_VERIFY_REQUEST *Request);
EFI_STATUS EFIAPI BiosCheck(IN FLASH_UPDATE_PROTOCOL *This, IN UINT8 *Image, IN UINTN ImageSize);

// Frees the digest context of a Verify in progress, if any.
VOID ReleaseVerifyDigest(IN OUT ROM_REFRESH_PRIVATE_DATA *Private);
