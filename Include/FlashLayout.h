// The board's SPI flash as the firmware reads it, and the fixed places in
// it that several parts of the firmware know.
//
// Two views of the same part: the memory-mapped, read-only window over the
// whole part (flash offset 0 at FLASH_WINDOW_BASE), and the flash area that
// the earlier boot stages leave in memory at FLASH_AREA_BASE, where images
// are read with plain copies (flash offset n at FLASH_AREA_BASE + n). The
// area is what the flash held when the boot started. Writes go through the
// platform's SPI flash protocol (Protocol/ZemaSpiFlash.h) at flash offsets.

#pragma once

#define FLASH_WINDOW_BASE 0x204800000ULL

#define FLASH_AREA_BASE 0x5F000000ULL

// Where the running firmware's BIOS ID is looked for: the start of the
// BIOS region in the flash area (BiosImage.h says how an ID is found).
#define RUNNING_BIOS_ID_ADDRESS 0x5F090000ULL

// The mirror of the setup defaults (SETUP_DEFAULTS_FLASH_MIRROR), at flash
// offsets: the OemConfig image, the OemConfig1 image and the SecureBoot
// byte.
#define SETUP_DEFAULTS_MIRROR_OEM_CONFIG_OFFSET 0xDC8000U
#define SETUP_DEFAULTS_MIRROR_OEM_CONFIG1_OFFSET 0xDC8400U
#define SETUP_DEFAULTS_MIRROR_SECURE_BOOT_OFFSET 0xDC8800U
