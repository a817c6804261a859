// The DXE services table of the DXE core model and the memory space map of
// the global coherency domain behind it.
//
// The map covers the physical address space from 0 to 2^48 - 1 and starts
// as one non-existent range; the core and board code add memory, I/O and
// reserved ranges through the same operations firmware uses. Every
// operation splits descriptors where its range begins and ends, and
// adjacent descriptors whose fields are all equal are merged again, so the
// map stays as small as its contents allow. The model keeps the map only:
// setting attributes programs no page tables.
//
// The I/O space services are not provided (EFI_UNSUPPORTED and a
// kUnsupported fault), nor are Schedule, Trust and ProcessFirmwareVolume;
// Dispatch finds nothing more to dispatch (EFI_NOT_FOUND). After
// ExitBootServices every service is refused with a kService fault.

#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <PiDxe.h>

#include "Host/DxeCore/CoreContext.h"

namespace host::dxe {

const char* GcdMemoryTypeName(EFI_GCD_MEMORY_TYPE type);

class DxeServicesModel {
 public:
  // One past the highest address of the map.
  static constexpr uint64_t kAddressSpaceEnd = 1ull << 48;

  explicit DxeServicesModel(CoreContext& core);
  ~DxeServicesModel();
  DxeServicesModel(const DxeServicesModel&) = delete;
  DxeServicesModel& operator=(const DxeServicesModel&) = delete;

  // The instance the services act on; std::logic_error when there is none.
  static DxeServicesModel& Current();

  DXE_SERVICES* table() { return table_; }

  // Where GetMemorySpaceMap takes the caller's buffer from. The default
  // allocates from the machine's memory with the tag "pool" and the caller
  // as owner, so the caller frees it with FreePool.
  using PoolAllocator = std::function<void*(size_t size, ImageId owner)>;
  void SetPoolAllocator(PoolAllocator allocator) { allocate_pool_ = std::move(allocator); }

  // The memory space operations with the statuses of the services, for the
  // core and board code.
  EFI_STATUS Add(EFI_GCD_MEMORY_TYPE type, uint64_t base, uint64_t length,
                 uint64_t capabilities);
  EFI_STATUS Allocate(EFI_GCD_ALLOCATE_TYPE allocate_type, EFI_GCD_MEMORY_TYPE type,
                      UINTN alignment_bits, uint64_t length, EFI_PHYSICAL_ADDRESS* base,
                      EFI_HANDLE image, EFI_HANDLE device);
  EFI_STATUS Free(uint64_t base, uint64_t length);
  EFI_STATUS Remove(uint64_t base, uint64_t length);
  EFI_STATUS Describe(uint64_t address, EFI_GCD_MEMORY_SPACE_DESCRIPTOR* descriptor) const;
  EFI_STATUS SetAttributes(uint64_t base, uint64_t length, uint64_t attributes);
  EFI_STATUS SetCapabilities(uint64_t base, uint64_t length, uint64_t capabilities);

  // The whole map in address order.
  const std::vector<EFI_GCD_MEMORY_SPACE_DESCRIPTOR>& map() const { return map_; }
  // One line per descriptor: range, type, capabilities, attributes and,
  // when allocated, the image and device handles.
  std::string Dump() const;

 private:
  // GCD services
  static EFI_STATUS EFIAPI AddMemorySpace(EFI_GCD_MEMORY_TYPE GcdMemoryType,
                                          EFI_PHYSICAL_ADDRESS BaseAddress, UINT64 Length,
                                          UINT64 Capabilities);
  static EFI_STATUS EFIAPI AllocateMemorySpace(EFI_GCD_ALLOCATE_TYPE GcdAllocateType,
                                               EFI_GCD_MEMORY_TYPE GcdMemoryType,
                                               UINTN Alignment, UINT64 Length,
                                               EFI_PHYSICAL_ADDRESS* BaseAddress,
                                               EFI_HANDLE ImageHandle, EFI_HANDLE DeviceHandle);
  static EFI_STATUS EFIAPI FreeMemorySpace(EFI_PHYSICAL_ADDRESS BaseAddress, UINT64 Length);
  static EFI_STATUS EFIAPI RemoveMemorySpace(EFI_PHYSICAL_ADDRESS BaseAddress, UINT64 Length);
  static EFI_STATUS EFIAPI GetMemorySpaceDescriptor(EFI_PHYSICAL_ADDRESS BaseAddress,
                                                    EFI_GCD_MEMORY_SPACE_DESCRIPTOR* Descriptor);
  static EFI_STATUS EFIAPI SetMemorySpaceAttributes(EFI_PHYSICAL_ADDRESS BaseAddress,
                                                    UINT64 Length, UINT64 Attributes);
  static EFI_STATUS EFIAPI SetMemorySpaceCapabilities(EFI_PHYSICAL_ADDRESS BaseAddress,
                                                      UINT64 Length, UINT64 Capabilities);
  static EFI_STATUS EFIAPI GetMemorySpaceMap(UINTN* NumberOfDescriptors,
                                             EFI_GCD_MEMORY_SPACE_DESCRIPTOR** MemorySpaceMap);
  static EFI_STATUS EFIAPI AddIoSpace(EFI_GCD_IO_TYPE GcdIoType,
                                      EFI_PHYSICAL_ADDRESS BaseAddress, UINT64 Length);
  static EFI_STATUS EFIAPI AllocateIoSpace(EFI_GCD_ALLOCATE_TYPE GcdAllocateType,
                                           EFI_GCD_IO_TYPE GcdIoType, UINTN Alignment,
                                           UINT64 Length, EFI_PHYSICAL_ADDRESS* BaseAddress,
                                           EFI_HANDLE ImageHandle, EFI_HANDLE DeviceHandle);
  static EFI_STATUS EFIAPI FreeIoSpace(EFI_PHYSICAL_ADDRESS BaseAddress, UINT64 Length);
  static EFI_STATUS EFIAPI RemoveIoSpace(EFI_PHYSICAL_ADDRESS BaseAddress, UINT64 Length);
  static EFI_STATUS EFIAPI GetIoSpaceDescriptor(EFI_PHYSICAL_ADDRESS BaseAddress,
                                                EFI_GCD_IO_SPACE_DESCRIPTOR* Descriptor);
  static EFI_STATUS EFIAPI GetIoSpaceMap(UINTN* NumberOfDescriptors,
                                         EFI_GCD_IO_SPACE_DESCRIPTOR** IoSpaceMap);
  // Dispatcher services
  static EFI_STATUS EFIAPI Dispatch();
  static EFI_STATUS EFIAPI Schedule(EFI_HANDLE FirmwareVolumeHandle, CONST EFI_GUID* FileName);
  static EFI_STATUS EFIAPI Trust(EFI_HANDLE FirmwareVolumeHandle, CONST EFI_GUID* FileName);
  static EFI_STATUS EFIAPI ProcessFirmwareVolume(CONST VOID* FirmwareVolumeHeader, UINTN Size,
                                                 EFI_HANDLE* FirmwareVolumeHandle);

  // The instance for a service firmware called, or nullptr (with a fault)
  // once boot services have ended.
  static DxeServicesModel* ForService(const char* service);
  EFI_STATUS Unsupported(const char* service);

  // True when [base, base + length) is a non-empty range inside the map.
  static bool InMap(uint64_t base, uint64_t length);
  // The descriptors that overlap [base, end), as indexes into map_.
  std::pair<size_t, size_t> Overlapping(uint64_t base, uint64_t end) const;
  // Makes [base, end) start and end on descriptor boundaries, applies
  // change to each descriptor inside it, and merges neighbours that became
  // equal.
  void Apply(uint64_t base, uint64_t end,
             const std::function<void(EFI_GCD_MEMORY_SPACE_DESCRIPTOR&)>& change);
  void SplitAt(uint64_t address);
  void Merge();

  CoreContext& core_;
  DXE_SERVICES* table_;
  std::vector<EFI_GCD_MEMORY_SPACE_DESCRIPTOR> map_;
  PoolAllocator allocate_pool_;
  DxeServicesModel* previous_;
};

}  // namespace host::dxe
