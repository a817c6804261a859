// The CPLD mailbox model where the firmware's own tests do not show it:
// misuse, board inputs, a reset in mid-command, the transcript.

#include <Library/IoLib.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "Host/Devices/Cpld/Cpld.h"
#include "Host/Machine/MemoryMap.h"
#include "Host/Testing/MachineTest.h"

namespace host {
namespace {

using ::testing::HasSubstr;

constexpr uint32_t kI2cSwitch = CpldMailbox::kCmdI2cChannelSwitch;

// CRC-8 with polynomial 0x07, start value 0, high bit first. It is worked out here so that the
// tests do not lean on the model's own sum. The frame {1, 1} gives 0x07 after the first byte and
// 0x12 after the second.
uint8_t Crc8(std::vector<uint8_t> bytes) {
  uint8_t crc = 0;
  for (uint8_t byte : bytes) {
    crc ^= byte;
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 0x80) ? (crc << 1) ^ 0x07 : crc << 1;
  }
  return crc;
}

// Drives the mailbox through register accesses, as firmware does: Take, Send, Ring, Finish, then
// Status. The helpers are separate so that a test can leave out a step or slip a wrong one in
// between.
class CpldMailboxModelTest : public testing::MachineTest {
 protected:
  // Maps a new CPLD in place of the current one.
  void Fresh() {
    // The old range comes off the bus first because the new CPLD takes the same base. Code that
    // reaches the device through the cpld member follows the change; a reference to the old
    // mailbox does not.
    machine.bus().Remove(memory_map::kCpld.base);
    cpld = &AddCpld(machine);
  }

  static UINTN At(unsigned reg) { return static_cast<UINTN>(memory_map::kCpld.base + reg); }
  void Take() { MmioWrite8(At(Cpld::kOwner), 1); }
  // The command word and, when given, the request with its CRC, over
  // cleared request registers.
  void Send(uint32_t command, std::vector<uint8_t> request = {}) {
    for (unsigned reg = Cpld::kLength; reg <= Cpld::kLength + 2; ++reg) MmioWrite8(At(reg), 0);
    MmioWrite32(At(Cpld::kCommand), command);
    // The length register stays 0, as a command without a request needs.
    if (request.empty()) return;
    // The CRC covers the length too. Request {1} puts 1 in register 8, 1 in 9 and 0x12 in 10.
    std::vector<uint8_t> framed{static_cast<uint8_t>(request.size())};
    framed.insert(framed.end(), request.begin(), request.end());
    for (size_t i = 0; i < framed.size(); ++i) MmioWrite8(At(Cpld::kLength + i), framed[i]);
    MmioWrite8(At(Cpld::kLength + framed.size()), Crc8(framed));
  }
  void Ring() { MmioWrite8(At(Cpld::kDoorbell), 1); }
  // Advances virtual time by exactly the default busy time, so a command given a longer one would
  // still be running.
  void Finish() { machine.clock().Advance(CpldMailbox::kDefaultBusyNs); }
  uint8_t Status() { return MmioRead8(At(Cpld::kStatus)); }

  Cpld* cpld = &AddCpld(machine);
};

// Each case must raise exactly one device fault. A misuse while a command runs must not disturb
// that command, which still ends with status 0 and carried out.
TEST_F(CpldMailboxModelTest, MisuseIsADeviceFault) {
  struct Case {
    const char* what;
    std::function<void()> drive;
    size_t commands;  // commands the mailbox took up
    uint8_t status;   // after the busy time
    bool carried_out;
  } const cases[] = {
      {"doorbell without the owner flag", [&] { Send(kI2cSwitch, {1}); Ring(); }, 0, 0, false},
      {"doorbell written 2",
       [&] {
         Take();
         Send(kI2cSwitch, {1});
         MmioWrite8(At(Cpld::kDoorbell), 2);
       },
       0, 0, false},
      {"doorbell while a command runs",
       [&] {
         Take();
         Send(kI2cSwitch, {1});
         Ring();
         Ring();
       },
       1, 0, true},
      {"request written while a command runs",
       [&] {
         Take();
         Send(kI2cSwitch, {1});
         // The command has started, so the late write to its data register is the misuse and the
         // switch still takes effect.
         Ring();
         MmioWrite8(At(Cpld::kData), 0);
       },
       1, 0, true},
      {"owner released while a command runs",
       [&] {
         Take();
         Send(kI2cSwitch, {1});
         Ring();
         MmioWrite8(At(Cpld::kOwner), 0);
       },
       1, 0, true},
      {"request CRC wrong: retry at once",
       [&] {
         Take();
         Send(kI2cSwitch, {1});
         // The right CRC for this frame is 0x12, so 0x13 makes the request invalid.
         MmioWrite8(At(Cpld::kData + 1), 0x13);
         Ring();
       },
       1, CpldMailbox::kStatusRetryNow, false},
      {"request byte missing: refused",
       [&] {
         Take();
         // Sends length 0, while this command takes one byte.
         Send(kI2cSwitch);
         Ring();
       },
       1, CpldMailbox::kStatusRefused, false},
      {"owner taken while another holds it",
       [&] {
         cpld->mailbox().HoldOwner(CpldMailbox::kForever);
         // Taking the flag is itself the misuse here; no command is sent.
         Take();
       },
       0, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The command list lasts for the mailbox's life, so each case needs its own CPLD for the
    // counts to hold.
    Fresh();
    c.drive();
    Finish();
    EXPECT_EQ(machine.faults().Take(FaultKind::kDevice), 1u);
    EXPECT_EQ(cpld->mailbox().Commands().size(), c.commands);
    EXPECT_EQ(Status(), c.status);
    // Checks nothing when no command was taken up; the size check above covers those cases.
    for (const CpldMailboxCommand& command : cpld->mailbox().Commands()) {
      EXPECT_EQ(command.carried_out, c.carried_out);
    }
  }
}

TEST_F(CpldMailboxModelTest, BoardInputsKeepTheBoardsValue) {
  cpld->Preset(Cpld::kRamBackup, 0x40);
  cpld->Preset(Cpld::kBoardOptions, 0x02);
  MmioWrite8(At(Cpld::kRamBackup), 0);
  MmioWrite8(At(Cpld::kBoardOptions), 0xFF);
  EXPECT_EQ(MmioRead8(At(Cpld::kRamBackup)), 0x40);
  EXPECT_EQ(MmioRead8(At(Cpld::kBoardOptions)), 0x02);
  EXPECT_EQ(cpld->WritesTo(Cpld::kRamBackup).size(), 1u) << "the write is in the transcript";

  // A reply long enough to reach register 0x20 loses the byte there.
  constexpr uint32_t kLong = 0x00C0FF05;
  // Thirty bytes from register 9 fill 9 to 0x26, with the CRC at 0x27, so the reply runs across
  // 0x20. The registers on either side are checked to show that the byte at 0x20 alone is lost.
  cpld->mailbox().SetReply(kLong, std::vector<uint8_t>(30, 0xA5));
  Take();
  Send(kLong);
  Ring();
  Finish();
  EXPECT_EQ(Status(), CpldMailbox::kStatusDone);
  EXPECT_EQ(cpld->Get(Cpld::kLength), 30u);
  EXPECT_EQ(cpld->Get(0x1F), 0xA5u);
  EXPECT_EQ(cpld->Get(Cpld::kRamBackup), 0x40u);
  EXPECT_EQ(cpld->Get(0x21), 0xA5u);
}

TEST_F(CpldMailboxModelTest, ResetDropsTheCommandInFlight) {
  cpld->mailbox().SetBbuPresent(1);
  Take();
  Send(CpldMailbox::kCmdBbuPresent);
  Ring();
  EXPECT_EQ(Status(), CpldMailbox::kStatusBusy);
  machine.ResetDevices();
  // Passes the moment the command would have completed, which shows that the reset cancelled the
  // completion as well as the busy status.
  Finish();
  EXPECT_FALSE(cpld->mailbox().running());
  EXPECT_EQ(Status(), 0);
  EXPECT_EQ(cpld->Get(Cpld::kLength), 0u) << "no reply written after the reset";
  ASSERT_EQ(cpld->mailbox().Commands().size(), 1u);
  EXPECT_TRUE(cpld->mailbox().Commands()[0].abandoned);
  EXPECT_THAT(cpld->mailbox().Commands()[0].note, HasSubstr("reset"));
}

TEST_F(CpldMailboxModelTest, AnotherUserHoldsTheClockChannelForItsBusyReads) {
  CpldMailbox& mailbox = cpld->mailbox();
  mailbox.SetRtcChannelState(0x00);
  mailbox.SetRtcChannelBusyReads(2);
  auto read_state = [&] {
    Take();
    // The read command is the write command with bit 22 set: 0x00800205 becomes 0x00C00205.
    Send(CpldMailbox::kCmdRtcChannel | CpldMailbox::kReplyFlag);
    Ring();
    Finish();
    MmioWrite8(At(Cpld::kOwner), 0);
    EXPECT_EQ(cpld->Get(Cpld::kLength), 1u);
    return static_cast<uint8_t>(cpld->Get(Cpld::kData));
  };
  EXPECT_EQ(read_state(), 0x01);
  // A write in between changes the state, not the other user's hold.
  Take();
  Send(CpldMailbox::kCmdRtcChannel, {0x02});
  Ring();
  Finish();
  MmioWrite8(At(Cpld::kOwner), 0);
  // The state is now 0x02, and the second busy read adds bit 0. The write did not use up a busy
  // read, so the hold ends only after this one.
  EXPECT_EQ(read_state(), 0x03);
  EXPECT_EQ(read_state(), 0x02) << "free once the busy reads are over";
  EXPECT_EQ(mailbox.rtc_channel_busy_reads(), 0u);
}

TEST_F(CpldMailboxModelTest, TranscriptHasOneLineACommand) {
  CpldMailbox& mailbox = cpld->mailbox();
  CpldMailboxFaultRule stuck;
  stuck.command = CpldMailbox::kCmdBbuWorking;
  stuck.fault = CpldMailboxFault::kStuckBusy;
  mailbox.Inject(stuck);

  auto run = [&](uint32_t command, std::vector<uint8_t> request) {
    Take();
    Send(command, request);
    Ring();
    Finish();
    MmioWrite8(At(Cpld::kOwner), 0);
  };
  run(kI2cSwitch, {1});
  // Socket 1 goes into bits 16 and 17, so 0x00C00405 is logged as 0x00c10405.
  run(CpldMailbox::ForSocket(CpldMailbox::kCmdNicPresent, 1), {});
  run(0x12345678, {});
  Take();
  Send(CpldMailbox::kCmdBbuWorking);
  Ring();
  // The stuck command never finishes by itself. Flagging the time-out abandons it, and this must
  // come before the owner flag is released, since releasing it while a command runs is a fault.
  MmioWrite8(At(Cpld::kReadyTimeout), 1);
  MmioWrite8(At(Cpld::kOwner), 0);

  // The expected times come from the log of doorbell writes, so the test does not depend on how
  // much virtual time each access takes.
  auto rung = cpld->WritesTo(Cpld::kDoorbell);
  ASSERT_EQ(rung.size(), 4u);
  auto at = [&](size_t i) { return "+" + std::to_string(rung[i].time_ns) + "ns "; };
  EXPECT_EQ(mailbox.Transcript(),
            "#1 " + at(0) + "0x00800305 request 01: status 0x00, carried out\n" +
            "#2 " + at(1) + "0x00c10405: status 0x00, reply 01\n" +
            "#3 " + at(2) + "0x12345678: status 0x01 (unknown command)\n" +
            "#4 " + at(3) + "0x00c00703: abandoned (stuck busy injected)\n");
}

}  // namespace
}  // namespace host
