// Memory handed to firmware, and the check that device models apply to the
// bus addresses they are given (DMA).
//
// On the host, the host pointer of an allocation is its physical address.
// Ordinary allocations come from the host heap (so AddressSanitizer guards
// them); allocations with an address limit below the heap come from a low
// arena that is reserved below 4 GiB, so "below 4 GiB" is really true of the
// pointer. Every live allocation is recorded with its owner, so the DXE core
// model can report what each image still holds.

#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace host {

class FaultLog;

struct Allocation {
  uint64_t base = 0;
  uint64_t size = 0;
  uint32_t owner = 0;  // 0: the host itself; else an image number
  std::string tag;     // what it is for, e.g. "pool" or "pages"
};

class MemoryRegistry {
 public:
  explicit MemoryRegistry(FaultLog& faults);
  ~MemoryRegistry();
  MemoryRegistry(const MemoryRegistry&) = delete;
  MemoryRegistry& operator=(const MemoryRegistry&) = delete;

  // size bytes aligned to alignment (a power of two) that end at or below
  // max_address; nullptr when there is no such memory or size is above
  // 4 GiB. size 0 allocates one byte so every allocation has a distinct
  // address.
  void* Allocate(uint64_t size, uint64_t alignment, uint64_t max_address, uint32_t owner,
                 std::string tag);
  // size bytes at exactly address (page aligned), or nullptr when that host
  // memory is taken or cannot be mapped.
  void* AllocateAt(uint64_t address, uint64_t size, uint32_t owner, std::string tag);

  // Releases an allocation by its base address. Anything else is recorded
  // as a kBadFree fault and returns false.
  bool Free(uint64_t base, std::string_view who);
  bool Free(void* base, std::string_view who) {
    return Free(reinterpret_cast<uint64_t>(base), who);
  }
  // Releases [base, base + size) from inside one allocation, as page
  // memory may be freed in part; what is left of it stays live with the
  // same owner and tag. Anything else is a kBadFree fault.
  bool FreeRange(uint64_t base, uint64_t size, std::string_view who);

  // The live allocation that contains address, if any.
  const Allocation* Find(uint64_t address) const;
  // True when [address, address + length) lies inside one live allocation.
  bool Covers(uint64_t address, uint64_t length) const;

  // For device models: true when [address, address + length) is memory the
  // device may use, and below 4 GiB when it only has 32 address bits. A
  // failure is recorded as a kBadDma fault naming the device.
  bool CheckDma(uint64_t address, uint64_t length, bool needs_32bit,
                std::string_view device);

  std::vector<Allocation> Live() const;
  std::vector<Allocation> HeldBy(uint32_t owner) const;
  uint64_t BytesHeldBy(uint32_t owner) const;

  // The range reserved for memory below 4 GiB; the machine maps nothing
  // there.
  static uint64_t LowArenaBase();
  static uint64_t LowArenaSize();

 private:
  enum class Source : uint8_t { kHeap, kLowArena, kFixedMapping };
  // The host memory behind one or more entries: an allocation that was
  // freed in part is several entries on one block, released with the last.
  struct Block {
    Block(Source s, uint64_t b, uint64_t n) : source(s), base(b), size(n) {}
    Block(const Block&) = delete;
    Block& operator=(const Block&) = delete;
    ~Block();
    Source source;
    uint64_t base;
    uint64_t size;
  };
  struct Entry {
    Allocation allocation;
    std::shared_ptr<Block> block;
  };

  void* Record(uint64_t base, uint64_t size, uint32_t owner, std::string tag, Source source,
               uint64_t block_base, uint64_t block_size);
  void RecordBadFree(uint64_t base, std::string_view who, std::string detail);

  FaultLog& faults_;
  std::map<uint64_t, Entry> live_;  // by base
};

}  // namespace host
