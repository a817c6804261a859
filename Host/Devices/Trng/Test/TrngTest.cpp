/*
 * Reads the random-number output words through the firmware's own MMIO calls and checks the order
 * of their sources, their repeatability after a reset, and the refusal of wrong accesses. The
 * fixture adds the device to the test machine, and tests inject values through the trng reference.
 */
#include <Library/IoLib.h>

#include <gtest/gtest.h>

#include <set>

#include "Host/Devices/Trng/Trng.h"
#include "Host/Machine/MemoryMap.h"
#include "Host/Testing/MachineTest.h"

namespace host {
namespace {

class TrngTest : public testing::MachineTest {
 protected:
  static UINTN Word(unsigned word) {
    return static_cast<UINTN>(memory_map::kTrngOutput.base + 4 * word);
  }

  Trng& trng = AddTrng(machine);
};

TEST_F(TrngTest, EachWordGivesItsSequenceThenItsGenerator) {
  // Set before the sequence, yet the order of these calls does not matter: Read uses up the empty
  // reads first.
  trng.SetNoOutput(1, 2);
  trng.SetSequence(1, {0x11, 0x22});
  trng.SetSequence(2, {0xABCD});
  EXPECT_EQ(MmioRead32(Word(1)), 0u);
  EXPECT_EQ(MmioRead32(Word(1)), 0u);
  EXPECT_EQ(MmioRead32(Word(1)), 0x11u);
  EXPECT_EQ(MmioRead32(Word(2)), 0xABCDu) << "words are independent";
  EXPECT_EQ(MmioRead32(Word(1)), 0x22u);

  std::set<uint32_t> seen;
  for (int i = 0; i < 64; ++i) {
    uint32_t value = MmioRead32(Word(1));
    EXPECT_NE(value, 0u);
    seen.insert(value);
  }
  EXPECT_GT(seen.size(), 60u);
  // Two empty reads, two sequence values and 64 generated ones make 68.
  EXPECT_EQ(trng.Reads(1), 68u);
  EXPECT_EQ(trng.Reads(2), 1u);
  EXPECT_EQ(trng.TotalReads(), 69u);
}

TEST_F(TrngTest, GeneratorsRepeatFromTheSeedAfterReset) {
  uint32_t first[4];
  for (unsigned word = 0; word < 4; ++word) first[word] = MmioRead32(Word(word));
  EXPECT_NE(first[0], first[1]);
  machine.ResetDevices();
  for (unsigned word = 0; word < 4; ++word) EXPECT_EQ(MmioRead32(Word(word)), first[word]);
  EXPECT_EQ(trng.TotalReads(), 4u);
}

TEST_F(TrngTest, WritesAndOddAccessesAreDeviceFaults) {
  MmioWrite32(Word(0), 1);
  EXPECT_EQ(MmioRead8(Word(0) + 1), 0xFF);
  EXPECT_EQ(MmioRead64(Word(0)), ~0ull);
  // One fault each for the write, the byte read and the 64-bit read; refused reads return all ones
  // and are not counted.
  EXPECT_EQ(machine.faults().Take(FaultKind::kDevice), 3u);
  EXPECT_EQ(trng.TotalReads(), 0u);
}

}  // namespace
}  // namespace host
