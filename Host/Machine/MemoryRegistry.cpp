/*
 * Hands out host memory as the machine's RAM, so a pointer and its modelled address are the same
 * number. Allocate tries the heap first and falls back to the low arena when the heap's address is
 * too high; AllocateAt claims an exact address. live_ maps each base to an entry that shares
 * ownership of its Block, and the memory goes back when the last entry of that block is gone. Bad
 * frees and bad DMA ranges go to the fault log.
 */
#include "Host/Machine/MemoryRegistry.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <stdexcept>

#include "Host/Machine/FaultLog.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define POISON(addr, size) ASAN_POISON_MEMORY_REGION(reinterpret_cast<void*>(addr), size)
#define UNPOISON(addr, size) ASAN_UNPOISON_MEMORY_REGION(reinterpret_cast<void*>(addr), size)
#else
#define POISON(addr, size) ((void)(addr), (void)(size))
#define UNPOISON(addr, size) ((void)(addr), (void)(size))
#endif

namespace host {
namespace {

constexpr uint64_t kPage = 4096;
constexpr uint64_t kFourGiB = uint64_t{1} << 32;
// Bytes kept unusable after each low-arena block so that an overrun hits
// poisoned memory under AddressSanitizer.
constexpr uint64_t kLowRedzone = 64;
// No single allocation is larger than this; bigger requests fail as a
// machine with that much free memory would make them fail.
constexpr uint64_t kLargestAllocation = kFourGiB;

// The alignment must be a power of two: 5000 aligned to 4096 gives (5000 + 4095) with the low 12
// bits cleared, 8192.
uint64_t AlignUp(uint64_t value, uint64_t alignment) {
  return (value + alignment - 1) & ~(alignment - 1);
}

// The low arena is one reservation for the whole process with one free
// list, shared by every machine (tests may build several), so two live
// machines never hand out the same block. It sits in a range that the
// modelled machine leaves free, below the fixed areas at 0x44000000.
class LowArena {
 public:
  static constexpr uint64_t kBase = 0x10000000;
  static constexpr uint64_t kSize = 0x30000000;  // up to 0x40000000

  // Runs on first use and remembers the outcome, so a failed reservation is not tried again.
  bool Reserve() {
    if (reserved_) return true;
    if (failed_) return false;
    // MAP_FIXED_NOREPLACE refuses to displace an existing mapping. Kernels that don't know the
    // flag treat the address as a hint, hence the check of p below. MAP_NORESERVE keeps the 768
    // MiB from counting as committed memory.
    void* p = mmap(reinterpret_cast<void*>(kBase), kSize, PROT_READ | PROT_WRITE,
                   MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_FIXED_NOREPLACE, -1, 0);
    if (p == MAP_FAILED || reinterpret_cast<uint64_t>(p) != kBase) {
      if (p != MAP_FAILED) munmap(p, kSize);
      failed_ = true;
      return false;
    }
    POISON(kBase, kSize);
    free_.emplace(kBase, kSize);
    reserved_ = true;
    return true;
  }

  // The highest block of `size` bytes plus a redzone, aligned, that ends at
  // or below max_address (firmware allocators hand out memory from the top).
  std::optional<uint64_t> Carve(uint64_t size, uint64_t alignment, uint64_t max_address) {
    if (!Reserve()) return std::nullopt;
    uint64_t need = size + kLowRedzone;
    for (auto it = free_.rbegin(); it != free_.rend(); ++it) {
      uint64_t block = it->first;
      uint64_t block_end = block + it->second;  // exclusive
      // limit is an exclusive end. Comparing first avoids the overflow of max_address + 1 at ~0.
      // With the whole arena free, 256 bytes below 4 GiB give limit 0x40000000, need 0x140 and
      // start 0x3FFFFEC0.
      uint64_t limit = max_address >= block_end - 1 ? block_end : max_address + 1;
      if (limit < block + need) continue;
      uint64_t start = (limit - need) & ~(alignment - 1);
      // Rounding start down for alignment can push it below the free block.
      if (start < block) continue;
      Take(block, start, need);
      return start;
    }
    return std::nullopt;
  }

  // Exactly [address, address + size), when all of it is free.
  bool CarveAt(uint64_t address, uint64_t size) {
    if (!Reserve()) return false;
    // Steps back to the last free block that starts at or below address. Looking at one block is
    // enough because Return merges neighbours that touch.
    auto it = free_.upper_bound(address);
    if (it == free_.begin()) return false;
    --it;
    if (address + size > it->first + it->second) return false;
    Take(it->first, address, size);
    return true;
  }

  // Poisons the range again and joins it with the free blocks directly after and before it, so
  // that large requests can be met again.
  void Return(uint64_t base, uint64_t size) {
    POISON(base, size);
    auto [it, inserted] = free_.emplace(base, size);
    if (!inserted) return;
    auto next = std::next(it);
    if (next != free_.end() && it->first + it->second == next->first) {
      it->second += next->second;
      free_.erase(next);
    }
    if (it != free_.begin()) {
      auto prev = std::prev(it);
      if (prev->first + prev->second == it->first) {
        prev->second += it->second;
        free_.erase(it);
      }
    }
  }

 private:
  // Splits the free block at block_base around [start, start + size).
  void Take(uint64_t block_base, uint64_t start, uint64_t size) {
    // The size must be read before the erase. Taking 0x1000 bytes at 0x2000 from a block
    // 0x1000..0x4000 leaves 0x1000..0x2000 and 0x3000..0x4000 free.
    uint64_t block_end = block_base + free_[block_base];
    free_.erase(block_base);
    if (start > block_base) free_.emplace(block_base, start - block_base);
    if (start + size < block_end) free_.emplace(start + size, block_end - start - size);
  }

  bool reserved_ = false;
  bool failed_ = false;
  std::map<uint64_t, uint64_t> free_;  // base -> size
};

LowArena& TheLowArena() {
  static LowArena arena;
  return arena;
}

}  // namespace

MemoryRegistry::MemoryRegistry(FaultLog& faults) : faults_(faults) {}

// Destroying live_ drops the remaining blocks, which returns memory still allocated without
// recording a fault.
MemoryRegistry::~MemoryRegistry() = default;

uint64_t MemoryRegistry::LowArenaBase() { return LowArena::kBase; }
uint64_t MemoryRegistry::LowArenaSize() { return LowArena::kSize; }

// Runs once the last entry sharing the block is gone, and gives the memory back the way it was
// obtained.
MemoryRegistry::Block::~Block() {
  switch (source) {
    case Source::kHeap:
      // Parts freed early were poisoned; the heap wants its block whole.
      UNPOISON(base, size);
      std::free(reinterpret_cast<void*>(base));
      break;
    case Source::kLowArena: TheLowArena().Return(base, size); break;
    case Source::kFixedMapping: munmap(reinterpret_cast<void*>(base), size); break;
  }
}

// The entry holds the size the caller asked for, the block the size to give back. For 256 bytes
// from the low arena these are 256 and 320, the redzone included.
void* MemoryRegistry::Record(uint64_t base, uint64_t size, uint32_t owner, std::string tag,
                             Source source, uint64_t block_base, uint64_t block_size) {
  auto block = std::make_shared<Block>(source, block_base, block_size);
  live_.emplace(base, Entry{Allocation{base, size, owner, std::move(tag)}, std::move(block)});
  return reinterpret_cast<void*>(base);
}

void MemoryRegistry::RecordBadFree(uint64_t base, std::string_view who, std::string detail) {
  Fault fault;
  fault.kind = FaultKind::kBadFree;
  fault.access.address = base;
  fault.source = std::string(who);
  fault.detail = std::move(detail);
  faults_.Record(std::move(fault));
}

void* MemoryRegistry::Allocate(uint64_t size, uint64_t alignment, uint64_t max_address,
                               uint32_t owner, std::string tag) {
  if (alignment == 0 || (alignment & (alignment - 1)) != 0) {
    throw std::invalid_argument("allocation alignment must be a power of two");
  }
  // A zero-size request still gets an address of its own that Find can match.
  if (size == 0) size = 1;
  alignment = std::max<uint64_t>(alignment, 16);
  if (size > kLargestAllocation) return nullptr;

  void* heap = nullptr;
  if (posix_memalign(&heap, alignment, size) == 0) {
    uint64_t base = reinterpret_cast<uint64_t>(heap);
    // max_address is inclusive, so the last byte is compared, not the end.
    if (base + size - 1 <= max_address) {
      return Record(base, size, owner, std::move(tag), Source::kHeap, base, size);
    }
    std::free(heap);
  }
  if (auto low = TheLowArena().Carve(size, alignment, max_address)) {
    // Only the requested bytes are opened, which leaves the redzone poisoned. This must come
    // before the memset, which would otherwise hit poisoned memory.
    UNPOISON(*low, size);
    std::memset(reinterpret_cast<void*>(*low), 0, size);
    return Record(*low, size, owner, std::move(tag), Source::kLowArena, *low,
                  size + kLowRedzone);
  }
  return nullptr;
}

void* MemoryRegistry::AllocateAt(uint64_t address, uint64_t size, uint32_t owner,
                                 std::string tag) {
  if (size == 0 || size > kLargestAllocation || address % kPage != 0) return nullptr;
  uint64_t mapped = AlignUp(size, kPage);
  // Rejects a range that wraps past the top of the address space.
  if (address + mapped < address) return nullptr;
  // A range inside the arena is carved from its free list, since the arena's own mapping would
  // make the mmap below fail. It gets no redzone, but the unused tail of its last page stays
  // poisoned.
  if (address >= LowArena::kBase && address + mapped <= LowArena::kBase + LowArena::kSize) {
    if (!TheLowArena().CarveAt(address, mapped)) return nullptr;
    UNPOISON(address, size);
    std::memset(reinterpret_cast<void*>(address), 0, size);
    return Record(address, size, owner, std::move(tag), Source::kLowArena, address, mapped);
  }
  void* p = mmap(reinterpret_cast<void*>(address), mapped, PROT_READ | PROT_WRITE,
                 MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
  if (p == MAP_FAILED) return nullptr;
  if (reinterpret_cast<uint64_t>(p) != address) {
    munmap(p, mapped);
    return nullptr;
  }
  return Record(address, size, owner, std::move(tag), Source::kFixedMapping, address, mapped);
}

// Accepts only the start of a live entry, which may also be a part that FreeRange left over. Find
// serves only to word the fault.
bool MemoryRegistry::Free(uint64_t base, std::string_view who) {
  auto it = live_.find(base);
  if (it == live_.end()) {
    RecordBadFree(base, who, Find(base) ? "address inside an allocation, not its start"
                                        : "not a live allocation");
    return false;
  }
  live_.erase(it);
  return true;
}

bool MemoryRegistry::FreeRange(uint64_t base, uint64_t size, std::string_view who) {
  const Allocation* found = size == 0 ? nullptr : Find(base);
  if (found == nullptr || !Covers(base, size)) {
    RecordBadFree(base, who, std::to_string(size) + " bytes not inside one live allocation");
    return false;
  }
  auto it = live_.find(found->base);
  // The entry is moved out before the erase because found points into it and dangles afterwards.
  // Freeing 0x1000 bytes at 0x2000 from 0x1000..0x5000 leaves entries 0x1000..0x2000 and
  // 0x3000..0x5000, both sharing the old block.
  Entry entry = std::move(it->second);
  live_.erase(it);
  const Allocation& a = entry.allocation;
  if (base > a.base) {
    live_.emplace(a.base, Entry{Allocation{a.base, base - a.base, a.owner, a.tag}, entry.block});
  }
  uint64_t end = base + size;
  if (end < a.base + a.size) {
    live_.emplace(end, Entry{Allocation{end, a.base + a.size - end, a.owner, a.tag}, entry.block});
  }
  // entry itself holds one reference. A higher count means that another part keeps the block
  // alive, so the freed bytes are poisoned; otherwise the block is released on return.
  if (entry.block.use_count() > 1) POISON(base, size);
  return true;
}

// Returns the entry that contains address, or null. The pointer is good only until that entry is
// freed or split.
const Allocation* MemoryRegistry::Find(uint64_t address) const {
  auto it = live_.upper_bound(address);
  if (it == live_.begin()) return nullptr;
  --it;
  const Allocation& a = it->second.allocation;
  return address - a.base < a.size ? &a : nullptr;
}

bool MemoryRegistry::Covers(uint64_t address, uint64_t length) const {
  const Allocation* a = Find(address);
  // Comparing by subtraction avoids an overflow of address + length.
  return a != nullptr && length <= a->size && address - a->base <= a->size - length;
}

bool MemoryRegistry::CheckDma(uint64_t address, uint64_t length, bool needs_32bit,
                              std::string_view device) {
  std::string problem;
  // A zero-length transfer still needs a valid address, so it is checked as one byte. In the
  // 32-bit check the end is exclusive: 0x1000 bytes at 0xFFFFF000 end exactly at 4 GiB and pass.
  if (!Covers(address, length == 0 ? 1 : length)) {
    problem = "not inside one live allocation";
  } else if (needs_32bit && (address + length > kFourGiB)) {
    problem = "above 4 GiB for a 32-bit bus master";
  }
  if (problem.empty()) return true;
  Fault fault;
  fault.kind = FaultKind::kBadDma;
  fault.access.address = address;
  fault.source = std::string(device);
  fault.detail = problem + " (" + std::to_string(length) + " bytes)";
  faults_.Record(std::move(fault));
  return false;
}

// Returns copies in address order, so the list outlasts later frees.
std::vector<Allocation> MemoryRegistry::Live() const {
  std::vector<Allocation> out;
  for (const auto& [base, entry] : live_) out.push_back(entry.allocation);
  return out;
}

std::vector<Allocation> MemoryRegistry::HeldBy(uint32_t owner) const {
  std::vector<Allocation> out;
  for (const auto& [base, entry] : live_) {
    if (entry.allocation.owner == owner) out.push_back(entry.allocation);
  }
  return out;
}

// Adds up requested sizes, without redzones or page rounding; after a FreeRange only the remaining
// parts count.
uint64_t MemoryRegistry::BytesHeldBy(uint32_t owner) const {
  uint64_t total = 0;
  for (const auto& [base, entry] : live_) {
    if (entry.allocation.owner == owner) total += entry.allocation.size;
  }
  return total;
}

}  // namespace host
