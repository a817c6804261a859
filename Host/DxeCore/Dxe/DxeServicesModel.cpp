/*
 * Models the global memory space map behind the DXE services table: a sorted list of descriptors
 * covering every address from 0 to kAddressSpaceEnd without gaps or overlaps. The static functions
 * placed in the table find the live model through g_current, refuse the memory services once boot
 * services have ended, and hand over to a member function. Changing members check the whole range
 * first and then edit through Apply, which splits descriptors at the range's ends, changes those
 * inside and merges equal neighbours. A refused request therefore leaves the map as it was. I/O
 * space, scheduling and firmware volume services only record a fault.
 */
#include "Host/DxeCore/Dxe/DxeServicesModel.h"

#include <Library/BaseLib.h>

#include <algorithm>
#include <cstdio>
#include <new>
#include <optional>
#include <stdexcept>

namespace host::dxe {
namespace {

// The table's functions have plain firmware signatures with no object argument, so they reach the
// model through this pointer. Each instance remembers the one it displaced in previous_.
DxeServicesModel* g_current = nullptr;

// Compares everything except the address range. The handles count too, so two adjacent allocations
// by the same image and device can merge into one descriptor, and the map does not remember where
// one ended and the next began.
bool SameFields(const EFI_GCD_MEMORY_SPACE_DESCRIPTOR& a,
                const EFI_GCD_MEMORY_SPACE_DESCRIPTOR& b) {
  return a.GcdMemoryType == b.GcdMemoryType && a.Capabilities == b.Capabilities &&
         a.Attributes == b.Attributes && a.ImageHandle == b.ImageHandle &&
         a.DeviceHandle == b.DeviceHandle;
}

// The end is exclusive: it equals the BaseAddress of the next descriptor, or kAddressSpaceEnd for
// the last.
uint64_t EndOf(const EFI_GCD_MEMORY_SPACE_DESCRIPTOR& descriptor) {
  return descriptor.BaseAddress + descriptor.Length;
}

bool PageAligned(uint64_t value) { return (value & EFI_PAGE_MASK) == 0; }

}  // namespace

// The switch has no default; a value outside the enumeration leaves it just as the Maximum marker
// does and yields "?".
const char* GcdMemoryTypeName(EFI_GCD_MEMORY_TYPE type) {
  switch (type) {
    case EfiGcdMemoryTypeNonExistent: return "NonExistent";
    case EfiGcdMemoryTypeReserved: return "Reserved";
    case EfiGcdMemoryTypeSystemMemory: return "SystemMemory";
    case EfiGcdMemoryTypeMemoryMappedIo: return "MemoryMappedIo";
    case EfiGcdMemoryTypePersistent: return "Persistent";
    case EfiGcdMemoryTypeMoreReliable: return "MoreReliable";
    case EfiGcdMemoryTypeUnaccepted: return "Unaccepted";
    case EfiGcdMemoryTypeMaximum: break;
  }
  return "?";
}

// Builds the table in the machine's memory, then the initial map, and publishes the instance last,
// so a throw for lack of memory leaves the earlier instance current.
DxeServicesModel::DxeServicesModel(CoreContext& core) : core_(core), previous_(g_current) {
  void* memory = core_.machine().memory().Allocate(sizeof(DXE_SERVICES), 8, MAX_ADDRESS,
                                                   kCoreImage, "DXE services table");
  if (memory == nullptr) throw std::runtime_error("no memory for the DXE services table");
  // Value-initialisation zeroes the table, including Hdr.CRC32, which has to be zero while the
  // checksum is computed.
  table_ = new (memory) DXE_SERVICES{};
  table_->Hdr.Signature = DXE_SERVICES_SIGNATURE;
  table_->Hdr.Revision = DXE_SERVICES_REVISION;
  table_->Hdr.HeaderSize = sizeof(DXE_SERVICES);
  table_->AddMemorySpace = AddMemorySpace;
  table_->AllocateMemorySpace = AllocateMemorySpace;
  table_->FreeMemorySpace = FreeMemorySpace;
  table_->RemoveMemorySpace = RemoveMemorySpace;
  table_->GetMemorySpaceDescriptor = GetMemorySpaceDescriptor;
  table_->SetMemorySpaceAttributes = SetMemorySpaceAttributes;
  table_->GetMemorySpaceMap = GetMemorySpaceMap;
  table_->AddIoSpace = AddIoSpace;
  table_->AllocateIoSpace = AllocateIoSpace;
  table_->FreeIoSpace = FreeIoSpace;
  table_->RemoveIoSpace = RemoveIoSpace;
  table_->GetIoSpaceDescriptor = GetIoSpaceDescriptor;
  table_->GetIoSpaceMap = GetIoSpaceMap;
  table_->Dispatch = Dispatch;
  table_->Schedule = Schedule;
  table_->Trust = Trust;
  table_->ProcessFirmwareVolume = ProcessFirmwareVolume;
  table_->SetMemorySpaceCapabilities = SetMemorySpaceCapabilities;
  // Computed after every other field is filled in; a later change to the table would make the
  // checksum stale.
  table_->Hdr.CRC32 = CalculateCrc32(table_, table_->Hdr.HeaderSize);

  // One NonExistent descriptor spans the whole space, so from the start every address belongs to
  // exactly one descriptor. Overlapping and Merge depend on that.
  EFI_GCD_MEMORY_SPACE_DESCRIPTOR all{};
  all.BaseAddress = 0;
  all.Length = kAddressSpaceEnd;
  all.GcdMemoryType = EfiGcdMemoryTypeNonExistent;
  map_.push_back(all);

  // GetMemorySpaceMap takes its result buffers from here, charged to the image given as owner. The
  // lambda captures this, so it is tied to this object's address.
  allocate_pool_ = [this](size_t size, ImageId owner) {
    return core_.machine().memory().Allocate(size, 8, MAX_ADDRESS, owner, "pool");
  };
  g_current = this;
}

// Instances nest and must be destroyed in reverse order of construction, because previous_ is a
// bare pointer to the outer one.
DxeServicesModel::~DxeServicesModel() {
  if (g_current == this) g_current = previous_;
  core_.machine().memory().Free(table_, "DxeServicesModel");
}

DxeServicesModel& DxeServicesModel::Current() {
  if (g_current == nullptr) throw std::logic_error("no DXE services instance");
  return *g_current;
}

// Compares length with the room left above base rather than forming base + length, which could
// wrap: base 0x1000 with length 2^64 - 0x1000 would sum to 0. The test on base comes first so that
// the subtraction cannot wrap either. Once this holds, callers can compute base + length freely.
bool DxeServicesModel::InMap(uint64_t base, uint64_t length) {
  return length != 0 && base < kAddressSpaceEnd && length <= kAddressSpaceEnd - base;
}

// Returns the half-open index range of descriptors that touch [base, end). The first is the one
// before the first descriptor starting above base; it exists because the map starts at address 0.
// With descriptors at 0, 0x1000 and 0x3000, the range 0x1800 to 0x3000 gives {1, 2}. When base
// equals end, only the first index is meaningful: it names the descriptor holding that address.
std::pair<size_t, size_t> DxeServicesModel::Overlapping(uint64_t base, uint64_t end) const {
  auto first = std::upper_bound(map_.begin(), map_.end(), base,
                                [](uint64_t address, const auto& d) {
                                  return address < d.BaseAddress;
                                }) - 1;
  auto last = std::lower_bound(map_.begin(), map_.end(), end,
                               [](const auto& d, uint64_t address) {
                                 return d.BaseAddress < address;
                               });
  return {static_cast<size_t>(first - map_.begin()), static_cast<size_t>(last - map_.begin())};
}

// Makes address a descriptor boundary, leaving the fields on both sides equal. Splitting
// 0x1000-0x4000 at 0x2000 gives lengths 0x1000 and 0x2000. Addresses 0 and kAddressSpaceEnd are
// boundaries already.
void DxeServicesModel::SplitAt(uint64_t address) {
  if (address == 0 || address >= kAddressSpaceEnd) return;
  auto [index, unused] = Overlapping(address, address);
  EFI_GCD_MEMORY_SPACE_DESCRIPTOR& descriptor = map_[index];
  if (descriptor.BaseAddress == address) return;
  EFI_GCD_MEMORY_SPACE_DESCRIPTOR upper = descriptor;
  upper.BaseAddress = address;
  // Must come before the lower half is shortened, since EndOf reads the old length.
  upper.Length = EndOf(descriptor) - address;
  descriptor.Length = address - descriptor.BaseAddress;
  // Inserting may move the vector's storage and invalidates the descriptor reference, so it is the
  // last step.
  map_.insert(map_.begin() + static_cast<ptrdiff_t>(index) + 1, upper);
}

// Adding the lengths is enough because neighbours in the map always touch. This keeps the map
// minimal, undoing splits that turned out to make no difference.
void DxeServicesModel::Merge() {
  std::vector<EFI_GCD_MEMORY_SPACE_DESCRIPTOR> merged;
  for (const auto& descriptor : map_) {
    if (!merged.empty() && SameFields(merged.back(), descriptor)) {
      merged.back().Length += descriptor.Length;
    } else {
      merged.push_back(descriptor);
    }
  }
  map_ = std::move(merged);
}

// Expects a nonempty range already accepted by InMap. The change function may set any field but
// the base and length, which would break the gapless order.
void DxeServicesModel::Apply(uint64_t base, uint64_t end,
                             const std::function<void(EFI_GCD_MEMORY_SPACE_DESCRIPTOR&)>& change) {
  SplitAt(base);
  SplitAt(end);
  // Looked up after both splits, because each may insert a descriptor and shift the indices. The
  // descriptors found now lie wholly inside the range.
  auto [first, last] = Overlapping(base, end);
  for (size_t i = first; i < last; ++i) change(map_[i]);
  Merge();
}

// Gives a type to addresses that have none yet. New space starts free, with its capabilities set
// but no attributes in force.
EFI_STATUS DxeServicesModel::Add(EFI_GCD_MEMORY_TYPE type, uint64_t base, uint64_t length,
                                 uint64_t capabilities) {
  if (length == 0) return EFI_INVALID_PARAMETER;
  if (type <= EfiGcdMemoryTypeNonExistent || type >= EfiGcdMemoryTypeMaximum) {
    return EFI_INVALID_PARAMETER;
  }
  if (!InMap(base, length)) return EFI_UNSUPPORTED;
  uint64_t end = base + length;
  // The range may cross several descriptors, and one that already has a type refuses the whole
  // request.
  auto [first, last] = Overlapping(base, end);
  for (size_t i = first; i < last; ++i) {
    if (map_[i].GcdMemoryType != EfiGcdMemoryTypeNonExistent) return EFI_ACCESS_DENIED;
  }
  Apply(base, end, [&](EFI_GCD_MEMORY_SPACE_DESCRIPTOR& d) {
    d.GcdMemoryType = type;
    d.Capabilities = capabilities;
    d.Attributes = 0;
    d.ImageHandle = nullptr;
    d.DeviceHandle = nullptr;
  });
  return EFI_SUCCESS;
}

// Finds a free range of the given type and marks it with the handles; type, capabilities and
// attributes stay. On input, base is the exact address or the highest usable one, depending on
// allocate_type, and is not read for the unrestricted searches. It is written only on success.
EFI_STATUS DxeServicesModel::Allocate(EFI_GCD_ALLOCATE_TYPE allocate_type,
                                      EFI_GCD_MEMORY_TYPE type, UINTN alignment_bits,
                                      uint64_t length, EFI_PHYSICAL_ADDRESS* base,
                                      EFI_HANDLE image, EFI_HANDLE device) {
  // A null image cannot be accepted, because a null ImageHandle is what marks a descriptor as
  // free.
  if (base == nullptr || image == nullptr || length == 0) return EFI_INVALID_PARAMETER;
  if (allocate_type >= EfiGcdMaxAllocateType || type >= EfiGcdMemoryTypeMaximum) {
    return EFI_INVALID_PARAMETER;
  }
  // No range of the map is aligned to 2^64 or more.
  if (alignment_bits >= 64) return EFI_NOT_FOUND;
  // The alignment arrives as a power of two: 12 means 0x1000.
  uint64_t alignment = 1ull << alignment_bits;

  // Runs of adjacent free descriptors of the type, which a range may span
  // even where their attributes differ.
  struct Run {
    uint64_t begin;
    uint64_t end;
  };
  std::vector<Run> runs;
  for (const auto& d : map_) {
    if (d.GcdMemoryType != type || d.ImageHandle != nullptr) continue;
    // Free pieces at 0x1000-0x2000 and 0x2000-0x4000 become one run 0x1000-0x4000. A skipped
    // descriptor between two pieces leaves a gap in the addresses and so starts a new run.
    if (!runs.empty() && runs.back().end == d.BaseAddress) {
      runs.back().end = EndOf(d);
    } else {
      runs.push_back({d.BaseAddress, EndOf(d)});
    }
  }

  std::optional<uint64_t> found;
  if (allocate_type == EfiGcdAllocateAddress) {
    uint64_t at = *base;
    // InMap has to pass before at + length is computed below, so that the sum cannot wrap.
    if (at % alignment != 0 || !InMap(at, length)) return EFI_NOT_FOUND;
    for (const Run& run : runs) {
      if (run.begin <= at && at + length <= run.end) found = at;
    }
  } else {
    uint64_t limit = kAddressSpaceEnd;
    if (allocate_type == EfiGcdAllocateMaxAddressSearchBottomUp ||
        allocate_type == EfiGcdAllocateMaxAddressSearchTopDown) {
      // The caller's maximum is inclusive and limit is exclusive: 0xFFFFFFFF becomes 0x100000000.
      // Larger values are capped at the end of the map, which also avoids overflow in the
      // addition.
      limit = *base < kAddressSpaceEnd - 1 ? *base + 1 : kAddressSpaceEnd;
    }
    bool top_down = allocate_type == EfiGcdAllocateAnySearchTopDown ||
                    allocate_type == EfiGcdAllocateMaxAddressSearchTopDown;
    if (top_down) {
      for (auto run = runs.rbegin(); run != runs.rend() && !found; ++run) {
        uint64_t end = std::min(run->end, limit);
        // The limit may lie below the run, so this is tested before subtracting, which would wrap.
        if (end <= run->begin || end - run->begin < length) continue;
        // Rounds down to the alignment. For a run 0x1000-0x5800, length 0x1000 and alignment
        // 0x1000, 0x4800 becomes 0x4000. Rounding can fall below the run's start, hence the check
        // that follows.
        uint64_t candidate = (end - length) & ~(alignment - 1);
        if (candidate >= run->begin) found = candidate;
      }
    } else {
      for (auto run = runs.begin(); run != runs.end() && !found; ++run) {
        uint64_t end = std::min(run->end, limit);
        // Rounds the start up: 0x1800 with alignment 0x1000 gives 0x2000. The result may pass the
        // end, so that is ruled out before the remaining room is computed.
        uint64_t candidate = (run->begin + alignment - 1) & ~(alignment - 1);
        if (candidate < end && end - candidate >= length) found = candidate;
      }
    }
  }
  if (!found) return EFI_NOT_FOUND;

  Apply(*found, *found + length, [&](EFI_GCD_MEMORY_SPACE_DESCRIPTOR& d) {
    d.ImageHandle = image;
    d.DeviceHandle = device;
  });
  *base = *found;
  return EFI_SUCCESS;
}

// Works on addresses, not on earlier allocations: part of one, or several adjacent ones, can be
// freed in one call, provided no piece of the range is already free.
EFI_STATUS DxeServicesModel::Free(uint64_t base, uint64_t length) {
  if (length == 0) return EFI_INVALID_PARAMETER;
  if (!InMap(base, length)) return EFI_UNSUPPORTED;
  uint64_t end = base + length;
  auto [first, last] = Overlapping(base, end);
  for (size_t i = first; i < last; ++i) {
    if (map_[i].ImageHandle == nullptr) return EFI_NOT_FOUND;
  }
  Apply(base, end, [](EFI_GCD_MEMORY_SPACE_DESCRIPTOR& d) {
    d.ImageHandle = nullptr;
    d.DeviceHandle = nullptr;
  });
  return EFI_SUCCESS;
}

// Returns free space to NonExistent. Missing space is looked for across the whole range before
// allocated space, so a range containing both reports EFI_NOT_FOUND.
EFI_STATUS DxeServicesModel::Remove(uint64_t base, uint64_t length) {
  if (length == 0) return EFI_INVALID_PARAMETER;
  if (!InMap(base, length)) return EFI_UNSUPPORTED;
  uint64_t end = base + length;
  auto [first, last] = Overlapping(base, end);
  for (size_t i = first; i < last; ++i) {
    if (map_[i].GcdMemoryType == EfiGcdMemoryTypeNonExistent) return EFI_NOT_FOUND;
  }
  for (size_t i = first; i < last; ++i) {
    if (map_[i].ImageHandle != nullptr) return EFI_ACCESS_DENIED;
  }
  // The handles need no reset, since the loop above proved them null. Clearing the other fields
  // lets the range merge with NonExistent neighbours.
  Apply(base, end, [](EFI_GCD_MEMORY_SPACE_DESCRIPTOR& d) {
    d.GcdMemoryType = EfiGcdMemoryTypeNonExistent;
    d.Capabilities = 0;
    d.Attributes = 0;
  });
  return EFI_SUCCESS;
}

// Copies the whole descriptor that contains address, so its BaseAddress may be lower than the
// address asked for.
EFI_STATUS DxeServicesModel::Describe(uint64_t address,
                                      EFI_GCD_MEMORY_SPACE_DESCRIPTOR* descriptor) const {
  if (descriptor == nullptr) return EFI_INVALID_PARAMETER;
  if (address >= kAddressSpaceEnd) return EFI_NOT_FOUND;
  *descriptor = map_[Overlapping(address, address).first];
  return EFI_SUCCESS;
}

// Replaces the attributes outright rather than adding to them, on free and allocated space alike.
EFI_STATUS DxeServicesModel::SetAttributes(uint64_t base, uint64_t length,
                                           uint64_t attributes) {
  if (length == 0 || !PageAligned(base) || !PageAligned(length)) return EFI_INVALID_PARAMETER;
  if (!InMap(base, length)) return EFI_UNSUPPORTED;
  uint64_t end = base + length;
  auto [first, last] = Overlapping(base, end);
  for (size_t i = first; i < last; ++i) {
    // Every requested bit must be a capability of every descriptor in the range. Capabilities 0x0F
    // with attributes 0x11 leave 0x01, so the call is refused.
    if ((map_[i].Capabilities & attributes) != attributes) return EFI_UNSUPPORTED;
  }
  Apply(base, end, [&](EFI_GCD_MEMORY_SPACE_DESCRIPTOR& d) { d.Attributes = attributes; });
  return EFI_SUCCESS;
}

EFI_STATUS DxeServicesModel::SetCapabilities(uint64_t base, uint64_t length,
                                             uint64_t capabilities) {
  if (length == 0 || !PageAligned(base) || !PageAligned(length)) return EFI_INVALID_PARAMETER;
  if (!InMap(base, length)) return EFI_UNSUPPORTED;
  uint64_t end = base + length;
  auto [first, last] = Overlapping(base, end);
  // The attributes in force must stay within the new capabilities.
  for (size_t i = first; i < last; ++i) {
    // With attributes 0x8 in force, new capabilities of 0x7 are refused; the attributes must be
    // lowered first.
    if ((capabilities & map_[i].Attributes) != map_[i].Attributes) return EFI_UNSUPPORTED;
  }
  Apply(base, end, [&](EFI_GCD_MEMORY_SPACE_DESCRIPTOR& d) { d.Capabilities = capabilities; });
  return EFI_SUCCESS;
}

// Prints one line per descriptor with an inclusive end address, adding the handles only where the
// space is allocated.
std::string DxeServicesModel::Dump() const {
  std::string text = "memory space map: " + std::to_string(map_.size()) + " descriptor" +
                     (map_.size() == 1 ? "" : "s") + "\n";
  for (const auto& d : map_) {
    char line[192];
    std::snprintf(line, sizeof(line), "  %012llX-%012llX  %-14s  caps %016llX  attrs %016llX",
                  static_cast<unsigned long long>(d.BaseAddress),
                  static_cast<unsigned long long>(EndOf(d) - 1), GcdMemoryTypeName(d.GcdMemoryType),
                  static_cast<unsigned long long>(d.Capabilities),
                  static_cast<unsigned long long>(d.Attributes));
    text += line;
    if (d.ImageHandle != nullptr) {
      std::snprintf(line, sizeof(line), "  image %p device %p", d.ImageHandle, d.DeviceHandle);
      text += line;
    }
    text += "\n";
  }
  return text;
}

// The common entry check of the memory services and Dispatch. A null result means the misuse is
// already recorded and the caller only has to return an error. Throws, through Current, when no
// model exists.
DxeServicesModel* DxeServicesModel::ForService(const char* service) {
  DxeServicesModel& self = Current();
  if (self.core_.BootServicesEnded()) {
    self.core_.RecordFault(FaultKind::kService, service, "called after ExitBootServices");
    return nullptr;
  }
  return &self;
}

// Records the call as a gap in the model, so that it shows up in the fault log even if the driver
// ignores the status.
EFI_STATUS DxeServicesModel::Unsupported(const char* service) {
  core_.RecordFault(FaultKind::kUnsupported, service, "the DXE core model does not provide it");
  return EFI_UNSUPPORTED;
}

EFI_STATUS EFIAPI DxeServicesModel::AddMemorySpace(EFI_GCD_MEMORY_TYPE GcdMemoryType,
                                                   EFI_PHYSICAL_ADDRESS BaseAddress,
                                                   UINT64 Length, UINT64 Capabilities) {
  DxeServicesModel* self = ForService("AddMemorySpace");
  if (self == nullptr) return EFI_UNSUPPORTED;
  return self->Add(GcdMemoryType, BaseAddress, Length, Capabilities);
}

EFI_STATUS EFIAPI DxeServicesModel::AllocateMemorySpace(
    EFI_GCD_ALLOCATE_TYPE GcdAllocateType, EFI_GCD_MEMORY_TYPE GcdMemoryType, UINTN Alignment,
    UINT64 Length, EFI_PHYSICAL_ADDRESS* BaseAddress, EFI_HANDLE ImageHandle,
    EFI_HANDLE DeviceHandle) {
  DxeServicesModel* self = ForService("AllocateMemorySpace");
  if (self == nullptr) return EFI_UNSUPPORTED;
  return self->Allocate(GcdAllocateType, GcdMemoryType, Alignment, Length, BaseAddress,
                        ImageHandle, DeviceHandle);
}

EFI_STATUS EFIAPI DxeServicesModel::FreeMemorySpace(EFI_PHYSICAL_ADDRESS BaseAddress,
                                                    UINT64 Length) {
  DxeServicesModel* self = ForService("FreeMemorySpace");
  if (self == nullptr) return EFI_UNSUPPORTED;
  return self->Free(BaseAddress, Length);
}

EFI_STATUS EFIAPI DxeServicesModel::RemoveMemorySpace(EFI_PHYSICAL_ADDRESS BaseAddress,
                                                      UINT64 Length) {
  DxeServicesModel* self = ForService("RemoveMemorySpace");
  if (self == nullptr) return EFI_UNSUPPORTED;
  return self->Remove(BaseAddress, Length);
}

EFI_STATUS EFIAPI DxeServicesModel::GetMemorySpaceDescriptor(
    EFI_PHYSICAL_ADDRESS BaseAddress, EFI_GCD_MEMORY_SPACE_DESCRIPTOR* Descriptor) {
  DxeServicesModel* self = ForService("GetMemorySpaceDescriptor");
  if (self == nullptr) return EFI_UNSUPPORTED;
  return self->Describe(BaseAddress, Descriptor);
}

EFI_STATUS EFIAPI DxeServicesModel::SetMemorySpaceAttributes(EFI_PHYSICAL_ADDRESS BaseAddress,
                                                             UINT64 Length, UINT64 Attributes) {
  DxeServicesModel* self = ForService("SetMemorySpaceAttributes");
  if (self == nullptr) return EFI_UNSUPPORTED;
  return self->SetAttributes(BaseAddress, Length, Attributes);
}

EFI_STATUS EFIAPI DxeServicesModel::SetMemorySpaceCapabilities(EFI_PHYSICAL_ADDRESS BaseAddress,
                                                               UINT64 Length,
                                                               UINT64 Capabilities) {
  DxeServicesModel* self = ForService("SetMemorySpaceCapabilities");
  if (self == nullptr) return EFI_UNSUPPORTED;
  return self->SetCapabilities(BaseAddress, Length, Capabilities);
}

// Hands out a snapshot: later changes to the map do not reach the copy. Both outputs are left
// untouched on failure.
EFI_STATUS EFIAPI DxeServicesModel::GetMemorySpaceMap(
    UINTN* NumberOfDescriptors, EFI_GCD_MEMORY_SPACE_DESCRIPTOR** MemorySpaceMap) {
  // Taken directly in the service function, where level 0 is the return address into the calling
  // code. In a helper it would point back into this file and the buffer would be charged to the
  // wrong image.
  const void* caller = __builtin_return_address(0);
  DxeServicesModel* self = ForService("GetMemorySpaceMap");
  if (self == nullptr) return EFI_UNSUPPORTED;
  if (NumberOfDescriptors == nullptr || MemorySpaceMap == nullptr) return EFI_INVALID_PARAMETER;
  size_t count = self->map_.size();
  void* buffer = self->allocate_pool_(count * sizeof(EFI_GCD_MEMORY_SPACE_DESCRIPTOR),
                                      self->core_.ImageOfCode(caller));
  if (buffer == nullptr) return EFI_OUT_OF_RESOURCES;
  auto* descriptors = static_cast<EFI_GCD_MEMORY_SPACE_DESCRIPTOR*>(buffer);
  std::copy(self->map_.begin(), self->map_.end(), descriptors);
  *NumberOfDescriptors = count;
  *MemorySpaceMap = descriptors;
  return EFI_SUCCESS;
}

// The I/O space services call Current rather than ForService, so they report being unsupported
// even after ExitBootServices.
EFI_STATUS EFIAPI DxeServicesModel::AddIoSpace(EFI_GCD_IO_TYPE, EFI_PHYSICAL_ADDRESS, UINT64) {
  return Current().Unsupported("AddIoSpace");
}

EFI_STATUS EFIAPI DxeServicesModel::AllocateIoSpace(EFI_GCD_ALLOCATE_TYPE, EFI_GCD_IO_TYPE,
                                                    UINTN, UINT64, EFI_PHYSICAL_ADDRESS*,
                                                    EFI_HANDLE, EFI_HANDLE) {
  return Current().Unsupported("AllocateIoSpace");
}

EFI_STATUS EFIAPI DxeServicesModel::FreeIoSpace(EFI_PHYSICAL_ADDRESS, UINT64) {
  return Current().Unsupported("FreeIoSpace");
}

EFI_STATUS EFIAPI DxeServicesModel::RemoveIoSpace(EFI_PHYSICAL_ADDRESS, UINT64) {
  return Current().Unsupported("RemoveIoSpace");
}

EFI_STATUS EFIAPI DxeServicesModel::GetIoSpaceDescriptor(EFI_PHYSICAL_ADDRESS,
                                                         EFI_GCD_IO_SPACE_DESCRIPTOR*) {
  return Current().Unsupported("GetIoSpaceDescriptor");
}

EFI_STATUS EFIAPI DxeServicesModel::GetIoSpaceMap(UINTN*, EFI_GCD_IO_SPACE_DESCRIPTOR**) {
  return Current().Unsupported("GetIoSpaceMap");
}

// Finding nothing to dispatch is an ordinary answer here, so no fault is recorded while boot
// services are running.
EFI_STATUS EFIAPI DxeServicesModel::Dispatch() {
  DxeServicesModel* self = ForService("Dispatch");
  if (self == nullptr) return EFI_UNSUPPORTED;
  // The board's dispatcher has already loaded every image it has.
  return EFI_NOT_FOUND;
}

EFI_STATUS EFIAPI DxeServicesModel::Schedule(EFI_HANDLE, CONST EFI_GUID*) {
  return Current().Unsupported("Schedule");
}

EFI_STATUS EFIAPI DxeServicesModel::Trust(EFI_HANDLE, CONST EFI_GUID*) {
  return Current().Unsupported("Trust");
}

EFI_STATUS EFIAPI DxeServicesModel::ProcessFirmwareVolume(CONST VOID*, UINTN, EFI_HANDLE*) {
  return Current().Unsupported("ProcessFirmwareVolume");
}

}  // namespace host::dxe
