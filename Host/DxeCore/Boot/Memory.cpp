// Pool and pages with the image that owns each allocation, and the memory
// map as far as a driver reads it.
//
// Every allocation is memory of the machine's registry, so its pointer is
// its physical address and the leak report sees it. The registry knows the
// owner; the type and the pool or pages kind are kept here.

#include <algorithm>

#include "Host/DxeCore/Boot/BootServices.h"
#include "Host/DxeCore/Boot/Services.h"

namespace host::dxe {
namespace {

// Serves the pool, page and memory map services of the boot services table. The table members at
// the end resolve the instance, work out which image called and pass on to the internal methods,
// which get or return memory through the machine's registry and mirror each success in blocks_.
// RecordBlock and ReleaseBlock keep blocks_, bytes_allocated_ and map_key_ in step, so a path that
// touches the registry must call the matching one. The memory map is not stored but built from
// blocks_ on each request, so free memory gets no descriptor in it.
constexpr uint64_t kPage = EFI_PAGE_SIZE;
// Memory the operating system keeps mapped at runtime is handed out in
// 64 KiB units on AArch64, so an OS with 64 KiB pages can map it.
constexpr uint64_t kRuntimeGranule = 64 * 1024;
constexpr uint64_t kPoolAlignment = 8;

bool RuntimeGranular(EFI_MEMORY_TYPE type) {
  return type == EfiRuntimeServicesCode || type == EfiRuntimeServicesData ||
         type == EfiACPIMemoryNVS || type == EfiReservedMemoryType;
}

// Rounds up by adding alignment - 1 and clearing the low bits, which works only for a power of
// two: 0x5030 with 0x1000 gives 0x6000, while 0x5000 stays as it is.
uint64_t AlignUp(uint64_t value, uint64_t alignment) {
  return (value + alignment - 1) & ~(alignment - 1);
}

}  // namespace

// Types from the OEM range upward are accepted unchecked. Below it only the defined types pass, so
// a value between EfiMaxMemoryType and the OEM range is refused.
bool BootServices::AllocatableType(EFI_MEMORY_TYPE type) {
  if (static_cast<UINT32>(type) >= MEMORY_TYPE_OEM_RESERVED_MIN) return true;
  return type < EfiMaxMemoryType && type != EfiConventionalMemory && type != EfiPersistentMemory;
}

void BootServices::NoteMemoryService(const char* service) {
  CheckTpl(service, TPL_NOTIFY);
  if (exit_notify_depth_ > 0) {
    Report(FaultKind::kService, service,
           "memory allocated or freed in an ExitBootServices notify function: the memory map "
           "the caller of ExitBootServices holds is stale now");
  }
}

// The key moves on every change to blocks_, which is how a map read earlier can be told from the
// current one.
void BootServices::RecordBlock(void* base, uint64_t size, EFI_MEMORY_TYPE type, bool pages,
                               ImageId owner) {
  blocks_[reinterpret_cast<uint64_t>(base)] = Block{size, type, pages, owner};
  bytes_allocated_ += size;
  map_key_++;
}

void BootServices::ReleaseBlock(uint64_t base) {
  auto it = blocks_.find(base);
  if (it == blocks_.end()) return;
  bytes_allocated_ -= it->second.size;
  blocks_.erase(it);
  map_key_++;
}

// Counts from now, not from the start: after 5 calls, nth 2 arms call 7, so the next call passes
// and the one after it fails. Zero disarms.
void BootServices::FailNthAllocation(Allocator allocator, uint64_t nth) {
  size_t index = static_cast<size_t>(allocator);
  failing_call_[index] = nth == 0 ? 0 : allocation_calls_[index] + nth;
}

bool BootServices::InjectedAllocationFailure(Allocator allocator) {
  size_t index = static_cast<size_t>(allocator);
  uint64_t call = ++allocation_calls_[index];
  if (failing_call_[index] != call) return false;
  // Disarmed once hit, so one request fails exactly one call.
  failing_call_[index] = 0;
  return true;
}

void* BootServices::AllocatePoolFor(EFI_MEMORY_TYPE type, uint64_t size, ImageId owner) {
  // Compares with what is left instead of adding size to the total, which could overflow. The min
  // stops the subtraction from wrapping when more than the limit is already held: limit 100 with
  // 120 allocated leaves 0.
  if (size > memory_limit_ - std::min(memory_limit_, bytes_allocated_)) return nullptr;
  void* buffer = core_.machine().memory().Allocate(size, kPoolAlignment, ~0ull, owner, "pool");
  if (buffer == nullptr) return nullptr;
  RecordBlock(buffer, size, type, false, owner);
  return buffer;
}

EFI_STATUS BootServices::FreePoolInternal(void* buffer, const char* service) {
  uint64_t address = reinterpret_cast<uint64_t>(buffer);
  auto it = blocks_.find(address);
  // A pages block is turned away here as well, since pool and pages share blocks_ and only the
  // flag tells them apart.
  if (it == blocks_.end() || it->second.pages) {
    const Allocation* other = core_.machine().memory().Find(address);
    if (other != nullptr && other->base == address) {
      // Live memory that is not pool: the registry must not free it.
      Report(FaultKind::kBadFree, service,
             Hex(address) + " is " +
                 (it != blocks_.end() ? std::string("an AllocatePages allocation")
                                      : "\"" + other->tag + "\" memory, not pool"));
    } else {
      // No live allocation starts at this address, so the registry gets the call under the
      // service's name and blocks_ stays untouched.
      core_.machine().memory().Free(address, service);
    }
    return EFI_INVALID_PARAMETER;
  }
  NoteMemoryService(service);
  core_.machine().memory().Free(address, service);
  ReleaseBlock(address);
  return EFI_SUCCESS;
}

EFI_STATUS BootServices::AllocatePagesInternal(EFI_ALLOCATE_TYPE type, EFI_MEMORY_TYPE memory_type,
                                               UINTN pages, EFI_PHYSICAL_ADDRESS* memory,
                                               ImageId owner) {
  // The type is compared as unsigned, so a negative value fails too.
  if (static_cast<UINT32>(type) >= MaxAllocateType || !AllocatableType(memory_type) ||
      memory == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  NoteMemoryService("AllocatePages");
  // A request for a fixed address fails with EFI_NOT_FOUND, the other kinds with
  // EFI_OUT_OF_RESOURCES.
  EFI_STATUS no_memory = type == AllocateAddress ? EFI_NOT_FOUND : EFI_OUT_OF_RESOURCES;
  // The upper bound is 2^52 - 1 pages, the most whose byte size still fits in 64 bits, so the
  // conversion below cannot overflow.
  if (pages == 0 || pages > (~0ull >> EFI_PAGE_SHIFT)) return no_memory;
  uint64_t size = EFI_PAGES_TO_SIZE(static_cast<uint64_t>(pages));
  if (size > memory_limit_ - std::min(memory_limit_, bytes_allocated_)) {
    return EFI_OUT_OF_RESOURCES;
  }
  // Only the base address is held to the 64 KiB unit; the size stays the number of pages asked
  // for.
  uint64_t alignment = RuntimeGranular(memory_type) ? kRuntimeGranule : kPage;
  Machine& machine = core_.machine();
  void* base = nullptr;
  switch (type) {
    case AllocateAnyPages:
      base = machine.memory().Allocate(size, alignment, ~0ull, owner, "pages");
      break;
    case AllocateMaxAddress:
      // *memory is the highest address the block may reach, and even a page at 0 ends at 0xFFF, so
      // a lower limit can hold nothing.
      if (*memory < kPage - 1) return EFI_NOT_FOUND;
      base = machine.memory().Allocate(size, alignment, *memory, owner, "pages");
      break;
    case AllocateAddress: {
      uint64_t address = *memory;
      // The address must meet the same alignment as the other kinds, so a runtime type at 0x11000
      // is refused. The range must also not wrap past the top of the address space or cover
      // anything on the bus.
      if ((address & (alignment - 1)) != 0 || address + size < address ||
          machine.bus().Overlaps(address, size)) {
        return EFI_NOT_FOUND;
      }
      base = machine.memory().AllocateAt(address, size, owner, "pages");
      break;
    }
    default:
      return EFI_INVALID_PARAMETER;
  }
  if (base == nullptr) return no_memory;
  RecordBlock(base, size, memory_type, true, owner);
  *memory = reinterpret_cast<uint64_t>(base);
  return EFI_SUCCESS;
}

EFI_STATUS BootServices::FreePagesInternal(EFI_PHYSICAL_ADDRESS memory, UINTN pages) {
  if ((memory & EFI_PAGE_MASK) != 0 || pages == 0) {
    Report(
        FaultKind::kBadFree, "FreePages",
        "FreePages (" + Hex(memory) + ", " + std::to_string(pages) + "): not a page-aligned range");
    return EFI_INVALID_PARAMETER;
  }
  // The page allocation that holds the whole range: UEFI lets a caller
  // free part of one (AllocateAlignedPages gives back its head and tail).
  uint64_t size = EFI_PAGES_TO_SIZE(static_cast<uint64_t>(pages));
  // upper_bound finds the first block that starts above memory, so one step back gives the last
  // that starts at or below it. With no such block the iterator stays on the first entry or the
  // end, and the test below fails.
  auto it = blocks_.upper_bound(memory);
  if (it != blocks_.begin()) --it;
  // The offset is subtracted from the block size before comparing, so no end address is computed
  // that could overflow.
  bool inside = it != blocks_.end() && memory >= it->first &&
                memory - it->first < it->second.size && size <= it->second.size - (memory - it->first);
  if (!inside || !it->second.pages) {
    std::string what = !inside ? "the range is not inside one AllocatePages allocation"
                               : "it is pool";
    Report(FaultKind::kBadFree, "FreePages",
           "FreePages (" + Hex(memory) + ", " + std::to_string(pages) + "): " + what);
    return EFI_NOT_FOUND;
  }
  NoteMemoryService("FreePages");
  uint64_t block_base = it->first;
  // Copied because ReleaseBlock erases the entry, and the parts that remain need its size, type
  // and owner.
  Block block = it->second;
  ReleaseBlock(block_base);
  core_.machine().memory().FreeRange(memory, size, "FreePages");
  // What is left on either side becomes a block of its own. Freeing 2 pages at 0x11000 from a 4
  // page block at 0x10000 leaves 0x10000 and 0x13000 with one page each. ReleaseBlock took off the
  // whole size and these calls add the rest back, so bytes_allocated_ falls by just the freed
  // part.
  if (memory > block_base) {
    RecordBlock(reinterpret_cast<void*>(block_base), memory - block_base, block.type, true,
                block.owner);
  }
  uint64_t end = memory + size;
  if (end < block_base + block.size) {
    RecordBlock(reinterpret_cast<void*>(end), block_base + block.size - end, block.type, true,
                block.owner);
  }
  return EFI_SUCCESS;
}

EFI_STATUS BootServices::GetMemoryMapInternal(UINTN* size, EFI_MEMORY_DESCRIPTOR* map, UINTN* key,
                                              UINTN* descriptor_size, UINT32* version) {
  if (size == nullptr) return EFI_INVALID_PARAMETER;
  std::vector<EFI_MEMORY_DESCRIPTOR> descriptors;
  uint64_t previous_end = 0;
  for (const auto& [address, block] : blocks_) {
    uint64_t start = address & ~(kPage - 1);
    // A block of size 0 counts as one byte, so it still covers its page.
    uint64_t end = AlignUp(address + std::max<uint64_t>(block.size, 1), kPage);
    if (!descriptors.empty() && start < previous_end) {
      // Pool blocks that share a page: one descriptor covers them when they
      // are of one type, else the later one starts after the page.
      EFI_MEMORY_DESCRIPTOR& last = descriptors.back();
      if (last.Type == block.type) {
        previous_end = std::max(previous_end, end);
        last.NumberOfPages = (previous_end - last.PhysicalStart) / kPage;
        continue;
      }
      // With one type ending at 0x6000, a block of another type at 0x5800 of size 0x1000 is
      // described from 0x6000 to 0x7000.
      start = previous_end;
      // The block lies wholly in pages already described under the earlier type, so it gets no
      // descriptor.
      if (start >= end) continue;
    }
    EFI_MEMORY_DESCRIPTOR descriptor{};
    descriptor.Type = block.type;
    descriptor.PhysicalStart = start;
    descriptor.VirtualStart = 0;
    descriptor.NumberOfPages = (end - start) / kPage;
    descriptor.Attribute = EFI_MEMORY_UC | EFI_MEMORY_WC | EFI_MEMORY_WT | EFI_MEMORY_WB;
    if (block.type == EfiRuntimeServicesCode || block.type == EfiRuntimeServicesData) {
      descriptor.Attribute |= EFI_MEMORY_RUNTIME;
    }
    descriptors.push_back(descriptor);
    previous_end = end;
  }

  UINTN needed = descriptors.size() * sizeof(EFI_MEMORY_DESCRIPTOR);
  // Written before the size check, so a first call with a size of 0 and no map learns the
  // descriptor size and version along with the space needed.
  if (descriptor_size != nullptr) *descriptor_size = sizeof(EFI_MEMORY_DESCRIPTOR);
  if (version != nullptr) *version = EFI_MEMORY_DESCRIPTOR_VERSION;
  if (*size < needed) {
    *size = needed;
    return EFI_BUFFER_TOO_SMALL;
  }
  if (map == nullptr) return EFI_INVALID_PARAMETER;
  std::copy(descriptors.begin(), descriptors.end(), map);
  *size = needed;
  // The key is handed out only with a complete map, and reading the map does not change it.
  if (key != nullptr) *key = map_key_;
  return EFI_SUCCESS;
}

std::vector<BootServices::Holding> BootServices::HeldBy(ImageId image) const {
  std::vector<Holding> held;
  for (const auto& [address, block] : blocks_) {
    if (block.owner == image) held.push_back(Holding{address, block.size, block.type, block.pages});
  }
  return held;
}

//
// The table members.
//

EFI_STATUS EFIAPI BootServices::Services::AllocatePages(EFI_ALLOCATE_TYPE Type,
                                                        EFI_MEMORY_TYPE MemoryType, UINTN Pages,
                                                        EFI_PHYSICAL_ADDRESS* Memory) {
  BootServices* self = Enter("AllocatePages");
  if (self == nullptr) return EFI_UNSUPPORTED;
  // The return address must be taken in the table member itself, as in a helper it would point
  // back into this code instead of the calling image.
  ImageId owner = self->core_.ImageOfCode(__builtin_return_address(0));
  // Counted before the arguments are checked, so a call with bad arguments uses up a count too.
  // AllocatePool counts only after its checks.
  if (self->InjectedAllocationFailure(Allocator::kPages)) return EFI_OUT_OF_RESOURCES;
  return self->AllocatePagesInternal(Type, MemoryType, Pages, Memory, owner);
}

EFI_STATUS EFIAPI BootServices::Services::FreePages(EFI_PHYSICAL_ADDRESS Memory, UINTN Pages) {
  BootServices* self = Enter("FreePages");
  if (self == nullptr) return EFI_UNSUPPORTED;
  return self->FreePagesInternal(Memory, Pages);
}

EFI_STATUS EFIAPI BootServices::Services::GetMemoryMap(UINTN* MemoryMapSize,
                                                       EFI_MEMORY_DESCRIPTOR* MemoryMap,
                                                       UINTN* MapKey, UINTN* DescriptorSize,
                                                       UINT32* DescriptorVersion) {
  BootServices* self = Enter("GetMemoryMap");
  if (self == nullptr) return EFI_UNSUPPORTED;
  return self->GetMemoryMapInternal(MemoryMapSize, MemoryMap, MapKey, DescriptorSize,
                                    DescriptorVersion);
}

EFI_STATUS EFIAPI BootServices::Services::AllocatePool(EFI_MEMORY_TYPE PoolType, UINTN Size,
                                                       VOID** Buffer) {
  BootServices* self = Enter("AllocatePool");
  if (self == nullptr) return EFI_UNSUPPORTED;
  ImageId owner = self->core_.ImageOfCode(__builtin_return_address(0));
  if (Buffer == nullptr) return EFI_INVALID_PARAMETER;
  *Buffer = nullptr;
  if (!AllocatableType(PoolType)) return EFI_INVALID_PARAMETER;
  self->NoteMemoryService("AllocatePool");
  if (self->InjectedAllocationFailure(Allocator::kPool)) return EFI_OUT_OF_RESOURCES;
  void* buffer = self->AllocatePoolFor(PoolType, Size, owner);
  if (buffer == nullptr) return EFI_OUT_OF_RESOURCES;
  *Buffer = buffer;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI BootServices::Services::FreePool(VOID* Buffer) {
  BootServices* self = Enter("FreePool");
  if (self == nullptr) return EFI_UNSUPPORTED;
  return self->FreePoolInternal(Buffer, "FreePool");
}

}  // namespace host::dxe
