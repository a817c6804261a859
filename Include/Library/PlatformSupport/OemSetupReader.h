// Reading the OEM setup variables OemConfig and OemConfig1 with a fallback
// to built-in defaults, so that every driver sees the same value for a
// setting that was never stored (first boot, cleared NVRAM, a variable of
// the wrong size).
//
// A few default bytes depend on the board and are read afresh at each fill:
//   OemConfig  byte 960  1 when the block's CPU kind word is 1 or 4, else 0
//   OemConfig1 byte 104  (block CPU frequency code >> 1) & 0x7F
//   OemConfig1 byte 203  1 when the block's battery back-up word is 0x3B3B3B3B
//   OemConfig1 byte 250  low byte of the block's CPU kind word
//   OemConfig1 byte 268  bit 1 of CPLD register 0x74
//
// Nothing here writes a variable: a missing one stays missing until the
// synchronisation driver or the setup UI creates it.

#pragma once

#include <Uefi.h>

#include <OemSetupVariables.h>

// What DxeGetOemConfigVar answers for a (GUID, name) pair it does not serve,
// or for an Offset outside the record.
#define OEM_CONFIG_VAR_INVALID 0xFFFFFFFFU

// Defaults images' values a driver needs by name.
#define OEM_CONFIG1_CERTIFICATE_WARNING_TIME_DEFAULT 90  // days

// The reader's buffer holds the larger record.
#define OEM_SETUP_READ_BUFFER_SIZE OEM_CONFIG1_SIZE

// The byte at Offset of OemConfig (read as OEM_CONFIG_SIZE bytes) or
// OemConfig1 (OEM_CONFIG1_SIZE bytes). When GetVariable fails (absent,
// stored larger than the record, device error) the byte comes from the
// variable's defaults image; a stored variable shorter than the record
// reads 0 beyond its end.
//
// OEM_CONFIG_VAR_INVALID, without calling GetVariable, when the pair is
// neither (gOemConfigGuid, "OemConfig") nor (gOemConfig1Guid, "OemConfig1")
// (the GUID is compared first, then the name), and when Offset lies outside
// the record (logged).
UINT32 EFIAPI DxeGetOemConfigVar(IN EFI_GUID *VendorGuid, IN CONST CHAR16 *VariableName,
                                 IN UINT32 Offset);

// DxeGetOemConfigVar on the OemConfig pair.
UINT32 EFIAPI DxeGetOemConfigVar(IN UINT32 Offset);

// Reads OemConfig into Buffer, or fills Buffer with its defaults image when
// the read fails; a stored variable shorter than the record leaves 0 in the
// rest of Buffer. *SrIovSystemPageSize is OemConfig1 byte 216, or 0 when
// OemConfig1 cannot be read.
VOID EFIAPI GetOemConfigData(OUT OEM_CONFIG_DATA *Buffer, OUT UINT8 *SrIovSystemPageSize);

// Write the whole defaults image into Buffer: every byte not in the image
// is set to 0.
VOID EFIAPI InitOemConfigDefault(OUT OEM_CONFIG_DATA *Buffer);
VOID EFIAPI InitOemConfig1Default(OUT OEM_CONFIG_DATA_1 *Buffer);

// Apply the defaults over a record read from the variable: every field that
// has a built-in default (the board-dependent bytes included) gets it, and
// every other byte stays as it is in Buffer.
VOID EFIAPI ApplyOemConfigDefault(IN OUT OEM_CONFIG_DATA *Buffer);
VOID EFIAPI ApplyOemConfig1Default(IN OUT OEM_CONFIG_DATA_1 *Buffer);

// The older OemConfig1 image the memory backup driver falls back to. It
// differs from InitOemConfig1Default in four bytes: 91 PfNumConfig1 = 4,
// 100 PxeRetry = 1, 200 Type2VersionCustom = 0, 279 UefiShellEnable = 0.
VOID EFIAPI InitOemConfig1DefaultForBackup(OUT OEM_CONFIG_DATA_1 *Buffer);

// OemConfig1 byte 253 (X4PortGen4WorkAround), through DxeGetOemConfigVar.
UINT32 EFIAPI GetOemConfig1PcieOption(VOID);
