// The platform HOB that the earlier boot stages make before DXE. Its
// presence opens the debug gate; its data (DIMM records, rank margins,
// interleave and NUMA flags, persistent-memory regions) is described by the
// drivers that read it.

#pragma once

#include <Uefi/UefiBaseType.h>

#define MEMORY_MAP_GUID \
  { 0xF8870015, 0x6994, 0x4B98, { 0x95, 0xA2, 0xBD, 0x56, 0xDA, 0x91, 0xC0, 0x7F } }

inline EFI_GUID gMemoryMapGuid = MEMORY_MAP_GUID;
