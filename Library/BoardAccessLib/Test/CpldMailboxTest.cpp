// The CPLD mailbox transaction and the channel commands, against the CPLD
// model and its mailbox, on virtual time.

#include <Library/BoardAccessLib.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "Host/Devices/Cpld/Cpld.h"
#include "Host/Machine/MemoryMap.h"
#include "Host/Testing/CapturedSerialPort.h"
#include "Host/Testing/MachineTest.h"

namespace {

using host::Cpld;
using host::CpldMailbox;
using host::CpldMailboxFault;
using host::CpldMailboxFaultRule;
using testing::ElementsAre;

// Virtual time is counted in nanoseconds, so a bound such as 5 * kMs is 5,000,000 ticks.
constexpr uint64_t kMs = 1'000'000;
constexpr uint32_t kForever = CpldMailboxFaultRule::kForever;
constexpr host::memory_map::Window kWindow = host::memory_map::kCpld;
// Written out as numbers so that the tests pin the command words themselves. The two clock channel
// words differ only in 0x00400000: the read has it set, the write has it clear.
constexpr uint32_t kNicPresentSocket2 = 0x00C20405;
constexpr uint32_t kRtcRead = 0x00C00205;
constexpr uint32_t kRtcWrite = 0x00800205;

// Each test drives the library functions against a modelled CPLD. It then judges them by three
// records: the CPLD's register writes with their times, the mailbox's list of commands, and the
// captured serial output. That output is captured outside the fixture, so it is cleared here
// before each test.
class CpldMailboxTest : public host::testing::MachineTest {
 protected:
  CpldMailboxTest() { host::testing::ClearCapturedSerialOutput(); }

  uint64_t Now() { return machine.clock().Now(); }
  std::vector<Cpld::WriteRecord> Doorbells() const { return cpld.WritesTo(Cpld::kDoorbell); }

  // The firmware took the owner flag first and gave it back last.
  void ExpectOwnerReleased() {
    // Counts over the whole write log, so the log must hold exactly one transaction: a test that
    // loops has to call ClearWrites before each case. The two-write count also proves that the
    // flag is kept across the repeated attempts of one transaction, not given up and retaken
    // between them.
    auto owner = cpld.WritesTo(Cpld::kOwner);
    // Guards front() and back() on an empty log. A failed ASSERT leaves only this helper; the
    // calling test runs on.
    ASSERT_FALSE(owner.empty());
    EXPECT_EQ(owner.front().value, 1u);
    EXPECT_EQ(owner.back().value, 0u);
    EXPECT_EQ(owner.size(), 2u) << "taken and released once";
    EXPECT_EQ(cpld.Writes().back().reg, Cpld::kOwner) << "nothing written after the release";
    EXPECT_EQ(cpld.Get(Cpld::kOwner), 0u);
  }

  Cpld& cpld = host::AddCpld(machine);
  // Bound through cpld, so it must stay declared after it: members are initialized in declaration
  // order.
  CpldMailbox& mailbox = cpld.mailbox();
};

TEST_F(CpldMailboxTest, I2cChannelSwitchSendsTheSelectByteWithItsCrc) {
  std::vector<uint64_t> image;  // registers 4 and 8..223 as the doorbell rang
  // The registers are copied at the moment of the doorbell, because what they hold after the call
  // need not be what was sent. The other writes are passed over.
  cpld.AddWriteListener([&](const Cpld::WriteRecord& write) {
    if (write.reg != Cpld::kDoorbell) return;
    image.push_back(cpld.Get(Cpld::kCommand));
    for (unsigned reg = Cpld::kLength; reg <= 0xDF; ++reg) image.push_back(cpld.Get(reg));
  });

  I2cChannelSwitch();

  // One command word plus registers 8 to 223 (223 - 8 + 1 = 216). A second doorbell would append
  // another 217 entries, so the size also proves a single attempt. From index 1 on, image[i] is
  // register 8 + i - 1: image[3] is register 10.
  ASSERT_EQ(image.size(), 1u + 216u);
  EXPECT_EQ(image[0], 0x00800305u);
  EXPECT_EQ(image[1], 1u) << "register 8: request length";
  EXPECT_EQ(image[2], 1u) << "register 9: the select byte";
  // The CRC covers the length byte as well as the data. With polynomial 0x07 and a zero start, the
  // first 01 gives 0x07; 0x07 ^ 0x01 = 0x06, which gives 0x12.
  EXPECT_EQ(image[3], 0x12u) << "register 10: CRC-8 of 01 01";
  for (size_t i = 4; i < image.size(); ++i) {
    EXPECT_EQ(image[i], 0u) << "register " << (Cpld::kLength + i - 1) << " cleared";
  }

  // Owner, the 216 clears, the command word, length, byte, CRC, doorbell, owner.
  const auto& writes = cpld.Writes();
  // Indices: 0 owner, 1 to 216 clears, 217 command, 218 length, 219 data, 220 CRC, 221 doorbell,
  // 222 owner. The clears have to come before the request, or they would wipe it, and the doorbell
  // after all of it.
  ASSERT_EQ(writes.size(), 1u + 216u + 1u + 3u + 1u + 1u);
  EXPECT_EQ(writes[217].reg, Cpld::kCommand);
  // The command word goes out as one 32-bit access, not as four bytes.
  EXPECT_EQ(writes[217].width, 4u);
  EXPECT_EQ(writes[221].reg, Cpld::kDoorbell);
  ExpectOwnerReleased();

  auto switches = mailbox.CommandsOf(CpldMailbox::kCmdI2cChannelSwitch);
  ASSERT_EQ(switches.size(), 1u);
  EXPECT_TRUE(switches[0].carried_out);
  EXPECT_THAT(switches[0].request, ElementsAre(0x01));
  EXPECT_EQ(host::testing::CapturedSerialOutput(), "");
}

TEST_F(CpldMailboxTest, I2cChannelSwitchLogsAFailureAndGoesOn) {
  // With the command forgotten the mailbox refuses it, which reaches the log as Unsupported.
  mailbox.Forget(CpldMailbox::kCmdI2cChannelSwitch);
  I2cChannelSwitch();
  std::string log = host::testing::CapturedSerialOutput();
  // regex_match has to cover the whole output, so a second log line would fail the test too. The
  // source line number is matched loosely, so that edits to the library do not break it.
  EXPECT_TRUE(std::regex_match(
      log, std::regex(R"(\[I2cChannelSwitch\]\[\d+L\] Status = Unsupported\r\n)")))
      << log;
  ExpectOwnerReleased();
}

TEST_F(CpldMailboxTest, RepliesAreCopiedWhenTheyFit) {
  struct Case {
    const char* what;
    uint32_t command;
    std::optional<std::vector<uint8_t>> reply;  // set as the command's answer
    // Passed in through *ResponseLength, which on return holds the length of the reply even when
    // that did not fit. A caller can thus learn the size needed: three bytes into a capacity of 1
    // return 3.
    UINT8 capacity;
    EFI_STATUS status;
    UINT8 length;                // *ResponseLength on return
    std::vector<uint8_t> bytes;  // the response buffer on return (filled 0xEE before)
  } const cases[] = {
      {"one byte into one", kNicPresentSocket2, std::vector<uint8_t>{0x5A}, 1, EFI_SUCCESS, 1,
       {0x5A, 0xEE}},
      {"two bytes into eight", CpldMailbox::kCmdSlotsPerChannel, std::vector<uint8_t>{0x01, 0x00},
       8, EFI_SUCCESS, 2, {0x01, 0x00}},
      {"three bytes into one: nothing copied", kNicPresentSocket2,
       std::vector<uint8_t>{1, 2, 3}, 1, EFI_BUFFER_TOO_SMALL, 3, {0xEE, 0xEE}},
      {"size query with capacity 0", kNicPresentSocket2, std::vector<uint8_t>{7}, 0,
       EFI_BUFFER_TOO_SMALL, 1, {0xEE, 0xEE}},
      {"an empty reply", CpldMailbox::kCmdBbuWorking, std::vector<uint8_t>{}, 1, EFI_SUCCESS, 0,
       {0xEE, 0xEE}},
      {"a write command given a buffer reports no reply", CpldMailbox::kCmdBiosBootState,
       std::nullopt, 4, EFI_SUCCESS, 0, {0xEE, 0xEE}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.reply) mailbox.SetReply(c.command, *c.reply);
    // The write log is not cleared between these cases, so doorbells are counted against this
    // starting point.
    size_t doorbells = Doorbells().size();

    UINT8 Response[8];
    // The filler shows which bytes were written: in the first case the second byte must still be
    // 0xEE, so nothing went past the one-byte reply.
    for (UINT8& b : Response) b = 0xEE;
    UINT8 Length = c.capacity;
    UINT8 Request = 4;
    // A request byte is given only to commands without the reply bit; together with a reply
    // command it would be refused as an invalid parameter.
    bool write = (c.command & CPLD_SMC_COMMAND_REPLY) == 0;
    EXPECT_EQ(CpldSmcWriteTransaction(&c.command, write ? 1 : 0, write ? &Request : NULL, Response,
                                      &Length),
              c.status);
    EXPECT_EQ(Length, c.length);
    EXPECT_EQ(std::vector<uint8_t>(Response, Response + c.bytes.size()), c.bytes);
    // A reply that is too long for the caller is a final answer, not a transfer error, so it
    // causes no repeat.
    EXPECT_EQ(Doorbells().size(), doorbells + 1) << "one attempt";
    EXPECT_EQ(cpld.Get(Cpld::kOwner), 0u);
  }
}
// An attempt counts as lost when the reply's length or CRC is wrong, and three attempts are the
// limit. Two bad CRCs therefore still end in success on the third, while a fault that stays gives
// EFI_DEVICE_ERROR.
TEST_F(CpldMailboxTest, ACorruptReplyRepeatsTheWholeAttempt) {
  struct Case {
    const char* what;
    CpldMailboxFault fault;
    uint32_t count;
    EFI_STATUS status;
    size_t attempts;
  } const cases[] = {
      {"length 215 every time", CpldMailboxFault::kReplyLength, kForever, EFI_DEVICE_ERROR, 3},
      {"bad CRC every time", CpldMailboxFault::kReplyCrc, kForever, EFI_DEVICE_ERROR, 3},
      {"one length 215, then good", CpldMailboxFault::kReplyLength, 1, EFI_SUCCESS, 2},
      {"two bad CRCs, then good", CpldMailboxFault::kReplyCrc, 2, EFI_SUCCESS, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A rule with kForever would otherwise carry over into the next case.
    mailbox.ClearFaults();
    mailbox.SetNicPresent(2, 0x01);
    CpldMailboxFaultRule rule;
    rule.command = kNicPresentSocket2;
    rule.fault = c.fault;
    // The smallest length that cannot fit. With the length in register 8 and data from 9, as in a
    // request, 214 bytes put the CRC in 223, the last mailbox register; 215 would put it in 224
    // (0xE0).
    rule.length = 215;
    rule.count = c.count;
    mailbox.Inject(rule);
    cpld.ClearWrites();
    // Watches from 0xE0 to the end of the window, reads included, to show that the length is
    // checked before it is used to reach the CRC.
    auto beyond = machine.trace().Start({kWindow.base + 0xE0, kWindow.base + kWindow.size - 1});

    UINT8 Response = 0xEE;
    UINT8 Length = 1;
    EXPECT_EQ(CpldSmcWriteTransaction(&kNicPresentSocket2, 0, NULL, &Response, &Length), c.status);
    EXPECT_TRUE(beyond->Accesses().empty()) << "nothing read past the mailbox registers";
    EXPECT_EQ(Doorbells().size(), c.attempts);
    EXPECT_EQ(cpld.WritesTo(Cpld::kCommand).size(), c.attempts) << "the command is sent again";
    EXPECT_EQ(cpld.WritesTo(Cpld::kLength).size(), c.attempts) << "and the registers cleared";
    if (c.status == EFI_SUCCESS) {
      EXPECT_EQ(Response, 0x01);
      EXPECT_EQ(Length, 1);
    } else {
      // The reply is verified before it is copied, so a corrupt one leaves the caller's buffer as
      // it was.
      EXPECT_EQ(Response, 0xEE);
    }
    ExpectOwnerReleased();
  }
}

// Statuses 4 and 5 ask for another attempt, up to three in all, 4 with a pause of 5 ms first. The
// refusals 1 and 3 end the transaction at once with EFI_UNSUPPORTED.
TEST_F(CpldMailboxTest, StatusAnswers) {
  struct Case {
    const char* what;
    uint8_t status;
    uint32_t count;
    EFI_STATUS result;
    size_t attempts;
    bool pause;  // 5 ms between attempts
  } const cases[] = {
      {"retry after 5 ms every time", 4, kForever, EFI_DEVICE_ERROR, 3, true},
      {"retry at once every time", 5, kForever, EFI_DEVICE_ERROR, 3, false},
      {"refused (3)", 3, kForever, EFI_UNSUPPORTED, 1, false},
      {"refused (1)", 1, kForever, EFI_UNSUPPORTED, 1, false},
      {"retry after 5 ms once", 4, 1, EFI_SUCCESS, 2, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    mailbox.ClearFaults();
    CpldMailboxFaultRule rule;
    rule.fault = CpldMailboxFault::kStatus;
    rule.status = c.status;
    rule.count = c.count;
    mailbox.Inject(rule);
    cpld.ClearWrites();

    UINT32 Command = CPLD_CMD_BIOS_BOOT_STATE;
    UINT8 State = 4;
    uint64_t start = Now();
    EXPECT_EQ(CpldSmcWriteTransaction(&Command, 1, &State, NULL, NULL), c.result);
    uint64_t elapsed = Now() - start;

    auto doorbells = Doorbells();
    ASSERT_EQ(doorbells.size(), c.attempts);
    // Each attempt is busy for the mailbox's 2 ms; a retry-later adds 5 ms.
    for (size_t i = 1; i < doorbells.size(); ++i) {
      uint64_t gap = doorbells[i].time_ns - doorbells[i - 1].time_ns;
      if (c.pause) {
        // 2 ms busy plus the 5 ms pause make 7 ms, with 2 ms left for polling. Without the pause
        // the gap must stay below 5 ms, so the two kinds of retry cannot be confused.
        EXPECT_GE(gap, 7 * kMs);
        EXPECT_LT(gap, 9 * kMs);
      } else {
        EXPECT_LT(gap, 5 * kMs);
      }
    }
    if (c.status == 4 && c.count == kForever) {
      // Three attempts of 7 ms give at least 21 ms. Were the pause skipped after the last attempt,
      // about 16 ms would pass.
      EXPECT_GE(elapsed, 3 * 7 * kMs) << "the third attempt's pause too";
      EXPECT_LT(elapsed, 3 * 9 * kMs);
    }
    // The loop itself does not reset the recorded state, so the one case that succeeds stands
    // last; a failing case after it could find the state already set.
    EXPECT_EQ(mailbox.bios_boot_state().has_value(), c.result == EFI_SUCCESS);
    ExpectOwnerReleased();
  }
}

TEST_F(CpldMailboxTest, BadParametersTouchNothing) {
  UINT32 Write = CPLD_CMD_I2C_CHANNEL_SWITCH;
  UINT32 Read = kNicPresentSocket2;
  UINT8 Byte = 1;
  UINT8 Buffer[4];
  UINT8 Capacity = sizeof(Buffer);
  UINT8 NoCapacity = 0;
  auto check = [&](const char* what, EFI_STATUS status) {
    SCOPED_TRACE(what);
    EXPECT_EQ(status, EFI_INVALID_PARAMETER);
  };

  // Covers reads and writes over the whole CPLD window: parameters have to be checked before the
  // first register access, even the one that polls the owner flag.
  auto trace = machine.trace().Start({kWindow.base, kWindow.base + kWindow.size - 1});
  check("a request byte, Request NULL", CpldSmcWriteTransaction(&Write, 1, NULL, NULL, NULL));
  check("two request bytes", CpldSmcWriteTransaction(&Write, 2, &Byte, NULL, NULL));
  check("a request byte with a reply command",
        CpldSmcWriteTransaction(&Read, 1, &Byte, Buffer, &Capacity));
  check("Response without ResponseLength", CpldSmcWriteTransaction(&Read, 0, NULL, Buffer, NULL));
  check("capacity without Response", CpldSmcWriteTransaction(&Read, 0, NULL, NULL, &Capacity));
  check("no command word", CpldSmcWriteTransaction(NULL, 0, NULL, NULL, NULL));
  check("clock channel read into NULL", CpldRtcChannelCommand(CPLD_RTC_CHANNEL_READ, NULL));
  check("clock channel write from NULL", CpldRtcChannelCommand(CPLD_RTC_CHANNEL_WRITE, NULL));
  check("clock channel operation 2", CpldRtcChannelCommand(2, &Byte));
  EXPECT_TRUE(trace->Accesses().empty()) << "the owner flag was not even read";
  EXPECT_EQ(Capacity, sizeof(Buffer));

  // NULL Response with a zero capacity is a command whose reply is not wanted.
  EXPECT_EQ(CpldSmcWriteTransaction(&Read, 0, NULL, NULL, &NoCapacity), EFI_SUCCESS);
  EXPECT_EQ(NoCapacity, 0);
  // The log was not cleared after the refused calls, so the count of two owner writes covers them
  // as well.
  ExpectOwnerReleased();
}

TEST_F(CpldMailboxTest, OwnerFlagHeldByAnotherHolder) {
  UINT32 Command = CPLD_CMD_I2C_CHANNEL_SWITCH;
  UINT8 Select = 1;

  mailbox.HoldOwner(100 * kMs);
  uint64_t start = Now();
  EXPECT_EQ(CpldSmcWriteTransaction(&Command, 1, &Select, NULL, NULL), EFI_SUCCESS);
  EXPECT_GE(Doorbells().at(0).time_ns - start, 100 * kMs) << "waited for the flag";
  // The slack of 6 ms allows for the polling interval and the work between taking the flag and
  // ringing the doorbell.
  EXPECT_LT(Doorbells().at(0).time_ns - start, 106 * kMs);
  ExpectOwnerReleased();

  cpld.ClearWrites();
  // A holder that never lets go is given up on after about 5 seconds.
  mailbox.HoldOwner(CpldMailbox::kForever);
  start = Now();
  EXPECT_EQ(CpldSmcWriteTransaction(&Command, 1, &Select, NULL, NULL), EFI_DEVICE_ERROR);
  uint64_t elapsed = Now() - start;
  EXPECT_GE(elapsed, 5'000 * kMs);
  EXPECT_LT(elapsed, 5'010 * kMs);
  // Not even the owner flag may be written here: a 0 would release it on behalf of the other
  // holder. ExpectOwnerReleased does not apply, as it demands such writes.
  EXPECT_TRUE(cpld.Writes().empty()) << "the mailbox was not touched";
}

// Each lost attempt costs about 3 seconds, so three make 9. The wait for ready comes both before
// and after the doorbell: a mailbox that is busy from the start never gets a doorbell, yet uses up
// all three attempts.
TEST_F(CpldMailboxTest, BusyPastTheReadyTimeoutLosesTheAttempt) {
  struct Case {
    const char* what;
    bool stuck_before_doorbell;            // the status reads busy whatever happens
    std::optional<uint32_t> stuck_commands;  // commands that stay busy after the doorbell
    EFI_STATUS status;
    size_t doorbells;
    size_t timeouts;
    uint64_t seconds;  // about
  } const cases[] = {
      {"every command stays busy", false, kForever, EFI_DEVICE_ERROR, 3, 3, 9},
      {"the first command stays busy", false, 1, EFI_SUCCESS, 2, 1, 3},
      {"busy before the doorbell", true, std::nullopt, EFI_DEVICE_ERROR, 0, 3, 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    mailbox.ClearFaults();
    cpld.SetStuckBusy(c.stuck_before_doorbell);
    if (c.stuck_commands) {
      CpldMailboxFaultRule rule;
      rule.fault = CpldMailboxFault::kStuckBusy;
      rule.count = *c.stuck_commands;
      mailbox.Inject(rule);
    }
    cpld.ClearWrites();

    UINT8 Response = 0;
    UINT8 Length = 1;
    UINT32 Command = CPLD_CMD_BBU_PRESENT;
    mailbox.SetBbuPresent(1);
    uint64_t start = Now();
    EXPECT_EQ(CpldSmcWriteTransaction(&Command, 0, NULL, &Response, &Length), c.status);
    uint64_t elapsed = Now() - start;
    EXPECT_GE(elapsed, c.seconds * 1'000 * kMs);
    EXPECT_LT(elapsed, c.seconds * 1'000 * kMs + 100 * kMs);
    EXPECT_EQ(Doorbells().size(), c.doorbells);
    // The timeout register is written once for each lost attempt, the last included.
    EXPECT_EQ(cpld.WritesTo(Cpld::kReadyTimeout).size(), c.timeouts);
    EXPECT_EQ(Response, c.status == EFI_SUCCESS ? 1 : 0);
    // The flag has to be given back even while the status still reads busy, or other holders would
    // be locked out.
    ExpectOwnerReleased();
    cpld.SetStuckBusy(false);
  }
}

TEST_F(CpldMailboxTest, ClockChannelStateIsReadAndWritten) {
  mailbox.SetRtcChannelState(0x01);
  UINT8 State = 0xEE;
  EXPECT_EQ(CpldRtcChannelCommand(CPLD_RTC_CHANNEL_READ, &State), EFI_SUCCESS);
  EXPECT_EQ(State, 0x01);

  State = CPLD_RTC_CHANNEL_RELEASE;
  EXPECT_EQ(CpldRtcChannelCommand(CPLD_RTC_CHANNEL_WRITE, &State), EFI_SUCCESS);
  EXPECT_EQ(mailbox.rtc_channel_state(), 0x00);

  // Guards the indexing below, and shows that each call sent one command.
  ASSERT_EQ(mailbox.Commands().size(), 2u);
  EXPECT_EQ(mailbox.Commands()[0].command, kRtcRead);
  EXPECT_TRUE(mailbox.Commands()[0].request.empty());
  EXPECT_EQ(mailbox.Commands()[1].command, kRtcWrite);
  EXPECT_THAT(mailbox.Commands()[1].request, ElementsAre(0x00));

  // A reply that arrives empty leaves the caller's byte unset: an error.
  CpldMailboxFaultRule rule;
  rule.command = kRtcRead;
  rule.fault = CpldMailboxFault::kReplyLength;
  // The transaction itself takes an empty reply as success with length 0, so the clock channel
  // function has to check the length: otherwise the caller would take its own old byte for the
  // state.
  rule.length = 0;
  mailbox.Inject(rule);
  State = 0xEE;
  EXPECT_EQ(CpldRtcChannelCommand(CPLD_RTC_CHANNEL_READ, &State), EFI_DEVICE_ERROR);
  EXPECT_EQ(State, 0xEE);
}

TEST_F(CpldMailboxTest, RtcI2cChannelReleaseTriesThreeTimes30msApart) {
  struct Case {
    const char* what;
    std::optional<uint32_t> refusals;
    size_t tries;
    uint8_t state_after;
  } const cases[] = {
      {"written at once", std::nullopt, 1, 0x00},
      {"refused twice", 2, 3, 0x00},
      {"refused every time", kForever, 3, 0x01},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    mailbox.ClearFaults();
    // Starts from 1 in each case, so that a 0 afterwards can only come from the release.
    mailbox.SetRtcChannelState(0x01);
    if (c.refusals) {
      CpldMailboxFaultRule rule;
      rule.command = kRtcWrite;
      rule.fault = CpldMailboxFault::kStatus;
      // Status 3 is not repeated inside a transaction, so each doorbell below is one try of
      // RtcI2cChannelRelease itself.
      rule.status = 3;
      rule.count = *c.refusals;
      mailbox.Inject(rule);
    }
    cpld.ClearWrites();
    // ClearWrites empties the register log but not this list of commands, so the check at the end
    // starts from here.
    size_t commands = mailbox.Commands().size();

    uint64_t start = Now();
    RtcI2cChannelRelease();
    uint64_t elapsed = Now() - start;

    auto doorbells = Doorbells();
    ASSERT_EQ(doorbells.size(), c.tries);
    for (size_t i = 1; i < doorbells.size(); ++i) {
      uint64_t gap = doorbells[i].time_ns - doorbells[i - 1].time_ns;
      EXPECT_GE(gap, 30 * kMs);
      EXPECT_LT(gap, 35 * kMs);
    }
    // One try must end within 5 ms, three within 2 * 35 + 5 = 75 ms. A further 30 ms wait after
    // the third would reach at least 90 ms.
    EXPECT_LT(elapsed, (c.tries - 1) * 35 * kMs + 5 * kMs) << "no wait after the last try";
    EXPECT_EQ(mailbox.rtc_channel_state(), c.state_after);
    for (size_t i = commands; i < mailbox.Commands().size(); ++i) {
      EXPECT_EQ(mailbox.Commands()[i].command, kRtcWrite);
      EXPECT_THAT(mailbox.Commands()[i].request, ElementsAre(0x00));
    }
    // Only the final value is checked: each try is a transaction that takes and releases the flag
    // anew, so the two-write count of ExpectOwnerReleased would not hold for three tries.
    EXPECT_EQ(cpld.Get(Cpld::kOwner), 0u);
  }
}

}  // namespace
