/*
 * Checks the registry that hands out host memory and remembers each block's size, owner and tag
 * until it is freed. Tests allocate, with or without an address limit, then free whole blocks or
 * parts, or ask whether a DMA range is covered. Misuse goes to a FaultLog shared with the fixture,
 * and TearDown turns whatever is left there into a failure, so a test has to take each fault it
 * provokes.
 */
#include <gtest/gtest.h>

#include "Host/Machine/FaultLog.h"
#include "Host/Machine/MemoryRegistry.h"

namespace host {
namespace {

// Passed as the highest address a block may touch, so it sets no limit.
constexpr uint64_t kAny = ~uint64_t{0};
constexpr uint64_t k4GiB = uint64_t{1} << 32;

class MemoryRegistryTest : public ::testing::Test {
 protected:
  // Also proves the quiet cases: where a test expects only a null pointer, a fault logged
  // alongside would fail it here.
  void TearDown() override {
    for (const Fault& f : faults.All()) ADD_FAILURE() << Describe(f);
  }
  // Declared before memory, which is built from it; members are initialised in this order.
  FaultLog faults;
  MemoryRegistry memory{faults};
};

TEST_F(MemoryRegistryTest, AllocationsAreRecordedWithOwnerUntilFreed) {
  void* a = memory.Allocate(100, 16, kAny, 3, "pool");
  void* b = memory.Allocate(4096, 4096, kAny, 3, "pages");
  void* c = memory.Allocate(10, 16, kAny, 4, "pool");
  ASSERT_TRUE(a && b && c);
  EXPECT_EQ(reinterpret_cast<uint64_t>(b) % 4096, 0u);
  EXPECT_EQ(memory.HeldBy(3).size(), 2u);
  // 100 + 4096: sizes count as requested, not rounded up to the alignment of 16. Owner 4's block
  // is left out.
  EXPECT_EQ(memory.BytesHeldBy(3), 4196u);
  uint64_t inside = reinterpret_cast<uint64_t>(a) + 99;
  ASSERT_NE(memory.Find(inside), nullptr);
  EXPECT_EQ(memory.Find(inside)->tag, "pool");
  // Byte 100 is the first past the end. No neighbour can start there, since a multiple of 16 plus
  // 100 is not 16-aligned.
  EXPECT_EQ(memory.Find(inside + 1), nullptr);

  EXPECT_TRUE(memory.Free(a, "test"));
  EXPECT_TRUE(memory.Free(b, "test"));
  EXPECT_EQ(memory.BytesHeldBy(3), 0u);
  EXPECT_TRUE(memory.Free(c, "test"));
}

// The limit names the last usable address, not the first forbidden one, so a block may end exactly
// at 4 GiB. The tighter limit works alike: 0x1FFFFFFF lets a block end at 0x20000000.
TEST_F(MemoryRegistryTest, Below4GiBReallyIsBelow4GiB) {
  std::vector<void*> blocks;
  for (uint64_t size : {1u, 4096u, 65536u, 3u * 1024 * 1024}) {
    void* p = memory.Allocate(size, 4096, k4GiB - 1, 1, "dma");
    ASSERT_NE(p, nullptr) << size;
    uint64_t base = reinterpret_cast<uint64_t>(p);
    EXPECT_LE(base + size, k4GiB);
    EXPECT_EQ(base % 4096, 0u);
    static_cast<uint8_t*>(p)[size - 1] = 0xA5;  // usable to its last byte
    blocks.push_back(p);
  }
  // A tighter limit than the arena's top is honoured too.
  void* low = memory.Allocate(4096, 4096, 0x1FFFFFFF, 1, "dma");
  ASSERT_NE(low, nullptr);
  EXPECT_LE(reinterpret_cast<uint64_t>(low) + 4096, 0x20000000u);
  blocks.push_back(low);
  for (void* p : blocks) EXPECT_TRUE(memory.Free(p, "test"));
}

// Both registries live in one process and draw low blocks from the same address range, so each
// must respect what the other holds. The two blocks are disjoint if either ends at or before the
// start of the other.
TEST_F(MemoryRegistryTest, TwoRegistriesNeverShareALowBlock) {
  FaultLog other_faults;
  MemoryRegistry other(other_faults);
  void* a = memory.Allocate(8192, 4096, k4GiB - 1, 1, "dma");
  void* b = other.Allocate(8192, 4096, k4GiB - 1, 1, "dma");
  ASSERT_TRUE(a && b);
  uint64_t x = reinterpret_cast<uint64_t>(a), y = reinterpret_cast<uint64_t>(b);
  EXPECT_TRUE(x + 8192 <= y || y + 8192 <= x);
  memory.Free(a, "test");
  other.Free(b, "test");
}

TEST_F(MemoryRegistryTest, FixedAddressInTheArenaOnlyWhenFree) {
  uint64_t at = MemoryRegistry::LowArenaBase() + 0x100000;
  void* p = memory.AllocateAt(at, 8192, 2, "fixed");
  ASSERT_EQ(reinterpret_cast<uint64_t>(p), at);
  // The second page of the 8192-byte block is still taken. A refusal is a null pointer and no
  // fault; the same address succeeds once p is freed.
  EXPECT_EQ(memory.AllocateAt(at + 4096, 4096, 2, "fixed"), nullptr);
  EXPECT_EQ(memory.AllocateAt(at + 1, 4096, 2, "fixed"), nullptr) << "not page aligned";
  EXPECT_TRUE(memory.Free(p, "test"));
  void* again = memory.AllocateAt(at + 4096, 4096, 2, "fixed");
  EXPECT_EQ(reinterpret_cast<uint64_t>(again), at + 4096);
  memory.Free(again, "test");
}

// Runs once without a limit and once below 4 GiB, as both kinds of block must be divisible. Of
// five pages, 0 and 2 go first, which leaves page 1 alone and pages 3 and 4 together: 3 * 4096
// bytes held.
TEST_F(MemoryRegistryTest, PartOfAnAllocationCanBeFreed) {
  for (uint64_t limit : {kAny, k4GiB - 1}) {
    auto* p = static_cast<uint8_t*>(memory.Allocate(5 * 4096, 4096, limit, 7, "pages"));
    ASSERT_NE(p, nullptr);
    uint64_t base = reinterpret_cast<uint64_t>(p);
    // Free the head page and the middle one: three live pieces remain.
    EXPECT_TRUE(memory.FreeRange(base, 4096, "test"));
    EXPECT_TRUE(memory.FreeRange(base + 2 * 4096, 4096, "test"));
    EXPECT_EQ(memory.Find(base), nullptr);
    ASSERT_NE(memory.Find(base + 4096), nullptr);
    EXPECT_EQ(memory.Find(base + 4096)->size, 4096u);
    EXPECT_EQ(memory.Find(base + 4096)->owner, 7u);
    EXPECT_EQ(memory.BytesHeldBy(7), 3u * 4096);
    p[3 * 4096] = 1;  // the rest is still usable
    // Pages 1 and 2 are asked for, but 2 is already gone. The request fails as a whole: page 1
    // stays live and is freed just below.
    EXPECT_FALSE(memory.FreeRange(base + 4096, 2 * 4096, "test")) << "spans a freed hole";
    // Take removes the faults it counts, so the second pass of the loop starts from an empty log
    // again.
    EXPECT_EQ(faults.Take(FaultKind::kBadFree), 1u);
    // A piece left over from a split can be freed by its own start address, like a block of its
    // own.
    EXPECT_TRUE(memory.Free(base + 4096, "test"));
    EXPECT_TRUE(memory.FreeRange(base + 3 * 4096, 2 * 4096, "test"));
    EXPECT_EQ(memory.BytesHeldBy(7), 0u);
  }
}

TEST_F(MemoryRegistryTest, BadFreesAreFaultsNamingWhoFreed) {
  void* p = memory.Allocate(64, 16, kAny, 1, "pool");
  // A pointer into the block is not its start. The refusal leaves the block live, so the correct
  // free that follows succeeds.
  EXPECT_FALSE(memory.Free(static_cast<uint8_t*>(p) + 8, "DriverA"));
  EXPECT_TRUE(memory.Free(p, "DriverA"));
  EXPECT_FALSE(memory.Free(p, "DriverA")) << "double free";
  ASSERT_EQ(faults.All().size(), 2u);
  EXPECT_EQ(faults.All()[0].source, "DriverA");
  EXPECT_EQ(faults.Take(FaultKind::kBadFree), 2u);
}

TEST_F(MemoryRegistryTest, DmaCheckWantsOneLiveAllocationAndHonours32Bit) {
  void* high = memory.Allocate(256, 16, kAny, 1, "pool");
  void* low = memory.Allocate(256, 16, k4GiB - 1, 1, "dma");
  uint64_t h = reinterpret_cast<uint64_t>(high), l = reinterpret_cast<uint64_t>(low);
  EXPECT_TRUE(memory.CheckDma(h, 256, false, "sas"));
  EXPECT_TRUE(memory.CheckDma(l, 256, true, "sas"));
  EXPECT_FALSE(memory.CheckDma(h + 1, 256, false, "sas")) << "runs past the end";
  // An allocation without a limit may still land low. Then it is valid for a 32-bit device too,
  // and the only fault is the one for running past the end.
  if (h + 256 > k4GiB) {
    EXPECT_FALSE(memory.CheckDma(h, 256, true, "sata"));
    EXPECT_EQ(faults.Take(FaultKind::kBadDma), 2u);
  } else {
    EXPECT_EQ(faults.Take(FaultKind::kBadDma), 1u);
  }
  memory.Free(high, "test");
  memory.Free(low, "test");
  // l is just a number by now: the check looks the address up and reads nothing through it.
  EXPECT_FALSE(memory.CheckDma(l, 16, true, "sas")) << "freed";
  EXPECT_EQ(faults.Take(FaultKind::kBadDma), 1u);
}

// A request that cannot be met gives null and logs nothing, while an alignment that is not a power
// of two is a caller's error and throws. With a limit of 0xFFF, a 4096-byte block would have to
// start at address 0.
TEST_F(MemoryRegistryTest, ImpossibleRequestsFailCleanly) {
  EXPECT_EQ(memory.Allocate(uint64_t{1} << 40, 16, kAny, 1, "huge"), nullptr);
  EXPECT_EQ(memory.Allocate(4096, 4096, 0xFFF, 1, "nowhere"), nullptr);
  EXPECT_THROW(memory.Allocate(16, 3, kAny, 1, "bad alignment"), std::invalid_argument);
}

}  // namespace
}  // namespace host
