// ZEMA_SPI_FLASH_PROTOCOL: the platform's access to the SPI flash part,
// installed outside the system. Offsets are byte offsets from the start of
// the part.
//
// What the system relies on: Read fills Buffer with Length bytes from
// Offset; Erase sets Length bytes from Offset to 0xFF; Write leaves the
// given bytes at Offset, after an Erase or without one; each returns an
// EFI status. How the controller is driven, the erase granularity and the
// timing are the platform's.

#pragma once

#include <Uefi.h>

#define ZEMA_SPI_FLASH_PROTOCOL_GUID \
  { 0x339132DC, 0xCED7, 0x4F84, { 0xAA, 0xE7, 0x2E, 0xC4, 0xF9, 0x14, 0x38, 0x2F } }

inline EFI_GUID gZemaSpiFlashProtocolGuid = ZEMA_SPI_FLASH_PROTOCOL_GUID;

typedef struct _ZEMA_SPI_FLASH_PROTOCOL ZEMA_SPI_FLASH_PROTOCOL;

typedef EFI_STATUS(EFIAPI *ZEMA_SPI_FLASH_ERASE)(IN ZEMA_SPI_FLASH_PROTOCOL *This,
                                                 IN UINT32 Offset, IN UINTN Length);
typedef EFI_STATUS(EFIAPI *ZEMA_SPI_FLASH_WRITE)(IN ZEMA_SPI_FLASH_PROTOCOL *This,
                                                 IN UINT32 Offset, IN VOID *Buffer,
                                                 IN UINTN Length);
typedef EFI_STATUS(EFIAPI *ZEMA_SPI_FLASH_READ)(IN ZEMA_SPI_FLASH_PROTOCOL *This,
                                                IN UINT32 Offset, OUT VOID *Buffer,
                                                IN UINTN Length);

// The slots the system uses, in their order.
struct _ZEMA_SPI_FLASH_PROTOCOL {
  ZEMA_SPI_FLASH_ERASE Erase;
  ZEMA_SPI_FLASH_WRITE Write;
  ZEMA_SPI_FLASH_READ Read;
};
