/*
 * Builds the wanted setup images from the UEFI variables, reads the copy in SPI flash and writes
 * the copy again if a single byte differs. GetSetupVariable fills one record, GetSetupVarFlashData
 * another of the same layout, and the entry compares the two. A table of areas ties each part of
 * the record to its flash offset and serves both the reads and the writes. The variables come
 * first, so a failed read there ends the run before the flash protocol is even looked up.
 */
#include "DefaultsMirrorDxe.h"

#include <FlashLayout.h>
#include <Guid/GlobalVariable.h>
#include <Library/BaseMemoryLib.h>
#include <Library/DebugLib.h>
#include <Library/PlatformSupport/OemSetupReader.h>
#include <Library/UefiBootServicesTableLib.h>
#include <Library/UefiRuntimeServicesTableLib.h>

namespace {

// One area of the mirror: where it lies in flash and in the record.
struct MIRROR_AREA {
  UINT32 FlashOffset;
  UINTN RecordOffset;
  UINTN Size;
};

// The order here is the order of flash access. After a failed read or write the areas further down
// are not touched.
constexpr MIRROR_AREA mMirrorAreas[] = {
    {SETUP_DEFAULTS_MIRROR_OEM_CONFIG_OFFSET, OFFSET_OF(SETUP_DEFAULTS_FLASH_MIRROR, OemConfig), OEM_CONFIG_SIZE},
    {SETUP_DEFAULTS_MIRROR_OEM_CONFIG1_OFFSET, OFFSET_OF(SETUP_DEFAULTS_FLASH_MIRROR, OemConfig1), OEM_CONFIG1_SIZE},
    {SETUP_DEFAULTS_MIRROR_SECURE_BOOT_OFFSET, OFFSET_OF(SETUP_DEFAULTS_FLASH_MIRROR, SecureBoot),
     SECURE_BOOT_SETTING_SIZE},
};

UINT8 *AreaOf(IN SETUP_DEFAULTS_FLASH_MIRROR *Mirror, IN CONST MIRROR_AREA &Area) {
  return (UINT8 *)Mirror + Area.RecordOffset;
}

// Reads Size bytes of a variable into a zeroed buffer.
EFI_STATUS ReadVariable(IN CONST CHAR16 *Name, IN EFI_GUID *Guid, OUT VOID *Buffer, IN UINTN Size) {
  // A variable shorter than Size leaves zeros at the end, so the image does not depend on what the
  // stack held. A longer one fails with EFI_BUFFER_TOO_SMALL. GetVariable updates only this
  // function's copy of Size, so the caller does not learn the length read.
  ZeroMem(Buffer, Size);
  return gRT->GetVariable(Name, Guid, NULL, &Size, Buffer);
}

}  // namespace

EFI_STATUS GetSetupVariable(OUT SETUP_DEFAULTS_FLASH_MIRROR *Mirror) {
  EFI_STATUS Status = ReadVariable(OEM_CONFIG_NAME, &gOemConfigGuid, &Mirror->OemConfig, OEM_CONFIG_SIZE);
  if (EFI_ERROR(Status)) {
    DEBUG((DEBUG_ERROR, "GetVariable Status = %r\n", Status));
    return Status;
  }
  ApplyOemConfigDefault(&Mirror->OemConfig);
  // Done after the defaults, so these bytes are 1 whatever the variable or the defaults put there.
  SetMem((UINT8 *)&Mirror->OemConfig + OEM_CONFIG_PCIE_PORT_DRESK, OEM_CONFIG_PCIE_PORT_DRESK_COUNT, 1);

  Status = ReadVariable(OEM_CONFIG1_NAME, &gOemConfig1Guid, &Mirror->OemConfig1, OEM_CONFIG1_SIZE);
  if (EFI_ERROR(Status)) {
    DEBUG((DEBUG_ERROR, "GetVariable Status = %r\n", Status));
    return Status;
  }
  ApplyOemConfig1Default(&Mirror->OemConfig1);

  Status = ReadVariable(SECURE_BOOT_SETTING_NAME, &gEfiGlobalVariableGuid, &Mirror->SecureBoot,
                        SECURE_BOOT_SETTING_SIZE);
  if (EFI_ERROR(Status)) {
    DEBUG((DEBUG_ERROR, "[%a][%d]GetVariable Status = %r\n", __func__, __LINE__, Status));
  }
  return Status;
}

EFI_STATUS GetSetupVarFlashData(IN ZEMA_SPI_FLASH_PROTOCOL *SpiFlash, OUT SETUP_DEFAULTS_FLASH_MIRROR *Mirror) {
  ZeroMem(Mirror, sizeof(*Mirror));
  for (CONST MIRROR_AREA &Area : mMirrorAreas) {
    EFI_STATUS Status = SpiFlash->Read(SpiFlash, Area.FlashOffset, AreaOf(Mirror, Area), Area.Size);
    if (EFI_ERROR(Status)) {
      DEBUG((DEBUG_ERROR, "[%a][%d]read Status:%r\n", __func__, __LINE__, Status));
      return Status;
    }
  }
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI DummyDxeEntry(IN EFI_HANDLE ImageHandle, IN EFI_SYSTEM_TABLE *SystemTable) {
  (VOID)ImageHandle;
  (VOID)SystemTable;
  SETUP_DEFAULTS_FLASH_MIRROR Wanted;
  EFI_STATUS Status = GetSetupVariable(&Wanted);
  if (EFI_ERROR(Status)) {
    return Status;
  }

  ZEMA_SPI_FLASH_PROTOCOL *SpiFlash = NULL;
  Status = gBS->LocateProtocol(&gZemaSpiFlashProtocolGuid, NULL, (VOID **)&SpiFlash);
  if (EFI_ERROR(Status)) {
    DEBUG((DEBUG_ERROR, "gZemaSpiFlashProtocolGuid Status=%r\n", Status));
    return Status;
  }

  SETUP_DEFAULTS_FLASH_MIRROR InFlash;
  Status = GetSetupVarFlashData(SpiFlash, &InFlash);
  if (EFI_ERROR(Status)) {
    DEBUG((DEBUG_ERROR, "GetSetupVarFlashData failed! Status:%r\n", Status));
    return Status;
  }
  // A plain byte comparison is enough because the record is packed: there is no padding whose
  // stray content could make equal images differ.
  if (CompareMem(&Wanted, &InFlash, sizeof(Wanted)) == 0) {
    DEBUG((DEBUG_INFO, "[%a] the setup defaults mirror is up to date\n", __func__));
    return EFI_SUCCESS;
  }

  // The part's Write leaves the bytes given in place: no erase first.
  for (CONST MIRROR_AREA &Area : mMirrorAreas) {
    // All three areas are written even if only one differs. If a write fails, the areas before it
    // are already new and the rest old; the next boot finds the difference and writes all three
    // again.
    Status = SpiFlash->Write(SpiFlash, Area.FlashOffset, AreaOf(&Wanted, Area), Area.Size);
    if (EFI_ERROR(Status)) {
      DEBUG((DEBUG_ERROR, "[%a][%d]Write variable failed! Status:%r\n", __func__, __LINE__, Status));
      return Status;
    }
  }
  DEBUG((DEBUG_INFO, "[%a] the setup defaults mirror is written\n", __func__));
  return EFI_SUCCESS;
}
