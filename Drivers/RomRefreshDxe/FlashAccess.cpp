// The raw members: erase, write and read go to the platform's SPI flash
// protocol unchanged; EraseWrite is an erase followed by a write.

#include "RomRefreshDxe.h"

#include <Library/DebugLib.h>

ROM_REFRESH_PRIVATE_DATA *RomRefreshPrivateFromThis(IN FLASH_UPDATE_PROTOCOL *This) {
  if (This == NULL) {
    DEBUG((DEBUG_ERROR, "[%a] no protocol instance\n", __func__));
    return NULL;
  }
  ROM_REFRESH_PRIVATE_DATA *Private = BASE_CR(This, ROM_REFRESH_PRIVATE_DATA, FlashUpdate);
  if (Private->Signature != ROM_REFRESH_PRIVATE_SIGNATURE) {
    DEBUG((DEBUG_ERROR, "[%a] not an instance of this flash-update service\n", __func__));
    return NULL;
  }
  return Private;
}

EFI_STATUS EFIAPI FlashUpdateErase(IN FLASH_UPDATE_PROTOCOL *This, IN UINT32 Offset, IN UINTN Length) {
  ROM_REFRESH_PRIVATE_DATA *Private = RomRefreshPrivateFromThis(This);
  if (Private == NULL) {
    return EFI_INVALID_PARAMETER;
  }
  return Private->SpiFlash->Erase(Private->SpiFlash, Offset, Length);
}

EFI_STATUS EFIAPI FlashUpdateWrite(IN FLASH_UPDATE_PROTOCOL *This, IN UINT32 Offset, IN VOID *Buffer,
                                   IN UINTN Length) {
  ROM_REFRESH_PRIVATE_DATA *Private = RomRefreshPrivateFromThis(This);
  if (Private == NULL) {
    return EFI_INVALID_PARAMETER;
  }
  return Private->SpiFlash->Write(Private->SpiFlash, Offset, Buffer, Length);
}

EFI_STATUS EFIAPI FlashUpdateRead(IN FLASH_UPDATE_PROTOCOL *This, IN UINT32 Offset, OUT VOID *Buffer,
                                  IN UINTN Length) {
  ROM_REFRESH_PRIVATE_DATA *Private = RomRefreshPrivateFromThis(This);
  if (Private == NULL) {
    return EFI_INVALID_PARAMETER;
  }
  return Private->SpiFlash->Read(Private->SpiFlash, Offset, Buffer, Length);
}

// Writing over a range whose erase failed would leave it half old, half
// new: the erase's failure is returned and nothing is written.
EFI_STATUS EFIAPI FlashUpdateEraseWrite(IN FLASH_UPDATE_PROTOCOL *This, IN UINT32 Offset, IN VOID *Buffer,
                                        IN UINTN Length) {
  EFI_STATUS Status = FlashUpdateErase(This, Offset, Length);
  if (EFI_ERROR(Status)) {
    DEBUG((DEBUG_ERROR, "[%a] erase of 0x%lx bytes at 0x%x: %r\n", __func__, (UINT64)Length, Offset, Status));
    return Status;
  }
  return FlashUpdateWrite(This, Offset, Buffer, Length);
}
