// What a probe writes to the controller, in order: the register test, the
// global table, the per-phy table for phys 0 to 7, the queue registers and
// the structure bases (each the bus address of live memory of the right
// size), then the identify frames.

#include <gtest/gtest.h>

#include <PlatformBuildSettings.h>

#include "Host/Machine/MemoryMap.h"
#include "Test/SasBoardTest.h"

namespace storlink_test {
namespace {

const uint64_t kBar0 = host::memory_map::SasControllerWindow(0).base;

// The tables as the controller's documentation gives them.
const std::pair<uint64_t, uint32_t> kGlobalRows[] = {
    {0x000, 0x0000FFFF}, {0x068, 0x0FFF0400}, {0x088, 0x00000108}, {0x0BC, 0x00000001},
    {0x19C, 0x00000001}, {0x1A0, 0x00000001}, {0x1A4, 0x00000001}, {0x1B0, 0x0000FFFF},
    {0x1B8, 0xFFFFFFFF}, {0x1BC, 0xFFFFFFFF}, {0x1C0, 0xFFFFFFFF}, {0x1C4, 0xFEFEFEFE},
    {0x1C8, 0xFEFEFEFE}, {0x1CC, 0xFFFE20FF}, {0x1D0, 0x00000000}, {0x1D4, 0x00000000},
    {0x1D8, 0x00000000}, {0x1EC, 0x00000000}, {0xC84, 0x0000F0F0}, {0xC88, 0x0000F0F0},
    {0xC80, 0x00000001}};
const std::pair<uint64_t, uint32_t> kPhyRows[] = {
    {0x2008, 0x00000855}, {0x22A4, 0x00013E80}, {0x201C, 0x000FFC00}, {0x21B4, 0xFFFFFFFF},
    {0x21B8, 0xFFFFFFFF}, {0x21BC, 0xFFFFFFFF}, {0x20FC, 0x00001000}, {0x21C4, 0xFF87FFFF},
    {0x21C8, 0x0FFFFBFE}, {0x22B0, 0x00000000}, {0x22B4, 0x00000000}, {0x22B8, 0x00000000},
    {0x22BC, 0x00000000}, {0x22C0, 0x00000000}, {0x22C4, 0x00000001}, {0x2120, 0x07F7A120},
    {0x2130, 0x002A0A01}, {0x21CC, 0x030F4240}, {0x2134, 0x00000032}, {0x2304, 0x0000001E},
    {0x2090, 0x0002FFFF}, {0x2350, 0x0000AD40}, {0x2354, 0x0000AD40}, {0x2358, 0x0000AD40},
    {0x235C, 0x00008D04}, {0x2364, 0x0000AD40}, {0x2368, 0x0000AD40}, {0x236C, 0x0000AD40}};

class RegisterProgrammingTest : public SasBoardTest {
 protected:
  // The 64-bit bus address written as low and high words at offset, from
  // the writes at index.
  static uint64_t BusAddress(const std::vector<Write>& writes, size_t index, uint64_t offset) {
    EXPECT_EQ(writes[index].address, kBar0 + offset);
    EXPECT_EQ(writes[index + 1].address, kBar0 + offset + 4);
    return writes[index].value | uint64_t{writes[index + 1].value} << 32;
  }
  // A structure's base: the start of live memory of at least size bytes.
  void ExpectStructure(uint64_t address, uint64_t size, const char* what) {
    SCOPED_TRACE(what);
    const host::Allocation* allocation = machine().memory().Find(address);
    ASSERT_NE(allocation, nullptr);
    EXPECT_EQ(allocation->base, address);
    EXPECT_GE(allocation->size, size);
    EXPECT_EQ(address % 4096, 0u);
  }
};

TEST_F(RegisterProgrammingTest, TheProbeWritesTheTablesThenTheBasesOfWhatItAllocated) {
  SAS_INIT_CONFIG config = ConfigOfRow(0);
  auto journal = Journal(kBar0, kBar0 + 0x7FFF);
  ASSERT_EQ(Verdo_ProbeOneDevice(&config), 0);
  std::vector<Write> writes = WritesOf(*journal);

  size_t at = 0;
  auto expect_next = [&](uint64_t offset, uint32_t value) {
    ASSERT_LT(at, writes.size());
    EXPECT_EQ(writes[at], (Write{kBar0 + offset, value})) << "write " << at;
    ++at;
  };
  expect_next(0x000, 0);  // the register test
  for (const auto& [offset, value] : kGlobalRows) expect_next(offset, value);
  for (unsigned phy = 0; phy < 8; ++phy) {
    for (const auto& [offset, value] : kPhyRows) expect_next(offset + 0x400 * phy, value);
  }

  // 16 delivery queues of 64 entries of 64 bytes in one block, then 16
  // completion queues of 64 entries of 16 bytes.
  uint64_t dq0 = 0;
  for (unsigned q = 0; q < 16; ++q) {
    uint64_t base = BusAddress(writes, at, 0x260 + 0x14 * q);
    at += 2;
    if (q == 0) dq0 = base;
    EXPECT_EQ(base, dq0 + q * 64 * 64);
    expect_next(0x268 + 0x14 * q, 64);
    expect_next(0x26C + 0x14 * q, 0);
    expect_next(0xC90 + 4 * q, 0);
  }
  ExpectStructure(dq0, 16 * 64 * 64, "delivery queues");
  uint64_t cq0 = 0;
  for (unsigned q = 0; q < 16; ++q) {
    uint64_t base = BusAddress(writes, at, 0x4E0 + 0x14 * q);
    at += 2;
    if (q == 0) cq0 = base;
    EXPECT_EQ(base, cq0 + q * 64 * 16);
    expect_next(0x4E8 + 0x14 * q, 64);
    expect_next(0x4F0 + 0x14 * q, 0);
  }
  ExpectStructure(cq0, 16 * 64 * 16, "completion queues");

  // The structures with 64 requests and 64 devices.
  struct Structure {
    uint64_t offset;
    uint64_t size;
    const char* what;
  } const structures[] = {{0x008, 64 * 32, "IOST"},
                          {0x010, 64 * 128, "ITCT"},
                          {0x018, 64 * 128, "break-point area"},
                          {0x058, 64 * 4096, "STP break-point area"},
                          {0x060, 384, "SATA initial FIS area"}};
  for (const Structure& s : structures) {
    ExpectStructure(BusAddress(writes, at, s.offset), s.size, s.what);
    at += 2;
  }

  // Then the identify frames, each with the default address.
  const uint32_t high = MAKER_SAS_ADDRESS_HIGH;
  for (unsigned phy = 0; phy < 8; ++phy) {
    const uint32_t words[] = {0x10010E00, high, 0x16000000, high, 0x16000000, phy << 24};
    for (unsigned word = 0; word < 6; ++word) expect_next(0x209C + 0x400 * phy + 4 * word, words[word]);
  }
  EXPECT_EQ(at, writes.size());
}

}  // namespace
}  // namespace storlink_test
