// The FRU identifier query and the MAC report, as the BMC got them.

#include <PlatformBuildSettings.h>

#include <optional>

#include "Host/Board/Ipmi/IpmiPart.h"
#include "Host/Devices/Bmc/BmcPart.h"
#include "Host/Devices/Bmc/Services/NicInventory/BmcNicInventory.h"
#include "Host/Testing/CapturedSerialPort.h"
#include "NicMacFixture.h"

namespace nic_mac_test {
namespace {

// The last byte is below 0x10, so the log check also shows that addresses are printed without
// leading zeros.
const Mac kMac = {0x00, 0x13, 0x88, 0xD9, 0xC0, 0x07};

class MacReportTest : public NicMacTest {
 protected:
  host::BmcModel& Bmc() { return part<host::BmcPart>().bmc(); }
  // Takes the request bytes from the BMC model's exchanges, so the tests compare what arrived
  // there and not what the library meant to send.
  std::vector<std::vector<uint8_t>> Requests(uint8_t cmd) {
    std::vector<std::vector<uint8_t>> requests;
    for (const host::IpmiExchange& e : Bmc().Exchanges(host::IpmiMatch::Command(0x30, cmd))) {
      requests.push_back(e.request.data);
    }
    return requests;
  }
  // Worked out by shifts, apart from IpmiOemIanaByte, so that a wrong byte order in the library
  // would show.
  static std::vector<uint8_t> Iana() {
    return {uint8_t(MAKER_IANA_ENTERPRISE_NUMBER), uint8_t(MAKER_IANA_ENTERPRISE_NUMBER >> 8),
            uint8_t(MAKER_IANA_ENTERPRISE_NUMBER >> 16)};
  }
  std::vector<host::NicMacReport> Reports() { return Bmc().Service<host::BmcNicInventory>().Reports(); }
  // The rule matches only the FRU query, command 0x93 with 0x3B, so the MAC report that follows
  // still gets through. It holds for every query until the faults are cleared.
  void FailFruQuery(host::BmcFault fault, size_t length = 0) {
    host::BmcFaultRule rule;
    rule.match = host::IpmiMatch::Oem(0x93, {0x3B});
    rule.fault = fault;
    rule.length = length;
    rule.code = 0xC0;
    rule.count = host::BmcFaultRule::kForever;
    Bmc().Inject(rule);
  }
};

TEST_F(MacReportTest, TheRequestsByteForByte) {
  ReportMacToBmc(0, 2, kMac.data());
  std::vector<uint8_t> fru = Iana();
  // After the three enterprise bytes, 0x3B is the fourth byte and the device number 0x01 the
  // eighth.
  fru.insert(fru.end(), {0x3B, 0x00, 0x0D, 0x01, 0x01, 0x00, 0x00, 0x01});
  EXPECT_EQ(Requests(0x93), std::vector<std::vector<uint8_t>>{fru});
  // Port 2 of the socket appears as 0x03, after the FRU identifier that the query returned.
  EXPECT_EQ(Requests(0x90), (std::vector<std::vector<uint8_t>>{
                                {0x00, kFruOfSocket0, 0x03, 0x01, 0x00, 0x13, 0x88, 0xD9, 0xC0, 0x07}}));
  ASSERT_EQ(Reports().size(), 1u);
  EXPECT_EQ(Reports()[0].mac, kMac);
  std::string log = host::testing::CapturedSerialText();
  // Matched from the closing bracket on, because the source line number printed before it changes
  // with edits.
  EXPECT_NE(log.find("] Socket = 0 DeviceNum = 1 Port = 2\n"), std::string::npos) << log;
  // The library prints \r\n here, but the captured text is matched with \n alone.
  EXPECT_NE(log.find("IpmiCmdReportMAC Port 3 type 1 MAC: 0 13 88 D9 C0 7\n"), std::string::npos) << log;
  EXPECT_NE(log.find("L] Port:3, FruId:5\n"), std::string::npos) << log;
}

TEST_F(MacReportTest, WhatFruIdentifierEachAnswerReports) {
  struct Case {
    const char* what;
    uint32_t socket;
    std::optional<host::BmcFault> fault;
    size_t length;
    uint8_t device, fru;
  } const cases[] = {
      {"socket 0 is device 1", 0, std::nullopt, 0, 1, kFruOfSocket0},
      {"any other socket is device 2", 1, std::nullopt, 0, 2, kFruOfSocket1},
      {"socket 2 too", 2, std::nullopt, 0, 2, kFruOfSocket1},
      {"a 4-byte reply carries no identifier", 0, host::BmcFault::kShortReply, 4, 1, 0},
      {"a refused query reports FRU 0", 1, host::BmcFault::kCompletionCode, 0, 2, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The rows share one BMC, so the last row's fault and exchanges must go first; otherwise
    // fru[0] below would be an earlier row's query.
    Bmc().ClearFaults();
    Bmc().ClearTranscript();
    ClearBuses();
    if (c.fault) FailFruQuery(*c.fault, c.length);
    // The inventory's reports are not cleared between rows, so the row is judged by the growth of
    // one.
    size_t before = Reports().size();
    ReportMacToBmc(c.socket, 0, kMac.data());
    std::vector<std::vector<uint8_t>> fru = Requests(0x93);
    ASSERT_FALSE(fru.empty());
    EXPECT_EQ(fru[0][7], c.device);
    // The report must arrive even when the query failed, with the FRU identifier left at 0.
    ASSERT_EQ(Reports().size(), before + 1);
    EXPECT_EQ(Reports().back().fru_id, c.fru);
    EXPECT_EQ(Reports().back().port, 1);
    if (c.fault) {
      EXPECT_NE(host::testing::CapturedSerialText().find("]ExecuteIpmiCmd failed!\n"), std::string::npos);
    }
  }
}

TEST_F(MacReportTest, WithoutTheIpmiProtocolNothingIsSent) {
  part<host::board::IpmiPart>().RemoveProvider();
  ReportMacToBmc(0, 0, kMac.data());
  EXPECT_TRUE(Bmc().Transcript().empty());
  std::string log = host::testing::CapturedSerialText();
  // The second search starts one past the first hit, so it needs a second copy of the message: one
  // from the query, one from the report.
  size_t first = log.find("LocateProtocol IPMI_INTERFACE_PROTOCOL failed!\n");
  ASSERT_NE(first, std::string::npos) << log;
  EXPECT_NE(log.find("LocateProtocol IPMI_INTERFACE_PROTOCOL failed!\n", first + 1), std::string::npos)
      << "both messages find no protocol";
}

}  // namespace
}  // namespace nic_mac_test
