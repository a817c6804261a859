// The BT transport against the LPC controller, BT interface and BMC models:
// the exchange on the wire byte by byte, the LPC cycle, the enterprise-
// number override on both roads to the BMC, retries on completion codes and
// a wrong NetFn, the request length limit, and a BMC that does not answer.

#include <Library/PlatformSupport/IpmiInterfaceLib.h>
#include <Library/UefiBootServicesTableLib.h>
#include <PlatformBuildSettings.h>
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <utility>
#include <vector>

#include "BmcChannelFixture.h"
#include "Host/Machine/AccessTrace.h"
#include "Host/Machine/MemoryMap.h"

namespace bmc_channel_test {
namespace {

using host::BmcFault;
using host::BmcFaultRule;
using host::IpmiMatch;
using host::IpmiRequest;
using host::IpmiResponse;

// Sends IPMI commands through the library's BT path and through the provider's protocol on a
// simulated machine, then compares the bus traffic and what the BMC model received with the
// expected bytes. A BT command becomes LPC cycles on a control port and a data port, and the BMC's
// transcript keeps each request as it arrived. Handlers give the normal replies and injected fault
// rules the bad ones. Both paths count on the sequence number in the provider's private record,
// and the logs, transcript and clock run on through a test, so tests clear them or take a starting
// value before they measure.
constexpr IPMI_CMD_HEADER kFileChanged = {0xC0, 0x92};
// A storage command the tests give a handler of their own.
constexpr uint8_t kNetFnStorage = 0x0A;
constexpr uint8_t kCmdTest = 0x10;
// The first header byte holds the NetFn in its upper six bits and the LUN in the lower two, so
// NetFn 0x0A travels as 0x28. The BMC model's handlers and matches take the plain 0x0A instead.
constexpr IPMI_CMD_HEADER kTestHeader = {kNetFnStorage << 2, kCmdTest};

using BtTransportTest = BmcChannelTest;

// Pins the whole register conversation for one command, so an added, dropped or reordered control
// write fails here even when the reply still comes out right.
TEST_F(BtTransportTest, OneExchangeOnTheWireByteByByte) {
  bmc().Service<host::BmcSettingFlag>().SetSettingFileChanged(true);
  std::vector<uint8_t> request = Oem({0x0C, 0x00, 0x00});
  std::array<UINT8, 5> reply{};
  // The length goes in as the buffer's capacity and comes back as the number of bytes received: 5
  // before the call, 4 after it.
  UINT8 length = reply.size();
  ASSERT_EQ(
      IpmiLibLpcExecuteIpmiCmd(kFileChanged, request.data(), request.size(), reply.data(), &length),
      EFI_SUCCESS);

  // The length byte does not count itself: three bytes of maker's number and three of data make a
  // six-byte request, and NetFnLun, sequence and command bring it to 9.
  std::vector<BtAccess> expected = {
      {'R', 0, 0x00},                  // neither B_BUSY nor H2B_ATN
      {'W', 0, 0x01},                  // CLR_WR_PTR
      {'W', 1, 9},                     // length: the request and NetFnLun, sequence, command
      {'W', 1, 0xC0}, {'W', 1, 0x00},  // the first sequence number
      {'W', 1, 0x92},
  };
  for (uint8_t byte : request) expected.push_back({'W', 1, byte});
  expected.push_back({'W', 0, 0x04});  // H2B_ATN
  expected.push_back({'R', 0, 0x80});  // B_BUSY: the BMC is at work
  expected.push_back({'R', 0, 0x08});  // B2H_ATN, after one 5 ms wait
  expected.push_back({'W', 0, 0x40});  // H_BUSY
  expected.push_back({'W', 0, 0x08});  // B2H_ATN cleared
  expected.push_back({'W', 0, 0x02});  // CLR_RD_PTR
  // The response NetFn is the request's plus one: 0xC0 is NetFn 0x30, and 0x31 shifted left by two
  // is 0xC4. Sequence and command are echoed, and the last 0x00 is the completion code.
  std::vector<uint8_t> frame = {0xC4, 0x00, 0x92, 0x00};
  for (uint8_t byte : MakerIana()) frame.push_back(byte);
  frame.push_back(0x01);
  expected.push_back({'R', 1, static_cast<uint8_t>(frame.size())});
  for (uint8_t byte : frame) expected.push_back({'R', 1, byte});
  // The same value 0x40 takes H_BUSY and gives it back, so the write has to come exactly twice.
  // The check below that the control register ends at 0 depends on this pairing.
  expected.push_back({'W', 0, 0x40});  // H_BUSY released
  EXPECT_EQ(BtAccesses(), expected);

  ASSERT_EQ(length, 4);
  // The four frame bytes up to the completion code are stripped, so the eight-byte frame leaves
  // the caller the maker's number and one data byte.
  EXPECT_EQ(std::vector<uint8_t>(reply.begin(), reply.begin() + 4), Oem({0x01}));
  EXPECT_EQ(bt->control(), 0);
  EXPECT_EQ(provider->private_data()->SequenceNumber, 1);
  // Each port cycle takes several controller register accesses, so interrupts have to be masked
  // for every cycle and enabled again once the command is done.
  for (const host::LpcController::IoCycle& cycle : lpc->Cycles()) {
    EXPECT_TRUE(cycle.interrupts_masked) << "port " << cycle.port;
  }
  EXPECT_TRUE(machine().interrupts_enabled());
}

TEST_F(BtTransportTest, AnLpcCycleProgramsTheControllerInOrder) {
  const host::memory_map::Window window = host::memory_map::kLpcController;
  // The trace range includes its last address, hence the minus one.
  auto capture = machine().trace().Start({window.base, window.base + window.size - 1});
  // Port 0xE5 takes buffer data and port 0xE4 is the control port. The write pointer check at the
  // end shows that this byte reached the BT device and did not stop at the controller.
  ASSERT_EQ(LpcIoWrite8(0xE5, 0x5A), EFI_SUCCESS);
  UINT8 value = 0;
  ASSERT_EQ(LpcIoRead8(0xE4, &value), EFI_SUCCESS);

  struct Step {
    host::AccessKind kind;
    uint64_t offset;
    uint64_t value;  // for writes
  };
  const auto W = host::AccessKind::kWrite;
  const auto R = host::AccessKind::kRead;
  // Polls of the done flag are dropped: how many there are is the cycle's
  // time, not its order.
  // clang-format off
  std::vector<Step> expected = {
      // The write: type, count, data, port, start; then done cleared, status.
      {W, 0x14, 9}, {W, 0x10, 1}, {W, 0x24, 0x5A}, {W, 0x20, 0xE5}, {W, 0x00, 1},
      {W, 0x08, 2}, {R, 0x04, 0},
      // The read: type, count, port, start; done cleared, status, data.
      {W, 0x14, 8}, {W, 0x10, 1}, {W, 0x20, 0xE4}, {W, 0x00, 1},
      {W, 0x08, 2}, {R, 0x04, 0}, {R, 0x28, 0},
  };
  // clang-format on
  std::vector<Step> seen;
  for (const host::BusAccess& access : capture->Accesses()) {
    uint64_t offset = access.address - window.base;
    if (access.kind == R && offset == 0x08) continue;
    EXPECT_EQ(access.width, 4);
    // A read is stored with value 0, as in the expected table, because only the order of reads is
    // compared and not what the registers returned.
    seen.push_back({access.kind, offset, access.kind == W ? access.value : 0});
  }
  // The loop below indexes both lists by the same counter, so a difference in size has to end the
  // test here.
  ASSERT_EQ(seen.size(), expected.size());
  for (size_t i = 0; i < seen.size(); ++i) {
    EXPECT_EQ(seen[i].kind, expected[i].kind) << "step " << i;
    EXPECT_EQ(seen[i].offset, expected[i].offset) << "step " << i;
    EXPECT_EQ(seen[i].value, expected[i].value) << "step " << i;
  }
  EXPECT_EQ(bt->write_pointer(), 1u) << "the byte went into the BT buffer";
}

TEST_F(BtTransportTest, LpcCycleOutcomes) {
  // Each case runs a read under the arranged condition and then a write to the same port, which
  // shows whether the condition outlasts one cycle.
  struct Case {
    const char* what;
    void (*arrange)(host::LpcController&);
    uint16_t port;
    EFI_STATUS status;
    EFI_STATUS next_status;  // of the cycle after it
    uint64_t at_least_ns;
  };
  // A missing device is a lasting state, so the second cycle fails as well, while an injected
  // error or hang is used up by the first. The hang costs about 100002 times 5 us, or 500.01 ms,
  // which lies inside the window of 500 to 510 ms checked below.
  const Case cases[] = {
      {"claimed port", [](host::LpcController&) {}, 0xE4, EFI_SUCCESS, EFI_SUCCESS, 0},
      {"no device on the port", [](host::LpcController&) {}, 0x80, EFI_DEVICE_ERROR,
       EFI_DEVICE_ERROR, 0},
      {"cycle error", [](host::LpcController& l) { l.FailNextCycles(1); }, 0xE4, EFI_DEVICE_ERROR,
       EFI_SUCCESS, 0},
      // 100002 polls with 5 us between them.
      {"cycle never completes", [](host::LpcController& l) { l.HangNextCycles(1); }, 0xE4,
       EFI_TIMEOUT, EFI_SUCCESS, 500'000'000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.arrange(*lpc);
    uint64_t start = machine().clock().Now();
    UINT8 value = 0x11;
    EXPECT_EQ(LpcIoRead8(c.port, &value), c.status);
    EXPECT_EQ(LpcIoWrite8(c.port, 0), c.next_status) << "an injection covers one cycle";
    EXPECT_GE(machine().clock().Now() - start, c.at_least_ns);
    EXPECT_LT(machine().clock().Now() - start, c.at_least_ns + 10'000'000);
    // Checked after the failing cases too: an early return on an error or timeout must still
    // restore interrupts.
    EXPECT_TRUE(machine().interrupts_enabled());
  }
}

// One request with the number stored in the configuration block and the bytes the BMC should then
// receive. Where request and sent are equal, the override must leave the command alone.
struct OverrideCase {
  const char* what;
  uint32_t block_word;
  IPMI_CMD_HEADER header;
  std::vector<uint8_t> request;  // kMaker stands for the maker's number
  std::vector<uint8_t> sent;
};

// Goes on the wire lowest byte first, as C3 B2 A1, which is the byte list the override test
// compares with.
constexpr uint32_t kOther = 0x00A1B2C3;

// Bytes with the maker's number spliced in at `at`.
std::vector<uint8_t> WithMaker(std::vector<uint8_t> bytes, size_t at) {
  // An enterprise number takes three bytes in an IPMI message, lowest first, so bits 24 and up are
  // left out.
  std::vector<uint8_t> maker = {static_cast<uint8_t>(MAKER_IANA_ENTERPRISE_NUMBER),
                                static_cast<uint8_t>(MAKER_IANA_ENTERPRISE_NUMBER >> 8),
                                static_cast<uint8_t>(MAKER_IANA_ENTERPRISE_NUMBER >> 16)};
  // The position may equal the size, which appends, but must not exceed it. For example, 01 D0 00
  // with position 2 becomes 01 D0, the three maker bytes, then 00.
  bytes.insert(bytes.begin() + static_cast<long>(at), maker.begin(), maker.end());
  return bytes;
}

TEST_F(BtTransportTest, EnterpriseNumberOverrideOnBothRoads) {
  const std::vector<uint8_t> other = {0xC3, 0xB2, 0xA1};
  auto with_other = [&](std::vector<uint8_t> bytes, size_t at) {
    bytes.insert(bytes.begin() + static_cast<long>(at), other.begin(), other.end());
    return bytes;
  };
  // The number is replaced only where the command is known to carry it and the maker's own number
  // stands there: at byte 0 for OEM 0x92 and 0x93, and at byte 2, behind channel and parameter,
  // for the LAN parameters 0xCC, 0xD0 and 0xD7. The other rows each break one of these conditions.
  const std::vector<OverrideCase> cases = {
      {"OEM 0x92, another number in the block",
       kOther,
       {0xC0, 0x92},
       WithMaker({0x0C, 0x00, 0x00}, 0),
       with_other({0x0C, 0x00, 0x00}, 0)},
      {"OEM 0x93, another number in the block",
       kOther,
       {0xC0, 0x93},
       WithMaker({0x36, 0x01}, 0),
       with_other({0x36, 0x01}, 0)},
      {"the block holds the maker's number",
       MAKER_IANA_ENTERPRISE_NUMBER,
       {0xC0, 0x92},
       WithMaker({0x0C, 0x00, 0x00}, 0),
       WithMaker({0x0C, 0x00, 0x00}, 0)},
      {"the request starts with other bytes",
       kOther,
       {0xC0, 0x92},
       {0x01, 0x02, 0x03, 0x0C},
       {0x01, 0x02, 0x03, 0x0C}},
      {"OEM 0x90 carries no number",
       kOther,
       {0xC0, 0x90},
       WithMaker({0x01}, 0),
       WithMaker({0x01}, 0)},
      {"a request shorter than the number",
       kOther,
       {0xC0, 0x92},
       {MakerIana()[0], MakerIana()[1]},
       {MakerIana()[0], MakerIana()[1]}},
      {"LAN parameter 0xCF is not an OEM one",
       kOther,
       {0x0C << 2, 0x01},
       WithMaker({0x01, 0xCF, 0x00}, 2),
       WithMaker({0x01, 0xCF, 0x00}, 2)},
      {"LAN parameter 0xD0",
       kOther,
       {0x0C << 2, 0x01},
       WithMaker({0x01, 0xD0, 0x00}, 2),
       with_other({0x01, 0xD0, 0x00}, 2)},
      {"LAN parameter 0xCC",
       kOther,
       {0x0C << 2, 0x01},
       WithMaker({0x01, 0xCC}, 2),
       with_other({0x01, 0xCC}, 2)},
      {"LAN parameter 0xD7",
       kOther,
       {0x0C << 2, 0x01},
       WithMaker({0x01, 0xD7}, 2),
       with_other({0x01, 0xD7}, 2)},
      {"Get LAN Configuration is left alone",
       kOther,
       {0x0C << 2, 0x02},
       WithMaker({0x01, 0xD0, 0x00}, 2),
       WithMaker({0x01, 0xD0, 0x00}, 2)},
  };
  // Whatever the bytes, the BMC answers: only what reached it matters here.
  for (auto [netfn, cmd] : {std::pair<uint8_t, uint8_t>{0x0C, 0x01}, {0x0C, 0x02}, {0x30, 0x90}}) {
    bmc().SetHandler(netfn, cmd, [](const IpmiRequest&) { return IpmiResponse{}; });
  }
  bmc().Inject({IpmiMatch::Any(), BmcFault::kShortReply, 0, BmcFaultRule::kForever, 0, 0});

  for (const OverrideCase& c : cases) {
    for (host::IpmiRoad road : {host::IpmiRoad::kBt, host::IpmiRoad::kProtocol}) {
      SCOPED_TRACE(std::string(c.what) + (road == host::IpmiRoad::kBt ? " (BT)" : " (provider)"));
      SetEnterpriseOverride(c.block_word);
      bmc().ClearTranscript();
      // A fresh copy for each road, so a change made in place would show in the last check and
      // could not leak into the second run.
      std::vector<uint8_t> request = c.request;
      UINT8 reply[8];
      UINT8 length = sizeof(reply);
      if (road == host::IpmiRoad::kBt) {
        // The status is ignored on both roads, since the injected fault disturbs the replies while
        // the request has already been recorded.
        IpmiLibLpcExecuteIpmiCmd(c.header, request.data(), request.size(), reply, &length);
      } else {
        provider->protocol()->ExecuteIpmiCmd(provider->protocol(), c.header, request.data(),
                                             request.size(), reply, &length, nullptr);
      }
      ASSERT_FALSE(bmc().Transcript().empty());
      // The first entry is the first attempt, so the comparison holds however many attempts
      // follow. The check for an empty transcript has to come before it.
      EXPECT_EQ(bmc().Transcript().front().request.data, c.sent);
      EXPECT_EQ(bmc().Transcript().front().request.road, road);
      EXPECT_EQ(request, c.request) << "the caller's buffer is not changed";
    }
  }
}

// The outcome of one fault rule. The reply is compared on failure as well, because the caller's
// buffer and length can be filled even when an error is returned.
struct RetryCase {
  const char* what;
  // In the rows below, the fourth value is how many times the fault strikes, the fifth the
  // completion code and the sixth the length of a cut frame.
  BmcFaultRule rule;
  EFI_STATUS status;
  std::vector<uint8_t> reply;
  // Counts requests that reached the BMC, so one fault followed by a good reply makes 2, and 3 is
  // the limit.
  size_t exchanges;
  const char* logged;
};

TEST_F(BtTransportTest, CompletionCodesAndWrongNetFnAreRetriedThreeTimes) {
  bmc().SetHandler(kNetFnStorage, kCmdTest, [](const IpmiRequest&) {
    return IpmiResponse{0, {0xA1, 0xA2, 0xA3, 0xA4}};
  });
  const IpmiMatch test = IpmiMatch::Command(kNetFnStorage, kCmdTest);
  // After three bad completion codes the caller gets the code itself as a single byte, and after
  // three wrong NetFns the reply data, both with EFI_DEVICE_ERROR. A caller must therefore go by
  // the status and not by a length above zero. The cut frame keeps NetFn, sequence and command,
  // three bytes, and so ends before the completion code.
  const RetryCase cases[] = {
      {"completion code on attempt 1",
       {test, BmcFault::kCompletionCode, 0, 1, 0xC0, 0},
       EFI_SUCCESS,
       {0xA1, 0xA2, 0xA3, 0xA4},
       2,
       "[IpmiInterface] BtExecuteIpmiCmd failed.CompletionCode 0xC0 ERROR."},
      {"completion code on attempts 1 and 2",
       {test, BmcFault::kCompletionCode, 0, 2, 0xC3, 0},
       EFI_SUCCESS,
       {0xA1, 0xA2, 0xA3, 0xA4},
       3,
       "CompletionCode 0xC3"},
      {"completion code every time",
       {test, BmcFault::kCompletionCode, 0, BmcFaultRule::kForever, 0xC0, 0},
       EFI_DEVICE_ERROR,
       {0xC0},
       3,
       "[IpmiInterface] BtExecuteIpmiCmd TIMEOUT."},
      {"response NetFn 0x0A instead of 0x0B, once",
       {test, BmcFault::kWrongNetFn, 0, 1, 0, 0},
       EFI_SUCCESS,
       {0xA1, 0xA2, 0xA3, 0xA4},
       2,
       "[IpmiInterface] BtExecuteIpmiCmd failed. Response.NetFn ERROR."},
      {"response NetFn wrong every time",
       {test, BmcFault::kWrongNetFn, 0, BmcFaultRule::kForever, 0, 0},
       EFI_DEVICE_ERROR,
       {0xA1, 0xA2, 0xA3, 0xA4},
       3,
       "Response.NetFn ERROR"},
      {"a frame without completion code, once",
       {test, BmcFault::kCutFrame, 0, 1, 0, 3},
       EFI_SUCCESS,
       {0xA1, 0xA2, 0xA3, 0xA4},
       2,
       "[IpmiInterfaceDxe] BtReadTransaction failed.Returns Device Error"},
  };
  for (const RetryCase& c : cases) {
    SCOPED_TRACE(c.what);
    // A rule that lasts forever would otherwise carry over into the next case.
    bmc().ClearFaults();
    bmc().ClearTranscript();
    bmc().Inject(c.rule);
    host::testing::ClearCapturedSerialOutput();
    std::array<UINT8, 16> reply{};
    UINT8 length = reply.size();
    // The number runs on from case to case, so it is read here and not assumed to be 0.
    UINT8 first_sequence = provider->private_data()->SequenceNumber;

    EXPECT_EQ(
        BtExecuteIpmiCmd(provider->private_data(), kTestHeader, nullptr, 0, reply.data(), &length),
        c.status);
    // Guards the range built from length on the next line.
    ASSERT_LE(length, reply.size());
    EXPECT_EQ(std::vector<uint8_t>(reply.begin(), reply.begin() + length), c.reply);
    ASSERT_EQ(bmc().Transcript().size(), c.exchanges);
    for (size_t i = 0; i < c.exchanges; ++i) {
      // The cast makes the expected number wrap as the one-byte counter does, from 255 to 0.
      EXPECT_EQ(bmc().Transcript()[i].request.seq, static_cast<uint8_t>(first_sequence + i))
          << "every attempt takes the next sequence number";
    }
    EXPECT_TRUE(Logged(c.logged)) << Log();
  }
}

TEST_F(BtTransportTest, ReplyLongerThanTheCapacityFailsEveryAttempt) {
  bmc().SetHandler(kNetFnStorage, kCmdTest, [](const IpmiRequest&) {
    return IpmiResponse{0, std::vector<uint8_t>(9, 0x5A)};
  });
  // The array has four bytes more than the stated capacity of 8, so a nine-byte reply copied in
  // full would still land inside it. The fill value shows whether the first byte was touched.
  std::array<UINT8, 12> reply;
  reply.fill(0xEE);
  UINT8 length = 8;
  EXPECT_EQ(
      BtExecuteIpmiCmd(provider->private_data(), kTestHeader, nullptr, 0, reply.data(), &length),
      EFI_DEVICE_ERROR);
  // A reply that does not fit is retried like any other failed read, although the same reply comes
  // back each time.
  EXPECT_EQ(TimesLogged("[IpmiInterfaceDxe] BtReadTransaction failed.Returns Buffer Too Small"),
            3u);
  EXPECT_EQ(length, 8) << "nothing was received";
  EXPECT_EQ(reply[0], 0xEE);
  EXPECT_EQ(bmc().Transcript().size(), 3u);
}

TEST_F(BtTransportTest, ACompletionCodeIsNotStoredWhereTheCallerOfferedNoRoom) {
  // The final failure normally hands the completion code to the caller as one byte. With a
  // capacity of 0 that store has to be skipped, and the 0xEE byte shows that it was.
  bmc().Inject({IpmiMatch::Any(), BmcFault::kCompletionCode, 0, BmcFaultRule::kForever, 0xD5, 0});
  std::array<UINT8, 1> beyond = {0xEE};
  UINT8 length = 0;
  EXPECT_EQ(
      BtExecuteIpmiCmd(provider->private_data(), kTestHeader, nullptr, 0, beyond.data(), &length),
      EFI_DEVICE_ERROR);
  EXPECT_EQ(length, 0);
  EXPECT_EQ(beyond[0], 0xEE);
}

TEST_F(BtTransportTest, RequestsUpTo252BytesFitTheLengthByte) {
  bmc().SetHandler(kNetFnStorage, kCmdTest, [](const IpmiRequest& r) {
    return IpmiResponse{0, {static_cast<uint8_t>(r.data.size())}};
  });
  // One byte more than the largest request that fits: 252 and the three header bytes make 255,
  // while 253 would make 256 and wrap the length byte to 0.
  std::vector<uint8_t> request(253);
  for (size_t i = 0; i < request.size(); ++i) request[i] = static_cast<uint8_t>(i);

  UINT8 reply[4];
  UINT8 length = sizeof(reply);
  ASSERT_EQ(
      BtExecuteIpmiCmd(provider->private_data(), kTestHeader, request.data(), 252, reply, &length),
      EFI_SUCCESS);
  std::vector<BtAccess> accesses = BtAccesses();
  ASSERT_GT(accesses.size(), 3u);
  // Index 2 follows the control read and the write pointer reset, as in the exchange spelled out
  // in the first test.
  EXPECT_EQ(accesses[2], (BtAccess{'W', 1, 255})) << "the length byte";
  EXPECT_EQ(reply[0], 252);
  EXPECT_EQ(bmc().Transcript().back().request.data,
            std::vector<uint8_t>(request.begin(), request.begin() + 252));

  // Cleared so that the checks below see only the refused calls.
  lpc->ClearCycles();
  bmc().ClearTranscript();
  // The previous call replaced the capacity with the length of its reply, so it has to be set
  // again before each call.
  length = sizeof(reply);
  EXPECT_EQ(
      BtExecuteIpmiCmd(provider->private_data(), kTestHeader, request.data(), 253, reply, &length),
      EFI_INVALID_PARAMETER);
  EXPECT_TRUE(lpc->Cycles().empty()) << "refused before any register access";
  length = sizeof(reply);
  EXPECT_EQ(provider->protocol()->ExecuteIpmiCmd(provider->protocol(), kTestHeader, request.data(),
                                                 253, reply, &length, nullptr),
            EFI_INVALID_PARAMETER);
  EXPECT_TRUE(bmc().Transcript().empty());
}

TEST_F(BtTransportTest, ABmcThatNeverAnswersCostsThreeHandshakeTimeouts) {
  // The BMC takes the request but gives no reply, so each attempt spends the full read timeout.
  // The upper bound leaves 20 ms for the register traffic of all three attempts.
  bmc().Inject({IpmiMatch::Any(), BmcFault::kNoAnswer, 0, BmcFaultRule::kForever, 0, 0});
  UINT8 reply[8];
  UINT8 length = sizeof(reply);
  uint64_t start = machine().clock().Now();
  EXPECT_EQ(BtExecuteIpmiCmd(provider->private_data(), kTestHeader, nullptr, 0, reply, &length),
            EFI_DEVICE_ERROR);
  uint64_t spent = machine().clock().Now() - start;
  EXPECT_GE(spent, 3 * kHandshakeTimeoutNs);
  EXPECT_LT(spent, 3 * kHandshakeTimeoutNs + 20'000'000);
  EXPECT_EQ(bmc().Transcript().size(), 3u);
  EXPECT_EQ(TimesLogged("BtWaitRead TIMEOUT"), 3u);
  EXPECT_EQ(TimesLogged("[IpmiInterfaceDxe] BtReadTransaction failed.Returns Time out"), 3u);
  EXPECT_TRUE(Logged("[IpmiInterface] BtExecuteIpmiCmd TIMEOUT."));
}

TEST_F(BtTransportTest, ABusyBmcOrAControllerNotReadyNeverSeesTheRequest) {
  struct Case {
    const char* what;
    void (*arrange)(host::BtInterface&, host::LpcController&);
    const char* logged;
    // The status of a single attempt, which shows only in the log. The caller gets
    // EFI_DEVICE_ERROR in both cases.
    EFI_STATUS attempt_status;
  };
  const Case cases[] = {
      {"B_BUSY stuck", [](host::BtInterface& b, host::LpcController&) { b.SetStuckBusy(true); },
       "BtWaitWrite TIMEOUT", EFI_TIMEOUT},
      {"controller not ready",
       [](host::BtInterface&, host::LpcController& l) { l.SetReady(false); }, "uart not ready.",
       EFI_NOT_READY},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.arrange(*bt, *lpc);
    host::testing::ClearCapturedSerialOutput();
    lpc->ClearCycles();
    UINT8 reply[8];
    UINT8 length = sizeof(reply);
    EXPECT_EQ(BtExecuteIpmiCmd(provider->private_data(), kTestHeader, nullptr, 0, reply, &length),
              EFI_DEVICE_ERROR);
    EXPECT_EQ(TimesLogged(c.logged), 3u);
    std::string line = "[IpmiInterface] BtWriteTransaction failed.Returns ";
    line += c.attempt_status == EFI_TIMEOUT ? "Time out" : "Not Ready";
    EXPECT_EQ(TimesLogged(line), 3u) << Log();
    // Offset 1 is the data port. Reads of the control port are allowed, since that is how a stuck
    // B_BUSY is noticed.
    for (const BtAccess& access : BtAccesses()) EXPECT_NE(access.offset, 1) << "no data byte";
    EXPECT_TRUE(bmc().Transcript().empty());
    // Both conditions are undone whichever one was arranged, so the next case starts with only its
    // own.
    bt->SetStuckBusy(false);
    lpc->SetReady(true);
  }
}

// The lookup comes before any port access, so a missing provider costs no LPC cycle.
TEST_F(BtTransportTest, WithoutAProviderTheLookupFails) {
  RemoveProvider();
  UINT8 reply[4];
  UINT8 length = sizeof(reply);
  EXPECT_EQ(IpmiLibLpcExecuteIpmiCmd(kTestHeader, nullptr, 0, reply, &length), EFI_NOT_FOUND);
  EXPECT_TRUE(Logged("[IpmiLibLpcExecuteIpmiCmd] Locate ipmi protocol failed! "));
  EXPECT_TRUE(lpc->Cycles().empty());
}

TEST_F(BtTransportTest, AnotherProvidersRecordIsAssertedAndNotUsed) {
  // The library finds its private record from the protocol and checks this signature first. A
  // mismatch logs an assertion, and the call must then return without using the record.
  provider->private_data()->Signature = SIGNATURE_32('x', 'x', 'x', 'x');
  UINT8 reply[4];
  UINT8 length = sizeof(reply);
  EXPECT_EQ(IpmiLibLpcExecuteIpmiCmd(kTestHeader, nullptr, 0, reply, &length), EFI_UNSUPPORTED);
  EXPECT_TRUE(Logged("CR has Bad Signature")) << Log();
  EXPECT_TRUE(lpc->Cycles().empty());
  // Put back so that whatever resolves the record after this point finds it valid.
  provider->private_data()->Signature = IPMI_BT_PRIVATE_DATA_SIGNATURE;
}

TEST_F(BtTransportTest, TheLibraryAndTheProviderReachTheSameBmc) {
  const IPMI_CMD_HEADER get_device_id = {0x06 << 2, 0x01};
  UINT8 through_bt[32];
  UINT8 bt_length = sizeof(through_bt);
  UINT8 through_provider[32];
  UINT8 provider_length = sizeof(through_provider);
  ASSERT_EQ(IpmiLibLpcExecuteIpmiCmd(get_device_id, nullptr, 0, through_bt, &bt_length),
            EFI_SUCCESS);
  ASSERT_EQ(provider->protocol()->ExecuteIpmiCmd(provider->protocol(), get_device_id, nullptr, 0,
                                                 through_provider, &provider_length, nullptr),
            EFI_SUCCESS);
  // Lengths are compared first, so the byte comparison covers equal ranges.
  ASSERT_EQ(bt_length, provider_length);
  EXPECT_EQ(std::vector<uint8_t>(through_bt, through_bt + bt_length),
            std::vector<uint8_t>(through_provider, through_provider + provider_length));

  ASSERT_EQ(bmc().Transcript().size(), 2u);
  EXPECT_EQ(bmc().Transcript()[0].request.road, host::IpmiRoad::kBt);
  EXPECT_EQ(bmc().Transcript()[1].request.road, host::IpmiRoad::kProtocol);
  EXPECT_EQ(bmc().Transcript()[1].request.seq, bmc().Transcript()[0].request.seq + 1)
      << "both roads count on the private record's sequence number";
}

}  // namespace
}  // namespace bmc_channel_test
