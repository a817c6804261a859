/*
 * Drives one register device from both sides: Mmio calls reach it over the machine's bus at
 * addresses built by At, while the cpld reference sets values, reads them back and inspects the
 * write log. Time passes through the machine's clock, so the busy states need no real waiting. A
 * test that provokes a fault takes it from machine.faults() and compares the count.
 */
#include <Library/IoLib.h>

#include <gtest/gtest.h>

#include "Host/Devices/Cpld/Cpld.h"
#include "Host/Machine/MemoryMap.h"
#include "Host/Testing/MachineTest.h"

namespace host {
namespace {

class CpldTest : public testing::MachineTest {
 protected:
  static UINTN At(unsigned reg) { return static_cast<UINTN>(memory_map::kCpld.base + reg); }

  Cpld& cpld = AddCpld(machine);
};

TEST_F(CpldTest, ByteRegistersAndTheTwoWordsKeepWhatFirmwareWrites) {
  MmioWrite8(At(Cpld::kOwner), 1);
  MmioWrite32(At(Cpld::kCommand), 0x00800305);
  MmioWrite8(At(Cpld::kLength), 1);
  MmioWrite8(At(0xDF), 0x5A);
  MmioWrite32(At(Cpld::kWord), 0xCAFEF00D);
  EXPECT_EQ(MmioRead8(At(Cpld::kOwner)), 1);
  EXPECT_EQ(MmioRead32(At(Cpld::kCommand)), 0x00800305u);
  // The word is little-endian: 0x00800305 lies in memory as 05 03 80 00, so the byte at offset 1
  // is 0x03.
  EXPECT_EQ(MmioRead8(At(Cpld::kCommand + 1)), 0x03) << "a byte of the command word";
  EXPECT_EQ(MmioRead8(At(0xDF)), 0x5A);
  EXPECT_EQ(MmioRead32(At(Cpld::kWord)), 0xCAFEF00Du);
  EXPECT_EQ(cpld.Get(Cpld::kLength), 1u);

  // The log holds just the five writes above; the reads in between add no entry.
  ASSERT_EQ(cpld.Writes().size(), 5u);
  EXPECT_EQ(cpld.WritesTo(Cpld::kCommand).at(0).value, 0x00800305u);
  EXPECT_EQ(cpld.WritesTo(Cpld::kCommand).at(0).width, 4u);
  EXPECT_EQ(cpld.Transcript().substr(0, cpld.Transcript().find('\n')),
            "+20ns W8  reg 0x00 = 0x01");
  EXPECT_NE(cpld.Transcript().find("W32 reg 0x04 = 0x00800305"), std::string::npos);
  EXPECT_NE(cpld.Dump().find("reg 0xdf = 0x5a"), std::string::npos) << cpld.Dump();
}

TEST_F(CpldTest, StatusReadsTheSetValueOrBusyWhileAnInjectionLasts) {
  cpld.SetMailboxStatus(4);
  EXPECT_EQ(MmioRead8(At(Cpld::kStatus)), 4);
  // Busy time hides the set status without replacing it: 4 comes back once the clock has moved the
  // full 1'000'000 ns.
  cpld.BusyFor(1'000'000);
  EXPECT_EQ(MmioRead8(At(Cpld::kStatus)), Cpld::kStatusBusy);
  machine.clock().Advance(1'000'000);
  EXPECT_EQ(MmioRead8(At(Cpld::kStatus)), 4) << "the busy time is over";
  cpld.SetStuckBusy(true);
  // Stuck busy has no end in time, so even ten seconds do not clear it.
  machine.clock().Advance(10'000'000'000);
  EXPECT_EQ(MmioRead8(At(Cpld::kStatus)), Cpld::kStatusBusy);
  cpld.SetStuckBusy(false);
  EXPECT_EQ(MmioRead8(At(Cpld::kStatus)), 4);
}

TEST_F(CpldTest, MisuseIsADeviceFaultAndChangesNothing) {
  struct Case {
    const char* what;
    unsigned reg;
    unsigned width;
  } const cases[] = {
      {"status written", Cpld::kStatus, 1},
      {"command word written a byte at a time", Cpld::kCommand, 1},
      {"into the command word", Cpld::kCommand + 2, 1},
      {"command word as 16 bits", Cpld::kCommand, 2},
      {"32 bits across byte registers", Cpld::kLength, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    machine.bus().Write(At(c.reg), c.width, 0xFF);
    // A count of 1 in every round shows one fault per case, with none left over from the round
    // before.
    EXPECT_EQ(machine.faults().Take(FaultKind::kDevice), 1u);
  }
  EXPECT_EQ(cpld.Get(Cpld::kCommand), 0u);
  EXPECT_EQ(cpld.Get(Cpld::kLength), 0u);
  EXPECT_TRUE(cpld.Writes().empty());
  machine.bus().Read(At(Cpld::kOwner), 2);
  EXPECT_EQ(machine.faults().Take(FaultKind::kDevice), 1u) << "a read across two registers";
}

TEST_F(CpldTest, ListenersSeeEachWriteAndResetKeepsPresets) {
  std::vector<unsigned> flags;
  cpld.AddWriteListener([&](const Cpld::WriteRecord& write) {
    // The later write of 7 to 0x10 reaches this listener too and is filtered out here, which is
    // why flags holds a single 1.
    if (write.reg == Cpld::kReadyTimeout) flags.push_back(static_cast<unsigned>(write.value));
  });
  MmioWrite8(At(Cpld::kReadyTimeout), 1);
  MmioWrite8(At(0x10), 7);
  EXPECT_EQ(flags, std::vector<unsigned>{1});

  cpld.Preset(0x74, 0x02);
  // Reset goes back to the preset, not to the latest value: status ends as 6 although 9 was set
  // after it, and 0x10, which has no preset, falls from 7 to 0.
  cpld.Preset(Cpld::kStatus, 6);
  cpld.SetMailboxStatus(9);
  machine.ResetDevices();
  EXPECT_EQ(cpld.Get(0x10), 0u);
  EXPECT_EQ(cpld.Get(0x74), 0x02u);
  EXPECT_EQ(MmioRead8(At(Cpld::kStatus)), 6);
}

}  // namespace
}  // namespace host
