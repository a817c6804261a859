// Checks of a BIOS image before anything of it is written: its region
// table and its BIOS ID against the running firmware's. Every offset, base
// and size the image states is checked against the image, in 64-bit
// arithmetic, before it is used.

#pragma once

#include <Uefi.h>

#include <BiosImage.h>

// The entry Index of a table FindRegionTable returned.
inline BIOS_REGION_ENTRY *RegionTableEntry(IN BIOS_REGION_TABLE *Table, IN UINT32 Index) {
  return (BIOS_REGION_ENTRY *)((UINT8 *)Table + BIOS_REGION_ENTRIES_OFFSET) + Index;
}

// Finds the region table: the first "$BI$" at an image offset that is a
// multiple of 16, and returns a pool copy of it (HeaderLength + Count x 88
// bytes) in *Table, which the caller frees.
//   EFI_NOT_FOUND          no signature on the grid
//   EFI_INVALID_PARAMETER  no image; or the table found is malformed: its
//                          header or its entries run past the image,
//                          HeaderLength is below 0x38, or an entry's Base
//                          and Size reach past the image or past 4 GiB
//   EFI_OUT_OF_RESOURCES   no pool for the copy
EFI_STATUS FindRegionTable(IN UINT8 *Image, IN UINTN ImageSize, OUT BIOS_REGION_TABLE **Table);

// Whether the image belongs to the running firmware's BIOS line: the ID
// line in the first BIOS ID region of the table must be the running ID
// line (at RUNNING_BIOS_ID_ADDRESS), up to and including its line feed.
//   EFI_SUCCESS            the same line, or the running firmware has no ID
//   EFI_INVALID_PARAMETER  no BIOS ID region; no ID in it; another line; a
//                          running ID without a line feed in 256 bytes
//   EFI_DEVICE_ERROR       the running firmware's flash area is not there
// Table comes from FindRegionTable on the same image.
EFI_STATUS CheckBiosId(IN UINT8 *Image, IN UINTN ImageSize, IN BIOS_REGION_TABLE *Table);
