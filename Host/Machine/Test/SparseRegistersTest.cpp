/*
 * Tests a register block that stores just the 32-bit words written to it, reads zero elsewhere,
 * and runs hooks word by word.
 */
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "Host/Machine/SparseRegisters.h"

namespace host {
namespace {

TEST(SparseRegistersTest, EveryWordKeepsWhatWasWrittenAndTheRestReadsZero) {
  SparseRegisters block;
  block.Write(0x7FFFC, 4, 0xCAFEF00D);
  block.Write(0x0, 4, 1);
  // The second read finds no word and must not create one, or the count below would be 3. Dump
  // lists by offset, not in the order of writing.
  EXPECT_EQ(block.Read(0x7FFFC, 4), 0xCAFEF00Du);
  EXPECT_EQ(block.Read(0x40000, 4), 0u);
  EXPECT_EQ(block.words().size(), 2u) << "only what was written is kept";
  EXPECT_EQ(block.Dump("ctrl "), "ctrl 0x00000000 0x00000001\nctrl 0x0007fffc 0xcafef00d\n");
}

TEST(SparseRegistersTest, NarrowAndWideAccessesMeetTheirWords) {
  SparseRegisters block;
  block.Set(0x10, 0x11223344);
  block.Write(0x11, 2, 0xBEEF);
  EXPECT_EQ(block.Get(0x10), 0x11BEEF44u);
  EXPECT_EQ(block.Read(0x13, 1), 0x11u);

  std::vector<std::pair<uint64_t, uint64_t>> writes;  // offset, value written
  for (uint64_t offset : {0x20, 0x24}) {
    block.AddWriteHook(offset, [&writes, offset](uint64_t written, uint64_t) {
      writes.emplace_back(offset, written);
    });
  }
  // Split into two words, the low half first: 0xB at 0x20, then 0xA at 0x24, each with its own
  // hook call.
  block.Write(0x20, 8, 0x0000000A0000000B);
  EXPECT_EQ(writes, (std::vector<std::pair<uint64_t, uint64_t>>{{0x20, 0xB}, {0x24, 0xA}}));
  block.AddReadHook(0x24, [](uint64_t value) { return value | 0x100; });
  // The read hook changes its own word, 0xA to 0x10A, before the two are joined.
  EXPECT_EQ(block.Read(0x20, 8), 0x0000010A0000000Bu);
}

TEST(SparseRegistersTest, HooksSeeTheWrittenAndThePreviousWordInOrder) {
  SparseRegisters block;
  block.Set(0x8, 0xFF00);
  std::vector<uint64_t> seen;
  block.AddWriteHook(0x8, [&](uint64_t written, uint64_t previous) {
    seen.push_back(written);
    seen.push_back(previous);
  });
  block.AddReadHook(0x8, [](uint64_t value) { return value + 1; });
  block.AddReadHook(0x8, [](uint64_t value) { return value * 2; });
  block.Write(0x8, 1, 0x12);
  // A 1-byte write reaches the hook as the whole merged word, 0xFF12, not as 0x12.
  EXPECT_EQ(seen, (std::vector<uint64_t>{0xFF12, 0xFF00}));
  // Hooks chain in the order they were added: adding first gives 0x1FE26, doubling first would
  // give 0x1FE25.
  EXPECT_EQ(block.Read(0x8, 4), (0xFF12u + 1) * 2);
  EXPECT_EQ(block.Get(0x8), 0xFF12u) << "read hooks change what reads see only";
}

}  // namespace
}  // namespace host
