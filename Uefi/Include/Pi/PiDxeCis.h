// DXE services: the global coherency domain (GCD) services that keep the
// memory and I/O space maps, and the dispatcher services. The table is a
// configuration table of the system table (Guid/DxeServices.h).

#pragma once

#include <Uefi.h>
#include <Pi/PiMultiPhase.h>

//
// Memory space map
//
typedef enum : UINT32 {
  EfiGcdMemoryTypeNonExistent,
  EfiGcdMemoryTypeReserved,
  EfiGcdMemoryTypeSystemMemory,
  EfiGcdMemoryTypeMemoryMappedIo,
  EfiGcdMemoryTypePersistent,
  EfiGcdMemoryTypePersistentMemory = EfiGcdMemoryTypePersistent,
  EfiGcdMemoryTypeMoreReliable,
  EfiGcdMemoryTypeUnaccepted,
  EfiGcdMemoryTypeMaximum
} EFI_GCD_MEMORY_TYPE;
static_assert(EfiGcdMemoryTypeMoreReliable == 5 && EfiGcdMemoryTypeMaximum == 7);

//
// I/O space map
//
typedef enum : UINT32 {
  EfiGcdIoTypeNonExistent,
  EfiGcdIoTypeReserved,
  EfiGcdIoTypeIo,
  EfiGcdIoTypeMaximum
} EFI_GCD_IO_TYPE;

typedef enum : UINT32 {
  EfiGcdAllocateAnySearchBottomUp,
  EfiGcdAllocateMaxAddressSearchBottomUp,
  EfiGcdAllocateAddress,
  EfiGcdAllocateAnySearchTopDown,
  EfiGcdAllocateMaxAddressSearchTopDown,
  EfiGcdMaxAllocateType
} EFI_GCD_ALLOCATE_TYPE;

// A range of the memory space map. Capabilities and Attributes are
// EFI_MEMORY_* bits; ImageHandle is the owner of an allocated range (NULL
// when free) and DeviceHandle the device it was allocated for.
typedef struct {
  EFI_PHYSICAL_ADDRESS BaseAddress;
  UINT64 Length;
  UINT64 Capabilities;
  UINT64 Attributes;
  EFI_GCD_MEMORY_TYPE GcdMemoryType;
  EFI_HANDLE ImageHandle;
  EFI_HANDLE DeviceHandle;
} EFI_GCD_MEMORY_SPACE_DESCRIPTOR;
static_assert(sizeof(EFI_GCD_MEMORY_SPACE_DESCRIPTOR) == 56);

typedef struct {
  EFI_PHYSICAL_ADDRESS BaseAddress;
  UINT64 Length;
  EFI_GCD_IO_TYPE GcdIoType;
  EFI_HANDLE ImageHandle;
  EFI_HANDLE DeviceHandle;
} EFI_GCD_IO_SPACE_DESCRIPTOR;
static_assert(sizeof(EFI_GCD_IO_SPACE_DESCRIPTOR) == 40);

typedef EFI_STATUS(EFIAPI *EFI_ADD_MEMORY_SPACE)(
    IN EFI_GCD_MEMORY_TYPE GcdMemoryType,
    IN EFI_PHYSICAL_ADDRESS BaseAddress,
    IN UINT64 Length,
    IN UINT64 Capabilities);

typedef EFI_STATUS(EFIAPI *EFI_ALLOCATE_MEMORY_SPACE)(
    IN EFI_GCD_ALLOCATE_TYPE GcdAllocateType,
    IN EFI_GCD_MEMORY_TYPE GcdMemoryType,
    IN UINTN Alignment,  // log2 of the alignment
    IN UINT64 Length,
    IN OUT EFI_PHYSICAL_ADDRESS *BaseAddress,
    IN EFI_HANDLE ImageHandle,
    IN EFI_HANDLE DeviceHandle OPTIONAL);

typedef EFI_STATUS(EFIAPI *EFI_FREE_MEMORY_SPACE)(
    IN EFI_PHYSICAL_ADDRESS BaseAddress,
    IN UINT64 Length);

typedef EFI_STATUS(EFIAPI *EFI_REMOVE_MEMORY_SPACE)(
    IN EFI_PHYSICAL_ADDRESS BaseAddress,
    IN UINT64 Length);

typedef EFI_STATUS(EFIAPI *EFI_GET_MEMORY_SPACE_DESCRIPTOR)(
    IN EFI_PHYSICAL_ADDRESS BaseAddress,
    OUT EFI_GCD_MEMORY_SPACE_DESCRIPTOR *Descriptor);

typedef EFI_STATUS(EFIAPI *EFI_SET_MEMORY_SPACE_ATTRIBUTES)(
    IN EFI_PHYSICAL_ADDRESS BaseAddress,
    IN UINT64 Length,
    IN UINT64 Attributes);

typedef EFI_STATUS(EFIAPI *EFI_SET_MEMORY_SPACE_CAPABILITIES)(
    IN EFI_PHYSICAL_ADDRESS BaseAddress,
    IN UINT64 Length,
    IN UINT64 Capabilities);

// The map is allocated from pool; the caller frees it.
typedef EFI_STATUS(EFIAPI *EFI_GET_MEMORY_SPACE_MAP)(
    OUT UINTN *NumberOfDescriptors,
    OUT EFI_GCD_MEMORY_SPACE_DESCRIPTOR **MemorySpaceMap);

typedef EFI_STATUS(EFIAPI *EFI_ADD_IO_SPACE)(
    IN EFI_GCD_IO_TYPE GcdIoType,
    IN EFI_PHYSICAL_ADDRESS BaseAddress,
    IN UINT64 Length);

typedef EFI_STATUS(EFIAPI *EFI_ALLOCATE_IO_SPACE)(
    IN EFI_GCD_ALLOCATE_TYPE GcdAllocateType,
    IN EFI_GCD_IO_TYPE GcdIoType,
    IN UINTN Alignment,  // log2 of the alignment
    IN UINT64 Length,
    IN OUT EFI_PHYSICAL_ADDRESS *BaseAddress,
    IN EFI_HANDLE ImageHandle,
    IN EFI_HANDLE DeviceHandle OPTIONAL);

typedef EFI_STATUS(EFIAPI *EFI_FREE_IO_SPACE)(
    IN EFI_PHYSICAL_ADDRESS BaseAddress,
    IN UINT64 Length);

typedef EFI_STATUS(EFIAPI *EFI_REMOVE_IO_SPACE)(
    IN EFI_PHYSICAL_ADDRESS BaseAddress,
    IN UINT64 Length);

typedef EFI_STATUS(EFIAPI *EFI_GET_IO_SPACE_DESCRIPTOR)(
    IN EFI_PHYSICAL_ADDRESS BaseAddress,
    OUT EFI_GCD_IO_SPACE_DESCRIPTOR *Descriptor);

// The map is allocated from pool; the caller frees it.
typedef EFI_STATUS(EFIAPI *EFI_GET_IO_SPACE_MAP)(
    OUT UINTN *NumberOfDescriptors,
    OUT EFI_GCD_IO_SPACE_DESCRIPTOR **IoSpaceMap);

//
// Dispatcher services
//
typedef EFI_STATUS(EFIAPI *EFI_DISPATCH)(VOID);

typedef EFI_STATUS(EFIAPI *EFI_SCHEDULE)(
    IN EFI_HANDLE FirmwareVolumeHandle,
    IN CONST EFI_GUID *FileName);

typedef EFI_STATUS(EFIAPI *EFI_TRUST)(
    IN EFI_HANDLE FirmwareVolumeHandle,
    IN CONST EFI_GUID *FileName);

typedef EFI_STATUS(EFIAPI *EFI_PROCESS_FIRMWARE_VOLUME)(
    IN CONST VOID *FirmwareVolumeHeader,
    IN UINTN Size,
    OUT EFI_HANDLE *FirmwareVolumeHandle);

//
// DXE services table
//
#define DXE_SERVICES_SIGNATURE SIGNATURE_64('D', 'X', 'E', '_', 'S', 'E', 'R', 'V')
#define DXE_SPECIFICATION_MAJOR_REVISION PI_SPECIFICATION_MAJOR_REVISION
#define DXE_SPECIFICATION_MINOR_REVISION PI_SPECIFICATION_MINOR_REVISION
#define DXE_SERVICES_REVISION \
  ((DXE_SPECIFICATION_MAJOR_REVISION << 16) | (DXE_SPECIFICATION_MINOR_REVISION))

static_assert(DXE_SERVICES_SIGNATURE == 0x565245535F455844ULL);

typedef struct {
  EFI_TABLE_HEADER Hdr;

  // Global coherency domain services
  EFI_ADD_MEMORY_SPACE AddMemorySpace;
  EFI_ALLOCATE_MEMORY_SPACE AllocateMemorySpace;
  EFI_FREE_MEMORY_SPACE FreeMemorySpace;
  EFI_REMOVE_MEMORY_SPACE RemoveMemorySpace;
  EFI_GET_MEMORY_SPACE_DESCRIPTOR GetMemorySpaceDescriptor;
  EFI_SET_MEMORY_SPACE_ATTRIBUTES SetMemorySpaceAttributes;
  EFI_GET_MEMORY_SPACE_MAP GetMemorySpaceMap;
  EFI_ADD_IO_SPACE AddIoSpace;
  EFI_ALLOCATE_IO_SPACE AllocateIoSpace;
  EFI_FREE_IO_SPACE FreeIoSpace;
  EFI_REMOVE_IO_SPACE RemoveIoSpace;
  EFI_GET_IO_SPACE_DESCRIPTOR GetIoSpaceDescriptor;
  EFI_GET_IO_SPACE_MAP GetIoSpaceMap;

  // Dispatcher services
  EFI_DISPATCH Dispatch;
  EFI_SCHEDULE Schedule;
  EFI_TRUST Trust;

  // Processing of a firmware volume found in a capsule
  EFI_PROCESS_FIRMWARE_VOLUME ProcessFirmwareVolume;

  // Global coherency domain services, continued
  EFI_SET_MEMORY_SPACE_CAPABILITIES SetMemorySpaceCapabilities;
} DXE_SERVICES;
static_assert(sizeof(DXE_SERVICES) == 24 + 18 * 8);
static_assert(OFFSET_OF(DXE_SERVICES, SetMemorySpaceAttributes) == 0x40);
static_assert(OFFSET_OF(DXE_SERVICES, SetMemorySpaceCapabilities) == 0xA0);

typedef DXE_SERVICES EFI_DXE_SERVICES;
