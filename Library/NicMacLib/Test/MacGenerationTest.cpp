// Addresses made from the clock: the formula, duplicates of earlier ports,
// the fallback without a clock, and the clock channel's claim and release.

#include <Library/TimerLib.h>
#include <PlatformBuildSettings.h>

#include "Host/Devices/I2c/I2cControllers.h"
#include "Host/Testing/CapturedSerialPort.h"
#include "NicMacFixture.h"

namespace nic_mac_test {
namespace {

size_t Count(const std::string& text, const std::string& line) {
  size_t count = 0;
  for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1)) ++count;
  return count;
}

TEST(NicMacFromClockTest, TheFieldsOverlapAsTheyFall) {
  struct Case {
    uint64_t counter;
    Mac mac;
  } const cases[] = {
      // R4 = 0x31 reaches into bit 32: V = 0x13_88D9_C000.
      {0, {0x00, 0x13, 0x88, 0xD9, 0xC0, 0x00}},
      {0x400, {0x00, 0x13, 0x88, 0xD9, 0xC0, 0x00}},  // only the counter's low ten bits
      {0x12345, {0x00, 0x13, 0x88, 0xD9, 0xC3, 0x45}},
  };
  for (const Case& c : cases) {
    Mac mac{};
    NicMacFromClock(c.counter, kClock, mac.data());
    EXPECT_EQ(mac, c.mac) << std::hex << c.counter;
  }
  // Every register counts but R3 and R6.
  UINT8 other[7] = {0x00, 0x00, 0x00, 0xFF, 0x00, 0x00, 0xFF};
  Mac mac{};
  NicMacFromClock(0, other, mac.data());
  EXPECT_EQ(mac, (Mac{}));
}

// The generation of one port against earlier ports' cached addresses, as
// a fresh boot runs it: virtual time starts again, so a boot that runs the
// same steps makes the same addresses.
class MacDuplicatesTest : public NicMacTest {
 protected:
  Mac Generate(unsigned port, const std::vector<Mac>& earlier) {
    Reboot(host::board::ResetKind::kWarm);
    // The claim of the boot before is never released here.
    Mailbox().SetRtcChannelState(0);
    ClearBuses();
    for (unsigned k = 0; k < earlier.size(); ++k) SetCache(k, earlier[k]);
    Mac mac;
    mac.fill(0x00);
    OemHandleExceptionForMac(port, mac.data());
    return mac;
  }
};

TEST_F(MacDuplicatesTest, ADuplicateOfAnEarlierPortIsMadeAgainAndTheSixthKept) {
  constexpr unsigned kPort = 7;
  // The addresses the generations make, learnt one boot at a time: each
  // boot repeats the ones before and finds each taken.
  std::vector<Mac> made = {Generate(kPort, {})};
  for (unsigned generation = 2; generation <= 6; ++generation) {
    Mac next = Generate(kPort, made);
    EXPECT_EQ(Count(host::testing::CapturedSerialText(), "Port7 mac same as before,regenerated.\n"),
              generation - 1);
    for (const Mac& earlier : made) EXPECT_NE(next, earlier) << "generation " << generation;
    made.push_back(next);
  }
  // Six taken: the sixth is kept whatever it equals.
  EXPECT_EQ(Generate(kPort, made), made[5]);
  EXPECT_EQ(Count(host::testing::CapturedSerialText(), "Port7 mac same as before,regenerated.\n"), 5u);

  // Only ports below the one generated for count: the same address cached
  // for port 7 itself is no duplicate.
  std::vector<Mac> own(8, Mac{0x00, 0x01, 0x02, 0x03, 0x04, 0x05});
  own[7] = made[0];
  EXPECT_EQ(Generate(kPort, own), made[0]);
}

TEST_F(NicMacTest, WithoutTheClockTheFallbackIsNeverWrittenBack) {
  Rtc().StopAcknowledgingAfter(0);
  uint64_t before = GetPerformanceCounter();
  Mac mac = GetMac(4);
  uint64_t after = GetPerformanceCounter();
  EXPECT_EQ(mac[0], uint8_t(MAKER_IEEE_OUI >> 16));
  EXPECT_EQ(mac[1], uint8_t(MAKER_IEEE_OUI >> 8));
  EXPECT_EQ(mac[2], uint8_t(MAKER_IEEE_OUI));
  EXPECT_EQ(mac[3], 0x2F);
  EXPECT_EQ(mac[5], 0x04) << "the port";
  EXPECT_LT(before, after);
  EXPECT_EQ(Record(4), std::vector<uint8_t>(10, 0xFF)) << "the blank record stays blank";
  EXPECT_EQ(Cache(4), mac);
  EXPECT_NE(host::testing::CapturedSerialText().find("] I2CRead Fail! Status: "), std::string::npos);
  EXPECT_EQ(ChannelCommands(), (std::vector<std::string>{"read", "write 01", "write 00"}));
  machine().faults().Clear();
}

TEST_F(NicMacTest, AClockBusThatNeverEnablesGivesTheFallback) {
  Controller(0, 5).SetNeverEnables(true);
  Mac mac = GetMac(2);
  EXPECT_EQ(mac[3], 0x2F);
  EXPECT_EQ(mac[5], 0x02);
  EXPECT_NE(host::testing::CapturedSerialText().find("] I2CInit Fail!\n"), std::string::npos);
  EXPECT_EQ(ChannelCommands(), (std::vector<std::string>{"read", "write 01", "write 00"})) << "released";
}

TEST_F(NicMacTest, TheClockChannelIsWaitedForAndTakenAfterTwentyBusyAnswers) {
  struct Case {
    uint32_t busy_reads;
    size_t reads;
    uint64_t at_least_ms, below_ms;  // the claim's time after the first read
  } const cases[] = {{0, 1, 0, 5}, {3, 4, 90, 110}, {20, 20, 600, 700}, {25, 20, 600, 700}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.busy_reads << " busy reads");
    Reboot(host::board::ResetKind::kWarm);
    Mailbox().SetRtcChannelState(0);
    ClearBuses();
    Mailbox().SetRtcChannelBusyReads(c.busy_reads);
    Mac mac{};
    OemHandleExceptionForMac(1, mac.data());
    std::vector<std::string> expected(c.reads, "read");
    expected.push_back("write 01");
    EXPECT_EQ(ChannelCommands(), expected);
    const auto& commands = Mailbox().Commands();
    uint64_t first = 0, claim = 0;
    for (const auto& command : commands) {
      if (command.command == (host::CpldMailbox::kCmdRtcChannel | host::CpldMailbox::kReplyFlag) && first == 0) {
        first = command.rung_ns;
      }
      if (command.command == host::CpldMailbox::kCmdRtcChannel) claim = command.rung_ns;
    }
    EXPECT_GE(claim - first, c.at_least_ms * 1'000'000);
    EXPECT_LT(claim - first, c.below_ms * 1'000'000);
    // The clock is read once the channel is claimed.
    ASSERT_FALSE(Controller(0, 5).BusEvents().empty());
    EXPECT_GT(Controller(0, 5).BusEvents().front().time_ns, claim);
    EXPECT_EQ(mac[1], 0x13) << "from the clock";
  }
}

TEST_F(NicMacTest, AFailedReadOfTheChannelCountsAsBusy) {
  host::CpldMailboxFaultRule refuse;
  refuse.command = host::CpldMailbox::kCmdRtcChannel | host::CpldMailbox::kReplyFlag;
  refuse.fault = host::CpldMailboxFault::kStatus;
  refuse.status = 1;
  refuse.count = 2;
  Mailbox().Inject(refuse);
  Mac mac{};
  OemHandleExceptionForMac(1, mac.data());
  EXPECT_EQ(ChannelCommands(), (std::vector<std::string>{"read", "read", "read", "write 01"}));
}

}  // namespace
}  // namespace nic_mac_test
