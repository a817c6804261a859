// DefaultsMirrorDxe: keeps a copy of the setup defaults in a fixed area of
// the SPI flash, for code that cannot read UEFI variables. At every boot it
// builds the OemConfig and OemConfig1 images (the built-in defaults applied
// over the stored variables) and takes the SecureBoot byte, compares the
// three with the flash copy and rewrites the copy when anything differs. It
// installs nothing and keeps nothing after its entry.

#pragma once

#include <Uefi.h>

#include <OemSetupVariables.h>
#include <Protocol/ZemaSpiFlash.h>

#pragma pack(1)

// The three images of the mirror, each at its own flash offset
// (FlashLayout.h: SETUP_DEFAULTS_MIRROR_*_OFFSET).
typedef struct {
  // OemConfig with its defaults applied and PciePortDresk (bytes 289..368)
  // all 1.
  OEM_CONFIG_DATA OemConfig;
  // OemConfig1 with its defaults applied.
  OEM_CONFIG_DATA_1 OemConfig1;
  // The SecureBoot variable's byte.
  UINT8 SecureBoot;
} SETUP_DEFAULTS_FLASH_MIRROR;

#pragma pack()

static_assert(sizeof(SETUP_DEFAULTS_FLASH_MIRROR) == OEM_CONFIG_SIZE + OEM_CONFIG1_SIZE + SECURE_BOOT_SETTING_SIZE);

// The entry: the mirror brought up to date. The status of the first
// variable read, protocol lookup, flash read or flash write that failed;
// EFI_SUCCESS when the flash copy was up to date or has been rewritten.
EFI_STATUS EFIAPI DummyDxeEntry(IN EFI_HANDLE ImageHandle, IN EFI_SYSTEM_TABLE *SystemTable);

// The images the mirror should hold, from the variables; the status of the
// first read that failed.
EFI_STATUS GetSetupVariable(OUT SETUP_DEFAULTS_FLASH_MIRROR *Mirror);

// What the flash holds in the three areas, read in order; the status of the
// first read that failed.
EFI_STATUS GetSetupVarFlashData(IN ZEMA_SPI_FLASH_PROTOCOL *SpiFlash, OUT SETUP_DEFAULTS_FLASH_MIRROR *Mirror);
