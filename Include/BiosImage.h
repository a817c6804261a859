// The BIOS image format: a whole-flash image (a byte at image offset N
// belongs at flash offset N) that carries a region table and, in its BIOS
// region, a BIOS ID.
//
// The region table lies on a 16-byte boundary of the image and starts with
// BIOS_REGION_TABLE_SIGNATURE. Its entries follow at offset
// BIOS_REGION_ENTRIES_OFFSET (HeaderLength is 0x38 in a well-formed table).
// Region bases are image and flash offsets alike.
//
// A BIOS ID is the marker "$BIOSID$" at a 16-byte aligned offset within the
// first 0x400 bytes of an area, followed directly by the ID text, an ASCII
// line ending with a line feed. In a new image the area is the start of the
// first BIOS_REGION_TYPE_BIOS_ID region; in the running firmware it is
// RUNNING_BIOS_ID_ADDRESS (FlashLayout.h).

#pragma once

#include <Uefi.h>

// "$BI$" as a little-endian UINT32.
#define BIOS_REGION_TABLE_SIGNATURE SIGNATURE_32('$', 'B', 'I', '$')
#define BIOS_REGION_TABLE_ALIGNMENT 16

// The region that carries the BIOS ID.
#define BIOS_REGION_TYPE_BIOS_ID 3
// Regions an update never rewrites.
#define BIOS_REGION_TYPE_PRESERVED 5
#define BIOS_REGION_TYPE_PRESERVED_OEM 0x81

#define BIOS_REGION_NAME_LENGTH 32

#pragma pack(1)

typedef struct {
  UINT32 Signature;     // BIOS_REGION_TABLE_SIGNATURE
  UINT32 HeaderLength;  // bytes before the first entry
  UINT8 Reserved08[12];
  UINT64 BiosBase;  // shown in the debug log only
  UINT64 ReadSize;  // the buffer an update reads the current flash into
  UINT32 Count;     // entries
  UINT8 Reserved28[16];
} BIOS_REGION_TABLE;

typedef struct {
  UINT32 Type;
  UINT64 Base;  // image and flash offset
  UINT64 Size;  // bytes; 0: the entry is skipped
  UINT32 Reserved14;
  CHAR16 Name[BIOS_REGION_NAME_LENGTH];  // NUL-terminated display name
} BIOS_REGION_ENTRY;

#pragma pack()

static_assert(sizeof(BIOS_REGION_TABLE) == 0x38);
static_assert(OFFSET_OF(BIOS_REGION_TABLE, BiosBase) == 0x14);
static_assert(OFFSET_OF(BIOS_REGION_TABLE, ReadSize) == 0x1C);
static_assert(OFFSET_OF(BIOS_REGION_TABLE, Count) == 0x24);
static_assert(sizeof(BIOS_REGION_ENTRY) == 88);
static_assert(OFFSET_OF(BIOS_REGION_ENTRY, Name) == 0x18);

#define BIOS_REGION_ENTRIES_OFFSET sizeof(BIOS_REGION_TABLE)

#define BIOS_ID_MARKER "$BIOSID$"
#define BIOS_ID_MARKER_LENGTH 8
#define BIOS_ID_MARKER_ALIGNMENT 16
#define BIOS_ID_SEARCH_LENGTH 0x400
// The longest ID line read, its line feed included.
#define BIOS_ID_MAX_LINE 256
