// ACPI definitions shared by every table: the description header, the root
// system description pointer (revision 2), the XSDT, the table signatures
// and the Generic Address Structure.
//
// All structures are packed: ACPI tables are byte streams, and the 64-bit
// fields of the description header and the RSDP sit at offsets that are not
// multiples of eight.

#pragma once

#include <Base.h>

#pragma pack(push, 1)

// Signature and length: the start of every table, the FACS included.
typedef struct {
  UINT32 Signature;
  UINT32 Length;
} EFI_ACPI_COMMON_HEADER;
static_assert(sizeof(EFI_ACPI_COMMON_HEADER) == 8);

// The header of every description table except the FACS. Checksum makes
// the byte sum of the whole table (Length bytes) zero.
typedef struct {
  UINT32 Signature;
  UINT32 Length;
  UINT8 Revision;
  UINT8 Checksum;
  UINT8 OemId[6];
  UINT64 OemTableId;
  UINT32 OemRevision;
  UINT32 CreatorId;
  UINT32 CreatorRevision;
} EFI_ACPI_DESCRIPTION_HEADER;
static_assert(sizeof(EFI_ACPI_DESCRIPTION_HEADER) == 36);
static_assert(OFFSET_OF(EFI_ACPI_DESCRIPTION_HEADER, Checksum) == 9);
static_assert(OFFSET_OF(EFI_ACPI_DESCRIPTION_HEADER, OemTableId) == 16);

// The root system description pointer of ACPI 2.0 and later. Checksum
// covers the first 20 bytes (the ACPI 1.0 structure), ExtendedChecksum all
// Length bytes.
typedef struct {
  UINT64 Signature;
  UINT8 Checksum;
  UINT8 OemId[6];
  UINT8 Revision;
  UINT32 RsdtAddress;
  UINT32 Length;
  UINT64 XsdtAddress;
  UINT8 ExtendedChecksum;
  UINT8 Reserved[3];
} EFI_ACPI_2_0_ROOT_SYSTEM_DESCRIPTION_POINTER;
static_assert(sizeof(EFI_ACPI_2_0_ROOT_SYSTEM_DESCRIPTION_POINTER) == 36);
static_assert(OFFSET_OF(EFI_ACPI_2_0_ROOT_SYSTEM_DESCRIPTION_POINTER, RsdtAddress) == 16);
static_assert(OFFSET_OF(EFI_ACPI_2_0_ROOT_SYSTEM_DESCRIPTION_POINTER, XsdtAddress) == 24);
static_assert(OFFSET_OF(EFI_ACPI_2_0_ROOT_SYSTEM_DESCRIPTION_POINTER, ExtendedChecksum) == 32);

#define EFI_ACPI_2_0_ROOT_SYSTEM_DESCRIPTION_POINTER_SIGNATURE \
  SIGNATURE_64('R', 'S', 'D', ' ', 'P', 'T', 'R', ' ')
#define EFI_ACPI_2_0_ROOT_SYSTEM_DESCRIPTION_POINTER_REVISION 0x02
// The part of the RSDP that Checksum covers.
#define EFI_ACPI_1_0_ROOT_SYSTEM_DESCRIPTION_POINTER_LENGTH 20

// The XSDT is a description header followed by the 64-bit physical
// addresses of the other description tables. The first entry is at offset
// 36, so the entries are only 4-byte aligned.
typedef struct {
  EFI_ACPI_DESCRIPTION_HEADER Header;
  // UINT64 Entry[(Header.Length - 36) / 8] follows.
} EFI_ACPI_EXTENDED_SYSTEM_DESCRIPTION_TABLE_HEADER;
static_assert(sizeof(EFI_ACPI_EXTENDED_SYSTEM_DESCRIPTION_TABLE_HEADER) == 36);

#define EFI_ACPI_EXTENDED_SYSTEM_DESCRIPTION_TABLE_REVISION 0x01

// The Generic Address Structure: where a register lives.
typedef struct {
  UINT8 AddressSpaceId;
  UINT8 RegisterBitWidth;
  UINT8 RegisterBitOffset;
  UINT8 AccessSize;
  UINT64 Address;
} EFI_ACPI_GENERIC_ADDRESS_STRUCTURE;
static_assert(sizeof(EFI_ACPI_GENERIC_ADDRESS_STRUCTURE) == 12);

#pragma pack(pop)

// AddressSpaceId of a Generic Address Structure
#define EFI_ACPI_SYSTEM_MEMORY 0x00
#define EFI_ACPI_SYSTEM_IO 0x01
#define EFI_ACPI_PCI_CONFIGURATION_SPACE 0x02
#define EFI_ACPI_EMBEDDED_CONTROLLER 0x03
#define EFI_ACPI_SMBUS 0x04
#define EFI_ACPI_SYSTEM_CMOS 0x05
#define EFI_ACPI_PCI_BAR_TARGET 0x06
#define EFI_ACPI_IPMI 0x07
#define EFI_ACPI_GENERAL_PURPOSE_IO 0x08
#define EFI_ACPI_GENERIC_SERIAL_BUS 0x09
#define EFI_ACPI_PLATFORM_COMMUNICATION_CHANNEL 0x0A
#define EFI_ACPI_FUNCTIONAL_FIXED_HARDWARE 0x7F

// AccessSize of a Generic Address Structure
#define EFI_ACPI_UNDEFINED 0
#define EFI_ACPI_BYTE 1
#define EFI_ACPI_WORD 2
#define EFI_ACPI_DWORD 3
#define EFI_ACPI_QWORD 4

//
// Table signatures
//
#define EFI_ACPI_ROOT_SYSTEM_DESCRIPTION_TABLE_SIGNATURE SIGNATURE_32('R', 'S', 'D', 'T')
#define EFI_ACPI_EXTENDED_SYSTEM_DESCRIPTION_TABLE_SIGNATURE SIGNATURE_32('X', 'S', 'D', 'T')
#define EFI_ACPI_FIXED_ACPI_DESCRIPTION_TABLE_SIGNATURE SIGNATURE_32('F', 'A', 'C', 'P')
#define EFI_ACPI_FIRMWARE_ACPI_CONTROL_STRUCTURE_SIGNATURE SIGNATURE_32('F', 'A', 'C', 'S')
#define EFI_ACPI_DIFFERENTIATED_SYSTEM_DESCRIPTION_TABLE_SIGNATURE SIGNATURE_32('D', 'S', 'D', 'T')
#define EFI_ACPI_SECONDARY_SYSTEM_DESCRIPTION_TABLE_SIGNATURE SIGNATURE_32('S', 'S', 'D', 'T')
#define EFI_ACPI_MULTIPLE_APIC_DESCRIPTION_TABLE_SIGNATURE SIGNATURE_32('A', 'P', 'I', 'C')
#define EFI_ACPI_GENERIC_TIMER_DESCRIPTION_TABLE_SIGNATURE SIGNATURE_32('G', 'T', 'D', 'T')
#define EFI_ACPI_SERIAL_PORT_CONSOLE_REDIRECTION_TABLE_SIGNATURE SIGNATURE_32('S', 'P', 'C', 'R')
#define EFI_ACPI_DEBUG_PORT_2_TABLE_SIGNATURE SIGNATURE_32('D', 'B', 'G', '2')
#define EFI_ACPI_PCI_EXPRESS_MEMORY_MAPPED_CONFIGURATION_SPACE_BASE_ADDRESS_DESCRIPTION_TABLE_SIGNATURE \
  SIGNATURE_32('M', 'C', 'F', 'G')
#define EFI_ACPI_IO_REMAPPING_TABLE_SIGNATURE SIGNATURE_32('I', 'O', 'R', 'T')
#define EFI_ACPI_PROCESSOR_PROPERTIES_TOPOLOGY_TABLE_SIGNATURE SIGNATURE_32('P', 'P', 'T', 'T')
#define EFI_ACPI_SYSTEM_RESOURCE_AFFINITY_TABLE_SIGNATURE SIGNATURE_32('S', 'R', 'A', 'T')
#define EFI_ACPI_SYSTEM_LOCALITY_INFORMATION_TABLE_SIGNATURE SIGNATURE_32('S', 'L', 'I', 'T')
#define EFI_ACPI_HETEROGENEOUS_MEMORY_ATTRIBUTE_TABLE_SIGNATURE SIGNATURE_32('H', 'M', 'A', 'T')
#define EFI_ACPI_BOOT_ERROR_RECORD_TABLE_SIGNATURE SIGNATURE_32('B', 'E', 'R', 'T')
#define EFI_ACPI_HARDWARE_ERROR_SOURCE_TABLE_SIGNATURE SIGNATURE_32('H', 'E', 'S', 'T')
#define EFI_ACPI_ERROR_RECORD_SERIALIZATION_TABLE_SIGNATURE SIGNATURE_32('E', 'R', 'S', 'T')
#define EFI_ACPI_ERROR_INJECTION_TABLE_SIGNATURE SIGNATURE_32('E', 'I', 'N', 'J')
#define EFI_ACPI_PLATFORM_COMMUNICATIONS_CHANNEL_TABLE_SIGNATURE SIGNATURE_32('P', 'C', 'C', 'T')
#define EFI_ACPI_SERVER_PLATFORM_MANAGEMENT_INTERFACE_TABLE_SIGNATURE \
  SIGNATURE_32('S', 'P', 'M', 'I')
#define EFI_ACPI_BOOT_GRAPHICS_RESOURCE_TABLE_SIGNATURE SIGNATURE_32('B', 'G', 'R', 'T')
#define EFI_ACPI_FIRMWARE_PERFORMANCE_DATA_TABLE_SIGNATURE SIGNATURE_32('F', 'P', 'D', 'T')
#define EFI_ACPI_SOFTWARE_DELEGATED_EXCEPTIONS_INTERFACE_TABLE_SIGNATURE \
  SIGNATURE_32('S', 'D', 'E', 'I')
#define EFI_ACPI_TRUSTED_PLATFORM_MODULE_2_TABLE_SIGNATURE SIGNATURE_32('T', 'P', 'M', '2')

static_assert(EFI_ACPI_DIFFERENTIATED_SYSTEM_DESCRIPTION_TABLE_SIGNATURE == 0x54445344U);
static_assert(EFI_ACPI_2_0_ROOT_SYSTEM_DESCRIPTION_POINTER_SIGNATURE == 0x2052545020445352ULL);
