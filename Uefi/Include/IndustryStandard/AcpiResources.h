// ACPI resource descriptors that firmware interfaces hand out outside the
// ACPI tables: the QWORD address space descriptor and the end tag. The PCI
// I/O protocol's GetBarAttributes describes a BAR with one address space
// descriptor followed by an end tag.

#pragma once

#include <Base.h>

// Large resource item tags as the first byte of a descriptor.
#define ACPI_QWORD_ADDRESS_SPACE_DESCRIPTOR 0x8A
// Small resource item: the end tag with its length of 1 in the low bits.
#define ACPI_END_TAG_DESCRIPTOR 0x79

// ResType of an address space descriptor.
#define ACPI_ADDRESS_SPACE_TYPE_MEM 0x00
#define ACPI_ADDRESS_SPACE_TYPE_IO 0x01
#define ACPI_ADDRESS_SPACE_TYPE_BUS 0x02

// GenFlag: the minimum and maximum addresses are fixed.
#define EFI_ACPI_ADDRESS_SPACE_MIN_FIXED BIT2
#define EFI_ACPI_ADDRESS_SPACE_MAX_FIXED BIT3

// SpecificFlag of a memory range: cacheability in bits 2:1.
#define EFI_ACPI_MEMORY_RESOURCE_SPECIFIC_FLAG_NON_CACHEABLE 0x00
#define EFI_ACPI_MEMORY_RESOURCE_SPECIFIC_FLAG_CACHEABLE 0x02
#define EFI_ACPI_MEMORY_RESOURCE_SPECIFIC_FLAG_CACHEABLE_WRITE_COMBINING 0x04
#define EFI_ACPI_MEMORY_RESOURCE_SPECIFIC_FLAG_CACHEABLE_PREFETCHABLE 0x06

#pragma pack(push, 1)

// Len counts the bytes after the Len field: 0x2B.
typedef struct {
  UINT8 Desc;
  UINT16 Len;
  UINT8 ResType;
  UINT8 GenFlag;
  UINT8 SpecificFlag;
  UINT64 AddrSpaceGranularity;  // 32 or 64 for memory: the width of the decoder
  UINT64 AddrRangeMin;
  UINT64 AddrRangeMax;
  UINT64 AddrTranslationOffset;
  UINT64 AddrLen;
} EFI_ACPI_ADDRESS_SPACE_DESCRIPTOR;

// Checksum 0: the resource list is not checked.
typedef struct {
  UINT8 Desc;
  UINT8 Checksum;
} EFI_ACPI_END_TAG_DESCRIPTOR;

#pragma pack(pop)

static_assert(sizeof(EFI_ACPI_ADDRESS_SPACE_DESCRIPTOR) == 46);
static_assert(sizeof(EFI_ACPI_END_TAG_DESCRIPTOR) == 2);
