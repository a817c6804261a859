// The core health report on a board with the boot configuration block, the
// L3 tag self-test registers, the variable store and the BMC behind the
// platform's IPMI provider: one table over the block's health words and
// the board's facts, checked from the records the BMC kept.

#include "CoreHealth.h"

#include <Library/BootConfigBlockLib.h>
#include <Library/UefiRuntimeServicesTableLib.h>
#include <OemSetupVariables.h>
#include <PlatformBuildSettings.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Host/Devices/Bmc/BmcPart.h"
#include "Host/Devices/Bmc/Services/DeviceStatus/BmcDeviceStatus.h"
#include "Host/Devices/L3TagBist/L3TagBist.h"
#include "Host/Devices/L3TagBist/L3TagBistPart.h"
#include "Host/Testing/BoardTest.h"
#include "Host/Testing/CapturedSerialPort.h"

namespace {

constexpr uint32_t kNvBsRt =
    EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS;

// A block word of socket 0 .. 2, or one of the words for all sockets.
struct Word {
  UINTN offset;
  uint32_t value;
};
// Turns the socket 0 offset of a health word into that of another socket, with the same stride the
// driver uses.
constexpr UINTN For(UINTN offset, UINTN socket) { return offset + socket * CORE_HEALTH_SOCKET_STRIDE; }

// One L3 tag self-test word.
struct Tags {
  // The word is 0 for the cluster's low word and 1 for its high word. The value is the raw
  // register content, so it may also set bits that are not tags.
  unsigned socket, die, cluster, word;
  uint32_t value;
};

// kFdmOn and kFdmOff store OemConfig with EnFdmSupport 1 or 0; kAbsent removes the variable, so
// that the driver's read fails.
enum class Setup { kFdmOn, kFdmOff, kAbsent };

// A record as the BMC kept it: type, socket, the bytes after them.
struct Record {
  uint8_t type;
  uint8_t socket;
  std::vector<uint8_t> data;
  bool operator==(const Record&) const = default;
};
// The data of both self-test records: they name a type and a socket and carry no failure detail.
const std::vector<uint8_t> kZeros = {0, 0, 0, 0};
Record MemoryBist(uint8_t socket) { return {DEVICE_STATUS_RECORD_MEMORY_BIST, socket, kZeros}; }
Record L3Bist(uint8_t socket) { return {DEVICE_STATUS_RECORD_L3_TAG_BIST, socket, kZeros}; }

// Sixteen words of Tags on socket 0 whose failing tags add up to count on
// the standard CPU kind.
std::vector<Tags> FailingTags(unsigned count) {
  // Fills word after word until count is used up, die 1 first. For 256, six full clusters of 39
  // take 234, and the seventh takes the last 22 as 15 in its low word and 7 in its high word. Die
  // 1 alone can hold 8 * 39 = 312, so die 3 stays clear.
  std::vector<Tags> tags;
  for (unsigned die : {1u, 3u}) {
    for (unsigned cluster = 0; cluster < 8; ++cluster) {
      for (unsigned word = 0; word < 2; ++word) {
        // The number of tags in the low and the high word, the same limits GetL3TagBistFailCount
        // masks with.
        unsigned bits = word == 0 ? 15 : 24;
        unsigned take = count < bits ? count : bits;
        // Sets the lowest take bits: 7 gives 0x7F. At most 24 bits are taken, so the shift stays
        // within 32 bits.
        if (take != 0) tags.push_back({0, die, cluster, word, (1u << take) - 1});
        count -= take;
      }
    }
  }
  return tags;
}

// The defaults describe a healthy board: sockets 0 and 1 present, the standard CPU kind, the
// self-test report switched on, no faults, and a successful run that sends nothing. A case names
// only what differs from that.
struct Case {
  const char* what;
  std::vector<Word> words;
  std::vector<Tags> tags = {};
  uint8_t node_map = 0x03;
  uint32_t socket_count = 2;
  uint32_t cpu_kind = 0;
  Setup setup = Setup::kFdmOn;
  std::vector<uint8_t> failing_record = {};  // bytes after the IANA number the BMC refuses
  EFI_STATUS status = EFI_SUCCESS;
  std::vector<Record> records = {};
  std::vector<std::string> logged = {};
};

// Prepare sets the board up and notes how many records the BMC already holds; the test then runs
// the report, and Sent returns what came after that point. Sent is therefore meaningful only after
// Prepare.
class CoreHealthTest : public host::testing::BoardTest {
 protected:
  CoreHealthTest() : BoardTest({{"bootConfigBlock", "l3TagBist", "bmc", "ipmi"}}) {}

  // Writes only the words and tags the case names and clears none left by an earlier case. A test
  // with several cases has to reboot the board between them.
  void Prepare(const Case& c) {
    BootConfigWrite(BootConfigSingleSocketMarker, UINT8{0xAA});
    BootConfigWrite(BootConfigSocketCount, c.socket_count);
    BootConfigWrite(BootConfigSocketNodeMap, c.node_map);
    BootConfigWrite(BootConfigCpuKind, c.cpu_kind);
    for (const Word& w : c.words) BootConfigWriteAt<UINT32>(w.offset, w.value);
    for (const Tags& t : c.tags) {
      part<host::L3TagBistPart>().socket(t.socket).Set(host::L3TagBist::Offset(t.die, t.cluster, t.word),
                                                       t.value);
    }
    OEM_CONFIG_DATA config = {};
    config.EnFdmSupport = c.setup == Setup::kFdmOff ? 0 : 1;
    // A SetVariable with size 0 deletes the variable. If it was not there to begin with, the
    // answer is EFI_NOT_FOUND, which the check below accepts for kAbsent alone.
    EFI_STATUS stored = gRT->SetVariable((CHAR16*)OEM_CONFIG_NAME, &gOemConfigGuid, kNvBsRt,
                                         c.setup == Setup::kAbsent ? 0 : sizeof(config), &config);
    ASSERT_TRUE(stored == EFI_SUCCESS || (c.setup == Setup::kAbsent && stored == EFI_NOT_FOUND));
    host::BmcModel& bmc = part<host::BmcPart>().bmc();
    // The rule injected below lasts forever, so one from the case before has to go first or it
    // would refuse records here too.
    bmc.ClearFaults();
    if (!c.failing_record.empty()) {
      host::BmcFaultRule rule;
      // The bytes match the start of the request after the enterprise number. 05 01 00 02 00
      // refuses the memory BIST record of socket 0 only; 05 01 00 0F, without a socket, refuses
      // the isolation record of every socket.
      rule.match = host::IpmiMatch::Oem(0x92, c.failing_record);
      rule.fault = host::BmcFault::kCompletionCode;
      rule.count = host::BmcFaultRule::kForever;
      bmc.Inject(rule);
    }
    // Taken last, together with clearing the serial output, so that the checks see the report's
    // own records and messages and nothing from the setup.
    kept_before = Kept().size();
    host::testing::ClearCapturedSerialOutput();
  }

  const std::vector<host::DeviceStatusRecord>& Kept() {
    return part<host::BmcPart>().bmc().Service<host::BmcDeviceStatus>().Records();
  }

  // The kept bytes start after the sub-command: 0x01, 0x00, type, socket, then the data. The fixed
  // pair is checked here and dropped, so a Record holds only what differs between records.
  std::vector<Record> Sent() {
    std::vector<Record> sent;
    const auto& kept = Kept();
    for (size_t i = kept_before; i < kept.size(); ++i) {
      const std::vector<uint8_t>& b = kept[i].bytes;
      EXPECT_EQ(b[0], 0x01);
      EXPECT_EQ(b[1], 0x00);
      sent.push_back({b[2], b[3], {b.begin() + 4, b.end()}});
    }
    return sent;
  }

  size_t kept_before = 0;
};

// Each case runs the whole report and checks its status, the records the BMC kept and parts of the
// log. A refused record is not among those kept, so its case expects only the others.
TEST_F(CoreHealthTest, EachHealthResultReachesTheBmcAsItsRecord) {
  // The failing tags add up to exactly 256, which would be 0 if the sum were held in a byte; the
  // L3 record must still be sent.
  std::vector<Tags> wrap_to_zero = FailingTags(256);
  // Every bit of all sixteen words is set, including those that are not tags. The masked count is
  // 16 * 39 = 624.
  std::vector<Tags> all_full;
  for (unsigned die : {1u, 3u}) {
    for (unsigned cluster = 0; cluster < 8; ++cluster) {
      all_full.push_back({0, die, cluster, 0, 0xFFFFFFFF});
      all_full.push_back({0, die, cluster, 1, 0xFFFFFFFF});
    }
  }
  // Records are listed in the order sent: all isolation records, then for each socket memory BIST
  // before L3. Words set for an absent socket must send nothing, as with the isolation word of
  // socket 2 under node map 0x03. In the case with node map 0x05, self-test value 0x5 fails
  // sockets 0 and 2, yet only socket 0 is reported.
  const Case cases[] = {
      {.what = "a healthy board sends nothing"},
      {.what = "isolation words, least significant byte first",
       .words = {{For(CORE_HEALTH_ISOLATION_LOW, 0), 0x00000003},
                 {For(CORE_HEALTH_ISOLATION_HIGH, 1), 0x80000000},
                 {For(CORE_HEALTH_ISOLATION_LOW, 2), 0x1}},
       .records = {{DEVICE_STATUS_RECORD_CORE_ISOLATION, 0, {3, 0, 0, 0, 0, 0, 0, 0}},
                   {DEVICE_STATUS_RECORD_CORE_ISOLATION, 1, {0, 0, 0, 0, 0, 0, 0, 0x80}}}},
      {.what = "an L1/L2 word and the self-test word each fail a socket",
       .words = {{For(CORE_HEALTH_L1L2_BIST_B, 1), 0x10}, {CORE_HEALTH_SELF_TEST_RESULT, 0x1}},
       .records = {MemoryBist(0), MemoryBist(1)},
       .logged = {"L1L2 Mbist Failed\r\n", "STL Test Result: 1\r\n", "chip 0  Mbist Failed\r\n",
                  "chip 1  Mbist Failed\r\n"}},
      {.what = "the home agent word",
       .words = {{CORE_HEALTH_KNA_MBIST_RESULT, 0x2}},
       .records = {MemoryBist(1)},
       .logged = {"KNA Mbist Failed \r\n"}},
      {.what = "EnFdmSupport 0: isolation records only",
       .words = {{For(CORE_HEALTH_ISOLATION_LOW, 0), 0x4}, {For(CORE_HEALTH_L1L2_BIST_A, 0), 1}},
       .tags = {{0, 3, 0, 0, 1}},
       .setup = Setup::kFdmOff,
       .status = EFI_INVALID_PARAMETER,
       .records = {{DEVICE_STATUS_RECORD_CORE_ISOLATION, 0, {4, 0, 0, 0, 0, 0, 0, 0}}},
       .logged = {"] SysConfiguration.EnFdmSupport = 0\r\n"}},
      {.what = "OemConfig unreadable",
       .words = {{For(CORE_HEALTH_ISOLATION_HIGH, 0), 0x1}, {CORE_HEALTH_SELF_TEST_RESULT, 0x1}},
       .setup = Setup::kAbsent,
       .status = EFI_NOT_FOUND,
       .records = {{DEVICE_STATUS_RECORD_CORE_ISOLATION, 0, {0, 0, 0, 0, 1, 0, 0, 0}}},
       .logged = {"]SysConfiguration is Closed Status = Not Found\r\n"}},
      {.what = "socket 1 absent: the self-tests stop after socket 0",
       .words = {{CORE_HEALTH_SELF_TEST_RESULT, 0x5}, {For(CORE_HEALTH_ISOLATION_LOW, 2), 0x8}},
       .tags = {{2, 3, 4, 1, 0x1}},
       .node_map = 0x05,
       .socket_count = 3,
       .records = {{DEVICE_STATUS_RECORD_CORE_ISOLATION, 2, {8, 0, 0, 0, 0, 0, 0, 0}}, MemoryBist(0)}},
      {.what = "die 3 counts on every CPU kind",
       .tags = {{1, 3, 7, 0, 0x1}},
       .cpu_kind = 1,
       .records = {L3Bist(1)},
       .logged = {"chip 1  LLC bistFail\r\n"}},
      {.what = "die 1 counts on the standard kind", .tags = {{0, 1, 2, 1, 0x1}}, .records = {L3Bist(0)}},
      {.what = "die 1 does not count on kind 1", .tags = {{0, 1, 2, 1, 0x1}}, .cpu_kind = 1},
      {.what = "die 1 does not count on kind 4", .tags = {{0, 1, 2, 1, 0x1}}, .cpu_kind = 4},
      {.what = "bits above 14 and 23 are not tags",
       .tags = {{0, 3, 0, 0, 0xFFFF8000}, {0, 3, 0, 1, 0xFF000000}, {1, 1, 5, 0, 0x80000000}}},
      {.what = "256 failing tags are not a byte's 0", .tags = wrap_to_zero, .records = {L3Bist(0)}},
      {.what = "all sixteen words full", .tags = all_full, .records = {L3Bist(0)}},
      {.what = "a refused record does not stop the next",
       .words = {{CORE_HEALTH_SELF_TEST_RESULT, 0x3}},
       .tags = {{0, 3, 1, 0, 0x1}},
       .failing_record = {0x05, 0x01, 0x00, 0x02, 0x00},
       .records = {L3Bist(0), MemoryBist(1)},
       .logged = {"ChipSocketId = 0,IpmiCmdReportBistToBmc failed.\r\n"}},
      {.what = "the last record refused is the report's status",
       .words = {{CORE_HEALTH_SELF_TEST_RESULT, 0x3}},
       .failing_record = {0x05, 0x01, 0x00, 0x02, 0x01},
       .status = EFI_DEVICE_ERROR,
       .records = {MemoryBist(0)},
       .logged = {"ChipSocketId = 1,IpmiCmdReportBistToBmc failed.\r\n",
                  "]InitializeBistDxe failed.Status = Device Error\r\n"}},
      {.what = "a refused L3 record",
       .tags = {{0, 3, 0, 0, 0x1}},
       .failing_record = {0x05, 0x01, 0x00, 0x12, 0x00},
       .status = EFI_DEVICE_ERROR,
       .logged = {"ChipSocketId = 0,IpmiCmdReportLLCBistToBmc failed.\r\n"}},
      {.what = "a refused isolation record is logged and the report goes on",
       .words = {{For(CORE_HEALTH_ISOLATION_LOW, 0), 0x1}, {CORE_HEALTH_SELF_TEST_RESULT, 0x1}},
       .failing_record = {0x05, 0x01, 0x00, 0x0F},
       .records = {MemoryBist(0)},
       .logged = {"]ExecuteIpmiCmd failed, returns Status = 0xDevice Error\r\n"}},
  };
  bool first = true;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The reboot keeps the cases apart: without it the health words and tags of one case would
    // still be set in the next. The first case already has the board the fixture started.
    if (!first) Reboot(host::board::ResetKind::kWarm);
    first = false;
    Prepare(c);

    EXPECT_EQ(ReportDeviceStatusDxe(), c.status);

    // Compares the whole list, so an extra, missing or reordered record fails the case.
    EXPECT_EQ(Sent(), c.records);
    std::string serial = host::testing::CapturedSerialOutput();
    // The texts are looked for anywhere in the output, in no order. Those that start with a
    // bracket leave out the function name and source line printed before it.
    for (const std::string& text : c.logged) EXPECT_NE(serial.find(text), std::string::npos) << text;
  }
}

// Sends one record of each type in a single run and compares the full requests, including the
// enterprise number and sub-command that Sent does not show.
TEST_F(CoreHealthTest, TheRecordsGoAsOemBiosServiceRequestsByteForByte) {
  Prepare({.what = "one of each",
           .words = {{For(CORE_HEALTH_ISOLATION_LOW, 1), 0x11223344},
                     {For(CORE_HEALTH_ISOLATION_HIGH, 1), 0x55667788},
                     {CORE_HEALTH_KNA_MBIST_RESULT, 0x1}},
           .tags = {{0, 3, 0, 1, 0x1}}});
  ASSERT_EQ(ReportDeviceStatusDxe(), EFI_SUCCESS);

  // The enterprise number goes least significant byte first, in three bytes.
  const uint8_t iana[3] = {uint8_t(MAKER_IANA_ENTERPRISE_NUMBER), uint8_t(MAKER_IANA_ENTERPRISE_NUMBER >> 8),
                           uint8_t(MAKER_IANA_ENTERPRISE_NUMBER >> 16)};
  auto with_iana = [&](std::vector<uint8_t> rest) {
    rest.insert(rest.begin(), iana, iana + 3);
    return rest;
  };
  std::vector<std::vector<uint8_t>> requests;
  // Picks the requests with command 0x92 and sub-command 0x05, whatever their type, so all three
  // records are found by one match.
  for (const host::IpmiExchange& e : part<host::BmcPart>().bmc().Exchanges(host::IpmiMatch::Oem(0x92, {0x05}))) {
    EXPECT_EQ(e.request.netfn, 0x30);
    EXPECT_EQ(e.request.road, host::IpmiRoad::kProtocol);
    requests.push_back(e.request.data);
  }
  // The low word 0x11223344 goes first as 44 33 22 11, followed by the high word as 88 77 66 55.
  // Isolation of socket 1 comes before the two records of socket 0, because the isolation pass
  // runs over all sockets before the self-tests begin.
  EXPECT_EQ(requests,
            (std::vector<std::vector<uint8_t>>{
                with_iana({0x05, 0x01, 0x00, 0x0F, 0x01, 0x44, 0x33, 0x22, 0x11, 0x88, 0x77, 0x66, 0x55}),
                with_iana({0x05, 0x01, 0x00, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00}),
                with_iana({0x05, 0x01, 0x00, 0x12, 0x00, 0x00, 0x00, 0x00, 0x00}),
            }));
  std::string serial = host::testing::CapturedSerialOutput();
  // The failing tag is in the high word of cluster 0 on die 3 of socket 0, so the address logged
  // checks the sum of socket base, die base, cluster and word offset.
  EXPECT_NE(serial.find("L3T[0x901804F4]=0x1\r\n"), std::string::npos) << serial;
}

}  // namespace
