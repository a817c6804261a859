/*
 * Runs the Mmio forms against a register block and a RAM range on the modelled bus and checks the
 * returned values. For some 32-bit forms a trace also shows the order of reads and writes.
 * Registers keep their value between calls, so within a test each expectation builds on the write
 * before it. The buffer test uses RAM, where data written in one width can be read back in
 * another.
 */
#include <Library/IoLib.h>

#include <gtest/gtest.h>

#include "Host/Machine/RegisterFile.h"
#include "Host/Testing/MachineTest.h"

namespace {

constexpr UINTN kReg = 0x80000000;
constexpr UINTN kRam = 0x44000000;

class IoLibTest : public host::testing::MachineTest {
 protected:
  void SetUp() override {
    // The first two arguments are the offset and the size in bytes, so each width has a register
    // of its own size; the last is the starting value.
    regs.Define(0, 4, 0xF0F0F0F0);
    regs.Define(8, 8, 0);
    regs.Define(0x10, 2, 0);
    regs.Define(0x12, 1, 0);
    machine.bus().AddDevice(kReg, 0x100, regs);
    machine.bus().AddRam(kRam, 0x1000, "ram");
  }
  host::RegisterFile regs{machine, "regs"};
};

TEST_F(IoLibTest, ReadModifyWriteIsOneReadThenOneWrite) {
  auto trace = machine.trace().Start({kReg, kReg + 0xFF});
  EXPECT_EQ(MmioOr32(kReg, 0x0000000F), 0xF0F0F0FFu);
  EXPECT_EQ(MmioAnd32(kReg, 0xFFFF00FF), 0xF0F000FFu);
  EXPECT_EQ(MmioAndThenOr32(kReg, 0x0000FFFF, 0x12340000), 0x123400FFu);
  ASSERT_EQ(trace->Accesses().size(), 6u);
  // The three calls must leave read and write pairs: even entries are reads, odd ones writes.
  for (size_t i = 0; i < 6; i += 2) {
    EXPECT_EQ(trace->Accesses()[i].kind, host::AccessKind::kRead);
    EXPECT_EQ(trace->Accesses()[i + 1].kind, host::AccessKind::kWrite);
  }
  EXPECT_EQ(MmioOr64(kReg + 8, 1ull << 63), 1ull << 63);
  EXPECT_EQ(MmioAndThenOr16(kReg + 0x10, 0x00FF, 0xAB00), 0xAB00);
  EXPECT_EQ(MmioOr8(kReg + 0x12, 0x81), 0x81);
}

TEST_F(IoLibTest, BitFieldFormsChangeOnlyTheirField) {
  MmioWrite32(kReg, 0xFFFFFFFF);
  EXPECT_EQ(MmioBitFieldWrite32(kReg, 4, 11, 0x5A), 0xFFFFF5AFu);
  EXPECT_EQ(MmioBitFieldRead32(kReg, 4, 11), 0x5Au);
  EXPECT_EQ(MmioBitFieldAnd32(kReg, 4, 11, 0x0F), 0xFFFFF0AFu);
  EXPECT_EQ(MmioBitFieldOr32(kReg, 4, 11, 0x30), 0xFFFFF3AFu);
  // The and clears all eight bits of the field and the or sets 0x07 in it, giving 0x070 above the
  // untouched low digit 0xF.
  EXPECT_EQ(MmioBitFieldAndThenOr32(kReg, 4, 11, 0x00, 0x7), 0xFFFFF07Fu);
  // A value wider than the field is cut to the field.
  EXPECT_EQ(MmioBitFieldWrite32(kReg, 0, 3, 0x1F), 0xFFFFF07Fu);
  EXPECT_EQ(MmioBitFieldWrite64(kReg + 8, 60, 63, 0xA), 0xA000000000000000ull);
  EXPECT_EQ(MmioBitFieldRead64(kReg + 8, 60, 63), 0xAull);
}

TEST_F(IoLibTest, BufferFormsTransferWholeElementsInOrder) {
  const UINT32 out[3] = {0x11111111, 0x22222222, 0x33333333};
  MmioWriteBuffer32(kRam + 0x10, sizeof(out), out);
  UINT8 bytes[12];
  MmioReadBuffer8(kRam + 0x10, sizeof(bytes), bytes);
  EXPECT_EQ(bytes[0], 0x11);
  EXPECT_EQ(bytes[11], 0x33);
  UINT16 halves[6] = {};
  // 11 bytes: the trailing half element is not transferred.
  MmioReadBuffer16(kRam + 0x10, 11, halves);
  EXPECT_EQ(halves[4], 0x3333);
  EXPECT_EQ(halves[5], 0);
  UINT64 wide[1];
  MmioReadBuffer64(kRam + 0x10, 8, wide);
  // The element at the lower address lands in the low half, as the byte order is little-endian.
  EXPECT_EQ(wide[0], 0x2222222211111111ull);
}

}  // namespace
