// The entry of RomRefreshDxe: finds the platform's SPI flash protocol and
// installs the flash-update service over it. Without the SPI flash protocol
// there is nothing to serve: the service is not installed.

#include "RomRefreshDxe.h"

#include <PlatformBuildSettings.h>

#include <Library/DebugLib.h>
#include <Library/MemoryAllocationLib.h>
#include <Library/UefiBootServicesTableLib.h>

// Nothing is allocated until the SPI flash protocol is found, and the service is installed only
// once its record is filled in, because callers can reach it from then on.
EFI_STATUS EFIAPI RomRefreshDxeEntryPoint(IN EFI_HANDLE ImageHandle, IN EFI_SYSTEM_TABLE *SystemTable) {
  (VOID)SystemTable;
  ZEMA_SPI_FLASH_PROTOCOL *SpiFlash = NULL;
  EFI_STATUS Status = gBS->LocateProtocol(&gZemaSpiFlashProtocolGuid, NULL, (VOID **)&SpiFlash);
  // A locate that succeeds but yields a null pointer is refused too. Status is then a success, so
  // the assert stays quiet and the fixed EFI_NOT_FOUND tells the caller.
  if (EFI_ERROR(Status) || SpiFlash == NULL) {
    ASSERT_EFI_ERROR(Status);
    DEBUG((DEBUG_ERROR, "[%a] no SPI flash protocol (%r): the flash-update service is not installed\n",
           __func__, Status));
    return EFI_NOT_FOUND;
  }
  if (PLATFORM_TRUSTED_UPDATE_KEY_IS_TEST_KEY) {
    DEBUG((DEBUG_WARN, "[%a] BIOS update signatures are checked against the test-only key\n", __func__));
  }

  // Zeroed memory leaves KeptTable and DigestContext NULL; ReleaseVerifyDigest takes the latter to
  // mean no check is in progress.
  ROM_REFRESH_PRIVATE_DATA *Private = (ROM_REFRESH_PRIVATE_DATA *)AllocateZeroPool(sizeof(*Private));
  if (Private == NULL) {
    return EFI_OUT_OF_RESOURCES;
  }
  Private->Signature = ROM_REFRESH_PRIVATE_SIGNATURE;
  Private->Handle = ImageHandle;
  Private->SpiFlash = SpiFlash;
  Private->FlashUpdate.Erase = FlashUpdateErase;
  Private->FlashUpdate.Write = FlashUpdateWrite;
  Private->FlashUpdate.Read = FlashUpdateRead;
  Private->FlashUpdate.EraseWrite = FlashUpdateEraseWrite;
  Private->FlashUpdate.Update = FlashUpdateBios;
  Private->FlashUpdate.Verify = FlashUpdateVerify;
  Private->FlashUpdate.BiosCheck = BiosCheck;

  // The interface lies inside the pool record, so the record must stay allocated while installed
  // and is freed only when the install fails. If Handle is NULL, as in the tests, the boot service
  // creates one and stores it there.
  Status = gBS->InstallMultipleProtocolInterfaces(&Private->Handle, &gFlashUpdateProtocolGuid,
                                                  &Private->FlashUpdate, NULL);
  if (EFI_ERROR(Status)) {
    DEBUG((DEBUG_ERROR, "[%a] installing the flash-update service: %r\n", __func__, Status));
    FreePool(Private);
  }
  return Status;
}
