// Operation-log records through the IPMI provider: the record text byte for
// byte at a fixed real-time clock, the severity-tagged form, the text
// without a clock, the 230-byte cut, RecordLog's two texts, and a board
// without a provider.

#include <Library/PlatformSupport/OperationLog.h>

#include <gtest/gtest.h>

#include <string>

#include "BmcChannelFixture.h"

namespace bmc_channel_test {
namespace {

constexpr EFI_TIME kTime = {2026, 3, 4, 5, 6, 7, 0, 0, EFI_UNSPECIFIED_TIMEZONE, 0, 0};
const std::string kPrefix = "BIOS,<Admin><Local><2026-03-04 05:06:07>";

class OperationLogTest : public BmcChannelTest {
 protected:
  void SetUp() override {
    BmcChannelTest::SetUp();
    rtc().Set(kTime);
  }
  // The request of the last exchange, and the record the BMC kept of it.
  const host::IpmiExchange& Sent() { return bmc().Transcript().back(); }
  const host::OperationLogRecord& Kept() {
    return bmc().Service<host::BmcOperationLog>().Records().back();
  }
};

TEST_F(OperationLogTest, TheRecordIsPrefixTimeMessageAndEventCode) {
  struct Case {
    uint8_t type;
    BOOLEAN is_error;
    const char* message;
    std::string text;
  };
  const Case cases[] = {
      {OPERATION_LOG_TYPE_CUSTOM_DEFAULTS, FALSE, "Set Custom Defaults Success!",
       kPrefix + "Set Custom Defaults Success!, EvtCode:21700BE0.\n"},
      {OPERATION_LOG_TYPE_CUSTOM_DEFAULTS, TRUE, "Set Custom Defaults Fail!",
       kPrefix + "Set Custom Defaults Fail!, EvtCode:21700BE1.\n"},
      {OPERATION_LOG_TYPE_SETTING, TRUE, "", kPrefix + ", EvtCode:21700BE1.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    rtc().Set(kTime);
    host::testing::ClearCapturedSerialOutput();
    VoEfiLogRecord(c.type, c.is_error, c.message);

    ASSERT_FALSE(bmc().Service<host::BmcOperationLog>().Records().empty());
    EXPECT_EQ(Kept().text, c.text);
    EXPECT_EQ(Kept().type, c.type);
    EXPECT_EQ(Sent().request.road, host::IpmiRoad::kProtocol);
    EXPECT_EQ(Sent().request.netfn, 0x30);
    EXPECT_EQ(Sent().request.cmd, 0x92);
    std::vector<uint8_t> head(Sent().request.data.begin(), Sent().request.data.begin() + 5);
    EXPECT_EQ(head, Oem({0x0F, c.type}));
    EXPECT_EQ(Sent().request.data.size(), 5 + c.text.size());
    EXPECT_TRUE(Logged("Report SETUP event to BMC Success"));
  }
}

TEST_F(OperationLogTest, TheSeverityFormTagsTheTextAfterTheTimeAndIsOfType0) {
  struct Case {
    uint8_t severity;
    std::string tag;
  };
  const Case cases[] = {{OPERATION_LOG_SEVERITY_ERROR, "<Error>"},
                        {OPERATION_LOG_SEVERITY_WARNING, "<Warning>"},
                        {1, ""},
                        {4, ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.severity);
    rtc().Set(kTime);
    VoEfiLogSeverityRecord(c.severity, TRUE, "FAIL: NewPassword is not valid.\n");
    EXPECT_EQ(Kept().text, kPrefix + c.tag + "FAIL: NewPassword is not valid.\n, EvtCode:21700BE1.\n");
    EXPECT_EQ(Kept().type, 0);
  }
}

TEST_F(OperationLogTest, AClockThatCannotBeReadGivesUnknownTime) {
  rtc().FailNext(host::dxe::RealTimeClock::Service::kGetTime, EFI_DEVICE_ERROR);
  VoEfiLogRecord(OPERATION_LOG_TYPE_SETTING, TRUE, "Add db content successfully!");
  EXPECT_EQ(Kept().text,
            "BIOS,<Admin><Local><UnknowTime>Add db content successfully!, EvtCode:21700BE1.\n");
}

TEST_F(OperationLogTest, ALongMessageIsCutTo230BytesAndLosesTheEventCode) {
  std::string message(240, 'm');
  message[0] = 'M';
  VoEfiLogRecord(OPERATION_LOG_TYPE_SETTING, FALSE, message.c_str());
  ASSERT_EQ(Kept().text.size(), 230u);
  EXPECT_EQ(Kept().text, kPrefix + message.substr(0, 230 - kPrefix.size()));
  EXPECT_EQ(Sent().request.data.size(), 5u + 230u);

  // Exactly filling the 230 bytes keeps the whole event code.
  std::string fitting(230 - kPrefix.size() - 20, 'f');
  VoEfiLogRecord(OPERATION_LOG_TYPE_SETTING, FALSE, fitting.c_str());
  EXPECT_EQ(Kept().text, kPrefix + fitting + ", EvtCode:21700BE0.\n");
}

TEST_F(OperationLogTest, RecordLogReportsSuccessOrFailureOfAnOperation) {
  struct Case {
    EFI_STATUS status;
    const char16_t* content;
    const char* operation;
    std::string message;
  };
  const Case cases[] = {
      {EFI_SUCCESS, u"db", "Delete", "Delete db content successfully!"},
      {EFI_NOT_FOUND, u"dbx", "Reset", "Reset dbx content successfully!"},
      {EFI_INVALID_PARAMETER, u"TlsCaCertificate", "Add",
       "ERROR : Add TlsCaCertificate content failed!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    RecordLog(c.status, reinterpret_cast<const CHAR16*>(c.content), c.operation);
    EXPECT_EQ(Kept().type, OPERATION_LOG_TYPE_SETTING);
    EXPECT_EQ(Kept().text, kPrefix + c.message + ", EvtCode:21700BE1.\n")
        << "every RecordLog record is flagged as an error";
  }
}

TEST_F(OperationLogTest, TheLogIsBestEffort) {
  bmc().Inject({host::IpmiMatch::Any(), host::BmcFault::kNoAnswer, 0, host::BmcFaultRule::kForever,
              0, 0});
  VoEfiLogRecord(OPERATION_LOG_TYPE_SETTING, TRUE, "lost");
  EXPECT_TRUE(Logged("Report SETUP event to BMC Error"));
  EXPECT_TRUE(bmc().Service<host::BmcOperationLog>().Records().empty());

  RemoveProvider();
  host::testing::ClearCapturedSerialOutput();
  bmc().ClearTranscript();
  VoEfiLogRecord(OPERATION_LOG_TYPE_SETTING, TRUE, "nobody to send it to");
  EXPECT_TRUE(Logged("LocateProtocol IPMI_INTERFACE_PROTOCOL failed!\r\n"));
  EXPECT_TRUE(bmc().Transcript().empty());
}

}  // namespace
}  // namespace bmc_channel_test
