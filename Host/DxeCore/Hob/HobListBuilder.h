// Builds the HOB list the earlier boot phase would leave for DXE, from what
// a board or a test adds, in memory of the machine (owned by the core) so
// that its address is a physical address firmware can walk.
//
// A built list is the handoff information table (PHIT) first, then every
// HOB in the order it was added, then the end-of-list HOB. Each HOB's
// length is rounded up to a multiple of 8 with zero padding. The PHIT
// describes the list's own block: EfiMemoryBottom is the list, EfiEndOfHobList
// the end-of-list HOB, and the free memory is the empty range after it.

#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include <PiDxe.h>

#include "Host/Machine/Machine.h"

namespace host::dxe {

class HobListBuilder {
 public:
  explicit HobListBuilder(Machine& machine);
  // Frees every list built.
  ~HobListBuilder();
  HobListBuilder(const HobListBuilder&) = delete;
  HobListBuilder& operator=(const HobListBuilder&) = delete;

  // The builders throw std::length_error for a HOB longer than a HobLength
  // can say (65535 bytes).
  HobListBuilder& SetBootMode(EFI_BOOT_MODE mode);
  HobListBuilder& AddGuidHob(const EFI_GUID& name, std::span<const uint8_t> data);
  HobListBuilder& AddResourceDescriptor(EFI_RESOURCE_TYPE type,
                                        EFI_RESOURCE_ATTRIBUTE_TYPE attributes, uint64_t start,
                                        uint64_t length, const EFI_GUID& owner = {});
  // name is zero for a plain allocation, or one of the
  // EFI_HOB_MEMORY_ALLOC_*_GUID names.
  HobListBuilder& AddMemoryAllocation(uint64_t base, uint64_t length, EFI_MEMORY_TYPE type,
                                      const EFI_GUID& name = {});
  HobListBuilder& AddCpu(uint8_t memory_space_bits, uint8_t io_space_bits);
  HobListBuilder& AddFirmwareVolume(uint64_t base, uint64_t length);
  HobListBuilder& AddFirmwareVolume2(uint64_t base, uint64_t length, const EFI_GUID& fv_name,
                                     const EFI_GUID& file_name);
  // Any other HOB: body is what follows the generic header.
  HobListBuilder& AddHob(uint16_t type, std::span<const uint8_t> body);

  EFI_BOOT_MODE boot_mode() const { return boot_mode_; }
  // The HOBs added so far, the PHIT and end-of-list HOB not counted.
  size_t count() const { return hobs_.size(); }
  // The size in bytes of the list Build makes now.
  uint64_t ListSize() const;

  // Writes a new list and returns its address. Lists built earlier stay
  // valid (firmware may hold pointers into them) until the builder goes.
  EFI_PHYSICAL_ADDRESS Build();

 private:
  template <typename Record>
  HobListBuilder& AddRecord(const Record& record) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(&record);
    return AddHob(record.Header.HobType,
                  std::span<const uint8_t>(bytes + sizeof(EFI_HOB_GENERIC_HEADER),
                                           sizeof(Record) - sizeof(EFI_HOB_GENERIC_HEADER)));
  }

  Machine& machine_;
  EFI_BOOT_MODE boot_mode_ = BOOT_WITH_FULL_CONFIGURATION;
  std::vector<std::vector<uint8_t>> hobs_;  // each a whole HOB, padded
  std::vector<void*> built_;
};

}  // namespace host::dxe
