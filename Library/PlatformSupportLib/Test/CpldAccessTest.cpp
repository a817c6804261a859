// CPLD register access, the mailbox CRC-8 and the ready wait, against the
// CPLD model.

#include <Library/PlatformSupport/CpldAccess.h>

#include <gtest/gtest.h>

#include <string>

#include "Host/Devices/Cpld/Cpld.h"
#include "Host/Testing/MachineTest.h"

namespace {

using host::Cpld;

// Checks the CPLD helpers against a device model that records register writes with their width and
// value. Register access, the CRC-8 and the ready wait are tested apart from each other, and the
// wait is measured on the simulated clock. A wait has two visible results, its return value and a
// write to the timeout register, so the tests check both.
class CpldAccessTest : public host::testing::MachineTest {
 protected:
  // Base class members are built first, so the machine exists when the device is added to it.
  Cpld& cpld = host::AddCpld(machine);
};

TEST_F(CpldAccessTest, RegistersAreSingleByteAccessesInTheWindow) {
  cpld.Set(0x74, 0x02);
  EXPECT_EQ(CpldReadReg(CPLD_REG_BOARD_OPTIONS), 0x02);
  // Two writes to one register must both appear in the record, so the later zero may not replace
  // or swallow the first value.
  CpldWriteReg(CPLD_REG_ERROR_SOURCE_0, 0x65);
  CpldWriteReg(CPLD_REG_ERROR_SOURCE_0, 0x00);
  CpldWriteReg(CPLD_REG_MAILBOX_LAST, 0x7F);
  ASSERT_EQ(cpld.Writes().size(), 3u);
  EXPECT_EQ(cpld.Writes()[0].reg, 0xBAu);
  EXPECT_EQ(cpld.Writes()[0].width, 1u);
  EXPECT_EQ(cpld.Writes()[0].value, 0x65u);
  EXPECT_EQ(cpld.Writes()[1].value, 0x00u);
  EXPECT_EQ(cpld.Get(0xDF), 0x7Fu);
}

TEST(CpldCrc8Test, KnownVectors) {
  // CRC-8 with polynomial 0x07 and a start value of 0. For 01 01, the first byte gives 07, 07 xor
  // 01 is 06, and that step gives 12. The explicit lengths keep the zero byte in the string.
  struct Case {
    std::string bytes;
    UINT8 crc;
  } const cases[] = {
      {std::string("\x01\x01", 2), 0x12},
      {std::string("\x00", 1), 0x00},
      {"123456789", 0xF4},
      {"", 0x00},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CpldCrc8(reinterpret_cast<const UINT8*>(c.bytes.data()),
                       static_cast<UINT32>(c.bytes.size())),
              c.crc)
        << c.bytes.size() << " bytes";
  }
  // A null pointer gives 0 even with a length above zero, so the bytes must not be read.
  EXPECT_EQ(CpldCrc8(nullptr, 4), 0);
}

TEST_F(CpldAccessTest, WaitReadyReturnsAtOnceForAnyStatusButBusy) {
  for (UINT8 status : {0, 1, 3, 4, 5, 0xFF}) {
    SCOPED_TRACE(static_cast<int>(status));
    cpld.SetMailboxStatus(status);
    uint64_t start = machine.clock().Now();
    EXPECT_EQ(CpldWaitReady(), static_cast<UINT32>(CPLD_READY));
    EXPECT_LT(machine.clock().Now() - start, 1'000u) << "one register read, no wait";
  }
  EXPECT_TRUE(cpld.WritesTo(Cpld::kReadyTimeout).empty());
}

TEST_F(CpldAccessTest, WaitReadyGivesUpOnAStuckBusyAfterAbout3sAndFlagsItOnce) {
  cpld.SetStuckBusy(true);
  uint64_t start = machine.clock().Now();
  EXPECT_EQ(CpldWaitReady(), static_cast<UINT32>(CPLD_READY_TIMEOUT));
  uint64_t elapsed = machine.clock().Now() - start;
  EXPECT_GE(elapsed, 3'000'000'000u);
  // The 10 ms margin covers the time of the polls themselves on top of the 3 s.
  EXPECT_LT(elapsed, 3'010'000'000u);
  auto flags = cpld.WritesTo(Cpld::kReadyTimeout);
  ASSERT_EQ(flags.size(), 1u);
  EXPECT_EQ(flags[0].value, 1u);
  EXPECT_EQ(cpld.Writes().size(), 1u) << "nothing else written";
}

TEST_F(CpldAccessTest, WaitReadyEndsWhenTheBusyStatusClears) {
  cpld.SetMailboxStatus(6);
  // The busy time is half the limit, so the wait must notice the change within 2 ms of it and
  // leave the timeout register alone.
  cpld.BusyFor(1'500'000'000);
  uint64_t start = machine.clock().Now();
  EXPECT_EQ(CpldWaitReady(), static_cast<UINT32>(CPLD_READY));
  uint64_t elapsed = machine.clock().Now() - start;
  EXPECT_GE(elapsed, 1'500'000'000u);
  EXPECT_LT(elapsed, 1'502'000'000u);
  EXPECT_TRUE(cpld.WritesTo(Cpld::kReadyTimeout).empty());
}

}  // namespace
