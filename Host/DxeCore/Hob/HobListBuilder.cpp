/*
 * Collects HOBs as finished byte blocks and copies them into one contiguous list in machine
 * memory. The typed adders fill in a record and pass it through AddRecord to AddHob, which writes
 * the header, pads the block and appends it to hobs_. Build frames those blocks with a PHIT and an
 * end-of-list HOB, using ListSize for both the allocation and the end address, so the two must
 * count the same bytes. Adding order is list order, and building does not empty hobs_, so a later
 * Build repeats the earlier HOBs and adds the new ones.
 */
#include "Host/DxeCore/Hob/HobListBuilder.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <stdexcept>
#include <string>

#include "Host/DxeCore/CoreContext.h"

namespace host::dxe {
namespace {

constexpr uint64_t kMaxHobLength = 0xFFF8;  // the longest multiple of 8 a UINT16 holds

}  // namespace

HobListBuilder::HobListBuilder(Machine& machine) : machine_(machine) {}

HobListBuilder::~HobListBuilder() {
  for (void* list : built_) machine_.memory().Free(list, "HobListBuilder");
}

HobListBuilder& HobListBuilder::SetBootMode(EFI_BOOT_MODE mode) {
  boot_mode_ = mode;
  return *this;
}

// The length covers the 8-byte generic header and the body, rounded up to a multiple of 8: a
// 5-byte body gives 13, stored as 16. An empty body gives a HOB that is just its header.
HobListBuilder& HobListBuilder::AddHob(uint16_t type, std::span<const uint8_t> body) {
  uint64_t length = sizeof(EFI_HOB_GENERIC_HEADER) + body.size();
  length = (length + 7) & ~7ull;
  // Checked on the 64-bit length, before the cast to UINT16 could wrap it. The throw comes before
  // hobs_ is touched, so the HOBs added earlier stay as they were.
  if (length > kMaxHobLength) {
    throw std::length_error("a HOB of type " + std::to_string(type) + " with " +
                            std::to_string(body.size()) + " bytes is longer than a HOB can be");
  }
  // Filling with zeros first is what makes the padding after the body zero.
  std::vector<uint8_t> hob(length, 0);
  EFI_HOB_GENERIC_HEADER header{type, static_cast<UINT16>(length), 0};
  std::memcpy(hob.data(), &header, sizeof(header));
  std::copy(body.begin(), body.end(), hob.begin() + sizeof(header));
  hobs_.push_back(std::move(hob));
  return *this;
}

// The body is the 16-byte name followed by the data, so 5 bytes of data make 8 + 16 + 5 = 29,
// padded to 32.
HobListBuilder& HobListBuilder::AddGuidHob(const EFI_GUID& name, std::span<const uint8_t> data) {
  std::vector<uint8_t> body(sizeof(EFI_GUID) + data.size());
  std::memcpy(body.data(), &name, sizeof(EFI_GUID));
  std::copy(data.begin(), data.end(), body.begin() + sizeof(EFI_GUID));
  return AddHob(EFI_HOB_TYPE_GUID_EXTENSION, body);
}

HobListBuilder& HobListBuilder::AddResourceDescriptor(EFI_RESOURCE_TYPE type,
                                                      EFI_RESOURCE_ATTRIBUTE_TYPE attributes,
                                                      uint64_t start, uint64_t length,
                                                      const EFI_GUID& owner) {
  // Header.HobLength stays zero here, as in the other typed adders: AddRecord passes on just the
  // type and the bytes after the header, and AddHob computes the length.
  EFI_HOB_RESOURCE_DESCRIPTOR hob{};
  hob.Header.HobType = EFI_HOB_TYPE_RESOURCE_DESCRIPTOR;
  hob.Owner = owner;
  hob.ResourceType = type;
  hob.ResourceAttribute = attributes;
  hob.PhysicalStart = start;
  hob.ResourceLength = length;
  return AddRecord(hob);
}

HobListBuilder& HobListBuilder::AddMemoryAllocation(uint64_t base, uint64_t length,
                                                    EFI_MEMORY_TYPE type, const EFI_GUID& name) {
  EFI_HOB_MEMORY_ALLOCATION hob{};
  hob.Header.HobType = EFI_HOB_TYPE_MEMORY_ALLOCATION;
  hob.AllocDescriptor.Name = name;
  hob.AllocDescriptor.MemoryBaseAddress = base;
  hob.AllocDescriptor.MemoryLength = length;
  hob.AllocDescriptor.MemoryType = type;
  return AddRecord(hob);
}

HobListBuilder& HobListBuilder::AddCpu(uint8_t memory_space_bits, uint8_t io_space_bits) {
  EFI_HOB_CPU hob{};
  hob.Header.HobType = EFI_HOB_TYPE_CPU;
  hob.SizeOfMemorySpace = memory_space_bits;
  hob.SizeOfIoSpace = io_space_bits;
  return AddRecord(hob);
}

HobListBuilder& HobListBuilder::AddFirmwareVolume(uint64_t base, uint64_t length) {
  EFI_HOB_FIRMWARE_VOLUME hob{};
  hob.Header.HobType = EFI_HOB_TYPE_FV;
  hob.BaseAddress = base;
  hob.Length = length;
  return AddRecord(hob);
}

HobListBuilder& HobListBuilder::AddFirmwareVolume2(uint64_t base, uint64_t length,
                                                   const EFI_GUID& fv_name,
                                                   const EFI_GUID& file_name) {
  EFI_HOB_FIRMWARE_VOLUME2 hob{};
  hob.Header.HobType = EFI_HOB_TYPE_FV2;
  hob.BaseAddress = base;
  hob.Length = length;
  hob.FvName = fv_name;
  hob.FileName = file_name;
  return AddRecord(hob);
}

// The blocks in hobs_ are already padded, so their sizes add up without gaps. With no HOBs added
// the list is 56 + 8 = 64 bytes.
uint64_t HobListBuilder::ListSize() const {
  uint64_t size = sizeof(EFI_HOB_HANDOFF_INFO_TABLE) + sizeof(EFI_HOB_GENERIC_HEADER);
  for (const auto& hob : hobs_) size += hob.size();
  return size;
}

EFI_PHYSICAL_ADDRESS HobListBuilder::Build() {
  uint64_t size = ListSize();
  void* memory = machine_.memory().Allocate(size, 8, MAX_ADDRESS, kCoreImage, "HOB list");
  if (memory == nullptr) throw std::runtime_error("no memory for the HOB list");
  // Kept so that the destructor can free this list; each Build adds one entry.
  built_.push_back(memory);
  auto* bytes = static_cast<uint8_t*>(memory);
  auto base = reinterpret_cast<EFI_PHYSICAL_ADDRESS>(memory);
  // The end-of-list HOB takes the last 8 bytes: for a 312-byte list it is at base + 304. The copy
  // loop below must arrive at this same offset.
  EFI_PHYSICAL_ADDRESS end_hob = base + size - sizeof(EFI_HOB_GENERIC_HEADER);

  EFI_HOB_HANDOFF_INFO_TABLE phit{};
  phit.Header.HobType = EFI_HOB_TYPE_HANDOFF;
  phit.Header.HobLength = sizeof(phit);
  phit.Version = EFI_HOB_HANDOFF_TABLE_VERSION;
  phit.BootMode = boot_mode_;
  phit.EfiMemoryBottom = base;
  phit.EfiMemoryTop = base + size;
  phit.EfiFreeMemoryBottom = base + size;
  phit.EfiFreeMemoryTop = base + size;
  phit.EfiEndOfHobList = end_hob;
  std::memcpy(bytes, &phit, sizeof(phit));

  size_t offset = sizeof(phit);
  for (const auto& hob : hobs_) {
    std::memcpy(bytes + offset, hob.data(), hob.size());
    offset += hob.size();
  }
  EFI_HOB_GENERIC_HEADER end{EFI_HOB_TYPE_END_OF_HOB_LIST, sizeof(EFI_HOB_GENERIC_HEADER), 0};
  std::memcpy(bytes + offset, &end, sizeof(end));
  return base;
}

}  // namespace host::dxe
