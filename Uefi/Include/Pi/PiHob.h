// Hand-off blocks (HOBs): the list of records the earlier boot phase leaves
// for the DXE phase, reached through the HOB list configuration table.
//
// Each HOB starts with EFI_HOB_GENERIC_HEADER; HobLength covers the whole
// HOB and is a multiple of 8, so every HOB of the list is 8-byte aligned.
// The list ends with a HOB of type EFI_HOB_TYPE_END_OF_HOB_LIST.

#pragma once

#include <Pi/PiMultiPhase.h>

//
// HOB types
//
#define EFI_HOB_TYPE_HANDOFF 0x0001
#define EFI_HOB_TYPE_MEMORY_ALLOCATION 0x0002
#define EFI_HOB_TYPE_RESOURCE_DESCRIPTOR 0x0003
#define EFI_HOB_TYPE_GUID_EXTENSION 0x0004
#define EFI_HOB_TYPE_FV 0x0005
#define EFI_HOB_TYPE_CPU 0x0006
#define EFI_HOB_TYPE_MEMORY_POOL 0x0007
#define EFI_HOB_TYPE_FV2 0x0009
#define EFI_HOB_TYPE_LOAD_PEIM_UNUSED 0x000A
#define EFI_HOB_TYPE_UEFI_CAPSULE 0x000B
#define EFI_HOB_TYPE_FV3 0x000C
#define EFI_HOB_TYPE_UNUSED 0xFFFE
#define EFI_HOB_TYPE_END_OF_HOB_LIST 0xFFFF

typedef struct {
  UINT16 HobType;
  UINT16 HobLength;
  UINT32 Reserved;
} EFI_HOB_GENERIC_HEADER;

//
// Handoff information table: the first HOB of the list.
//
#define EFI_HOB_HANDOFF_TABLE_VERSION 0x0009

typedef struct {
  EFI_HOB_GENERIC_HEADER Header;
  UINT32 Version;
  EFI_BOOT_MODE BootMode;
  EFI_PHYSICAL_ADDRESS EfiMemoryTop;
  EFI_PHYSICAL_ADDRESS EfiMemoryBottom;
  EFI_PHYSICAL_ADDRESS EfiFreeMemoryTop;
  EFI_PHYSICAL_ADDRESS EfiFreeMemoryBottom;
  EFI_PHYSICAL_ADDRESS EfiEndOfHobList;
} EFI_HOB_HANDOFF_INFO_TABLE;

//
// Memory allocation: a range the earlier phase allocated. Name is zero for
// a plain allocation, or names the use of the range.
//
typedef struct {
  EFI_GUID Name;
  EFI_PHYSICAL_ADDRESS MemoryBaseAddress;
  UINT64 MemoryLength;
  EFI_MEMORY_TYPE MemoryType;
  UINT8 Reserved[4];
} EFI_HOB_MEMORY_ALLOCATION_HEADER;

typedef struct {
  EFI_HOB_GENERIC_HEADER Header;
  EFI_HOB_MEMORY_ALLOCATION_HEADER AllocDescriptor;
  // Further data may follow, as Name defines.
} EFI_HOB_MEMORY_ALLOCATION;

// The stack of the boot processor; AllocDescriptor.Name is
// EFI_HOB_MEMORY_ALLOC_STACK_GUID.
typedef struct {
  EFI_HOB_GENERIC_HEADER Header;
  EFI_HOB_MEMORY_ALLOCATION_HEADER AllocDescriptor;
} EFI_HOB_MEMORY_ALLOCATION_STACK;

// The backing store of processors that have one; AllocDescriptor.Name is
// EFI_HOB_MEMORY_ALLOC_BSP_STORE_GUID.
typedef struct {
  EFI_HOB_GENERIC_HEADER Header;
  EFI_HOB_MEMORY_ALLOCATION_HEADER AllocDescriptor;
} EFI_HOB_MEMORY_ALLOCATION_BSP_STORE;

// A module loaded into the range (the DXE core); AllocDescriptor.Name is
// EFI_HOB_MEMORY_ALLOC_MODULE_GUID.
typedef struct {
  EFI_HOB_GENERIC_HEADER Header;
  EFI_HOB_MEMORY_ALLOCATION_HEADER MemoryAllocationHeader;
  EFI_GUID ModuleName;
  EFI_PHYSICAL_ADDRESS EntryPoint;
} EFI_HOB_MEMORY_ALLOCATION_MODULE;

#define EFI_HOB_MEMORY_ALLOC_STACK_GUID \
  { 0x4ED4BF27, 0x4092, 0x42E9, { 0x80, 0x7D, 0x52, 0x7B, 0x1D, 0x00, 0xC9, 0xBD } }
#define EFI_HOB_MEMORY_ALLOC_BSP_STORE_GUID \
  { 0x564B33CD, 0xC92A, 0x4593, { 0x90, 0xBF, 0x24, 0x73, 0xE4, 0x3C, 0x63, 0x22 } }
#define EFI_HOB_MEMORY_ALLOC_MODULE_GUID \
  { 0xF8E21975, 0x0899, 0x4F58, { 0xA4, 0xBE, 0x55, 0x25, 0xA9, 0xC6, 0xD7, 0x7A } }

inline EFI_GUID gEfiHobMemoryAllocStackGuid = EFI_HOB_MEMORY_ALLOC_STACK_GUID;
inline EFI_GUID gEfiHobMemoryAllocBspStoreGuid = EFI_HOB_MEMORY_ALLOC_BSP_STORE_GUID;
inline EFI_GUID gEfiHobMemoryAllocModuleGuid = EFI_HOB_MEMORY_ALLOC_MODULE_GUID;

//
// Resource descriptor: a range of the system address space and what it is.
//
typedef UINT32 EFI_RESOURCE_TYPE;

#define EFI_RESOURCE_SYSTEM_MEMORY 0x00000000
#define EFI_RESOURCE_MEMORY_MAPPED_IO 0x00000001
#define EFI_RESOURCE_IO 0x00000002
#define EFI_RESOURCE_FIRMWARE_DEVICE 0x00000003
#define EFI_RESOURCE_MEMORY_MAPPED_IO_PORT 0x00000004
#define EFI_RESOURCE_MEMORY_RESERVED 0x00000005
#define EFI_RESOURCE_IO_RESERVED 0x00000006
#define EFI_RESOURCE_MEMORY_UNACCEPTED 0x00000007
#define EFI_RESOURCE_MAX_MEMORY_TYPE 0x00000008

typedef UINT32 EFI_RESOURCE_ATTRIBUTE_TYPE;

// State of the range
#define EFI_RESOURCE_ATTRIBUTE_PRESENT 0x00000001
#define EFI_RESOURCE_ATTRIBUTE_INITIALIZED 0x00000002
#define EFI_RESOURCE_ATTRIBUTE_TESTED 0x00000004
#define EFI_RESOURCE_ATTRIBUTE_READ_PROTECTED 0x00000080
#define EFI_RESOURCE_ATTRIBUTE_WRITE_PROTECTED 0x00000100
#define EFI_RESOURCE_ATTRIBUTE_EXECUTION_PROTECTED 0x00000200
#define EFI_RESOURCE_ATTRIBUTE_READ_ONLY_PROTECTED 0x00040000
#define EFI_RESOURCE_ATTRIBUTE_PERSISTENT 0x00800000
#define EFI_RESOURCE_ATTRIBUTE_MORE_RELIABLE 0x02000000
#define EFI_RESOURCE_ATTRIBUTE_ENCRYPTED 0x04000000
#define EFI_RESOURCE_ATTRIBUTE_SPECIAL_PURPOSE 0x08000000
#define EFI_RESOURCE_ATTRIBUTE_HOT_PLUGGABLE 0x10000000
// Capabilities of the range
#define EFI_RESOURCE_ATTRIBUTE_SINGLE_BIT_ECC 0x00000008
#define EFI_RESOURCE_ATTRIBUTE_MULTIPLE_BIT_ECC 0x00000010
#define EFI_RESOURCE_ATTRIBUTE_ECC_RESERVED_1 0x00000020
#define EFI_RESOURCE_ATTRIBUTE_ECC_RESERVED_2 0x00000040
#define EFI_RESOURCE_ATTRIBUTE_UNCACHEABLE 0x00000400
#define EFI_RESOURCE_ATTRIBUTE_WRITE_COMBINEABLE 0x00000800
#define EFI_RESOURCE_ATTRIBUTE_WRITE_THROUGH_CACHEABLE 0x00001000
#define EFI_RESOURCE_ATTRIBUTE_WRITE_BACK_CACHEABLE 0x00002000
#define EFI_RESOURCE_ATTRIBUTE_16_BIT_IO 0x00004000
#define EFI_RESOURCE_ATTRIBUTE_32_BIT_IO 0x00008000
#define EFI_RESOURCE_ATTRIBUTE_64_BIT_IO 0x00010000
#define EFI_RESOURCE_ATTRIBUTE_UNCACHED_EXPORTED 0x00020000
#define EFI_RESOURCE_ATTRIBUTE_READ_ONLY_PROTECTABLE 0x00080000
#define EFI_RESOURCE_ATTRIBUTE_READ_PROTECTABLE 0x00100000
#define EFI_RESOURCE_ATTRIBUTE_WRITE_PROTECTABLE 0x00200000
#define EFI_RESOURCE_ATTRIBUTE_EXECUTION_PROTECTABLE 0x00400000
#define EFI_RESOURCE_ATTRIBUTE_PERSISTABLE 0x01000000

typedef struct {
  EFI_HOB_GENERIC_HEADER Header;
  EFI_GUID Owner;
  EFI_RESOURCE_TYPE ResourceType;
  EFI_RESOURCE_ATTRIBUTE_TYPE ResourceAttribute;
  EFI_PHYSICAL_ADDRESS PhysicalStart;
  UINT64 ResourceLength;
} EFI_HOB_RESOURCE_DESCRIPTOR;

//
// GUID extension: data of the format Name defines follows the header, up
// to HobLength (which may include padding).
//
typedef struct {
  EFI_HOB_GENERIC_HEADER Header;
  EFI_GUID Name;
} EFI_HOB_GUID_TYPE;

//
// Firmware volumes the earlier phase found
//
typedef struct {
  EFI_HOB_GENERIC_HEADER Header;
  EFI_PHYSICAL_ADDRESS BaseAddress;
  UINT64 Length;
} EFI_HOB_FIRMWARE_VOLUME;

// A firmware volume extracted from a file of another volume.
typedef struct {
  EFI_HOB_GENERIC_HEADER Header;
  EFI_PHYSICAL_ADDRESS BaseAddress;
  UINT64 Length;
  EFI_GUID FvName;
  EFI_GUID FileName;
} EFI_HOB_FIRMWARE_VOLUME2;

// A firmware volume with its authentication status; FvName and FileName
// are valid when ExtractedFv is TRUE.
typedef struct {
  EFI_HOB_GENERIC_HEADER Header;
  EFI_PHYSICAL_ADDRESS BaseAddress;
  UINT64 Length;
  UINT32 AuthenticationStatus;
  BOOLEAN ExtractedFv;
  EFI_GUID FvName;
  EFI_GUID FileName;
} EFI_HOB_FIRMWARE_VOLUME3;

//
// Processor address space sizes, in address bits
//
typedef struct {
  EFI_HOB_GENERIC_HEADER Header;
  UINT8 SizeOfMemorySpace;
  UINT8 SizeOfIoSpace;
  UINT8 Reserved[6];
} EFI_HOB_CPU;

// A pool of HOB memory; the pool's memory follows the header.
typedef struct {
  EFI_HOB_GENERIC_HEADER Header;
} EFI_HOB_MEMORY_POOL;

// A capsule the earlier phase coalesced in memory.
typedef struct {
  EFI_HOB_GENERIC_HEADER Header;
  EFI_PHYSICAL_ADDRESS BaseAddress;
  UINT64 Length;
} EFI_HOB_UEFI_CAPSULE;

static_assert(sizeof(EFI_HOB_GENERIC_HEADER) == 8);
static_assert(sizeof(EFI_HOB_HANDOFF_INFO_TABLE) == 56);
static_assert(sizeof(EFI_HOB_MEMORY_ALLOCATION_HEADER) == 40);
static_assert(sizeof(EFI_HOB_MEMORY_ALLOCATION) == 48);
static_assert(sizeof(EFI_HOB_MEMORY_ALLOCATION_STACK) == 48);
static_assert(sizeof(EFI_HOB_MEMORY_ALLOCATION_BSP_STORE) == 48);
static_assert(sizeof(EFI_HOB_MEMORY_ALLOCATION_MODULE) == 72);
static_assert(sizeof(EFI_HOB_RESOURCE_DESCRIPTOR) == 48);
static_assert(sizeof(EFI_HOB_GUID_TYPE) == 24);
static_assert(sizeof(EFI_HOB_FIRMWARE_VOLUME) == 24);
static_assert(sizeof(EFI_HOB_FIRMWARE_VOLUME2) == 56);
static_assert(sizeof(EFI_HOB_FIRMWARE_VOLUME3) == 64);
static_assert(OFFSET_OF(EFI_HOB_FIRMWARE_VOLUME3, FvName) == 32);
static_assert(sizeof(EFI_HOB_CPU) == 16);
static_assert(sizeof(EFI_HOB_MEMORY_POOL) == 8);
static_assert(sizeof(EFI_HOB_UEFI_CAPSULE) == 24);

// Any HOB of the list, by its type.
typedef union {
  EFI_HOB_GENERIC_HEADER *Header;
  EFI_HOB_HANDOFF_INFO_TABLE *HandoffInformationTable;
  EFI_HOB_MEMORY_ALLOCATION *MemoryAllocation;
  EFI_HOB_MEMORY_ALLOCATION_BSP_STORE *MemoryAllocationBspStore;
  EFI_HOB_MEMORY_ALLOCATION_STACK *MemoryAllocationStack;
  EFI_HOB_MEMORY_ALLOCATION_MODULE *MemoryAllocationModule;
  EFI_HOB_RESOURCE_DESCRIPTOR *ResourceDescriptor;
  EFI_HOB_GUID_TYPE *Guid;
  EFI_HOB_FIRMWARE_VOLUME *FirmwareVolume;
  EFI_HOB_FIRMWARE_VOLUME2 *FirmwareVolume2;
  EFI_HOB_FIRMWARE_VOLUME3 *FirmwareVolume3;
  EFI_HOB_CPU *Cpu;
  EFI_HOB_MEMORY_POOL *Pool;
  EFI_HOB_UEFI_CAPSULE *Capsule;
  UINT8 *Raw;
} EFI_PEI_HOB_POINTERS;

//
// Walking the list. The macros take an EFI_PEI_HOB_POINTERS or a pointer
// to any HOB (VOID * included); GET_NEXT_HOB yields a UINT8 *, so both
// Hob.Raw = GET_NEXT_HOB (Hob) and a VOID * walk work.
//
inline EFI_HOB_GENERIC_HEADER *InternalHobHeader(EFI_PEI_HOB_POINTERS Hob) {
  return Hob.Header;
}

inline EFI_HOB_GENERIC_HEADER *InternalHobHeader(CONST VOID *Hob) {
  return (EFI_HOB_GENERIC_HEADER *)Hob;
}

#define GET_HOB_TYPE(HobStart) (InternalHobHeader(HobStart)->HobType)
#define GET_HOB_LENGTH(HobStart) (InternalHobHeader(HobStart)->HobLength)
#define GET_NEXT_HOB(HobStart) ((UINT8 *)InternalHobHeader(HobStart) + GET_HOB_LENGTH(HobStart))
#define END_OF_HOB_LIST(HobStart) (GET_HOB_TYPE(HobStart) == (UINT16)EFI_HOB_TYPE_END_OF_HOB_LIST)
