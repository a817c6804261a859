/*
 * Drives a register file through the bus, as firmware would, and compares what reads return with
 * what Get says is stored. The fixture maps it at kBase before any register exists; each test then
 * defines the registers it needs at offsets from there.
 */
#include <gtest/gtest.h>

#include "Host/Machine/RegisterFile.h"
#include "Host/Testing/MachineTest.h"

namespace host {
namespace {

class RegisterFileTest : public testing::MachineTest {
 protected:
  void SetUp() override { machine.bus().AddDevice(kBase, 0x100, regs); }
  static constexpr uint64_t kBase = 0x80000000;
  RegisterFile regs{machine, "cpld"};
};

// Writing 0xFFFF30AB over 0xF000 takes AB from the writable byte and clears bits 12 and 13, the
// ones written as 1 in the clear mask, which leaves 0xC0AB. The write hook gets the raw written
// value, before any mask, together with the old content.
TEST_F(RegisterFileTest, MasksWriteOneToClearAndHooks) {
  auto& status = regs.Define(0x10, 4, 0x0000F000, "status");
  status.writable = 0x000000FF;
  status.write_one_clear = 0x0000F000;
  std::vector<std::pair<uint64_t, uint64_t>> writes;
  status.on_write = [&](uint64_t written, uint64_t previous) {
    writes.emplace_back(written, previous);
  };

  machine.bus().Write(kBase + 0x10, 4, 0xFFFF30AB);
  // Bits outside writable keep their value; W1C bits written 1 clear.
  EXPECT_EQ(regs.Get(0x10), 0x0000C0ABu);
  ASSERT_EQ(writes.size(), 1u);
  EXPECT_EQ(writes[0].first, 0xFFFF30ABu);
  EXPECT_EQ(writes[0].second, 0x0000F000u);

  // A read hook is given the stored value and returns what the reader sees.
  regs.At(0x10).on_read = [](uint64_t stored) { return stored | 1; };
  EXPECT_EQ(machine.bus().Read(kBase + 0x10, 4), 0x0000C0ABu | 1);
}

TEST_F(RegisterFileTest, NarrowAccessesTouchOnlyTheirBytes) {
  regs.Define(0x20, 4, 0x11223344);
  EXPECT_EQ(machine.bus().Read(kBase + 0x22, 1), 0x22u);
  // Little-endian: EF goes to offset 0x21 and BE to 0x22, so 44 below and 11 above survive.
  machine.bus().Write(kBase + 0x21, 2, 0xBEEF);
  EXPECT_EQ(regs.Get(0x20), 0x11BEEF44u);
}

// Both offsets share one storage; a write through the alias shows at the original.
TEST_F(RegisterFileTest, AliasReachesTheSameRegister) {
  regs.Define(0x30, 1, 0, "owner");
  regs.Alias(0x80, 0x30);
  machine.bus().Write(kBase + 0x80, 1, 0x5A);
  EXPECT_EQ(machine.bus().Read(kBase + 0x30, 1), 0x5Au);
}

// A 4-byte read across two 2-byte registers is refused, not pieced together from both. Each
// refused read gives all ones and one fault.
TEST_F(RegisterFileTest, HolesAndStraddlesAreDeviceFaults) {
  regs.Define(0x40, 2);
  regs.Define(0x42, 2);
  EXPECT_EQ(machine.bus().Read(kBase + 0x44, 4), 0xFFFFFFFFu) << "no register";
  EXPECT_EQ(machine.bus().Read(kBase + 0x40, 4), 0xFFFFFFFFu) << "straddles two";
  ASSERT_EQ(machine.faults().All().size(), 2u);
  EXPECT_EQ(machine.faults().All()[0].source, "cpld");
  EXPECT_EQ(machine.faults().All()[0].access.address, kBase + 0x44) << "the absolute address";
  EXPECT_EQ(machine.faults().Take(FaultKind::kDevice), 2u);
}

// The third argument of Define is both the starting value and the one Reset brings back.
TEST_F(RegisterFileTest, ResetRestoresResetValues) {
  regs.Define(0x50, 4, 0x300);
  machine.bus().Write(kBase + 0x50, 4, 1);
  regs.Reset();
  EXPECT_EQ(regs.Get(0x50), 0x300u);
}

}  // namespace
}  // namespace host
