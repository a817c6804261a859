// The BMC model's core: OEM framing, completion codes, fault rules, the
// transcript, and a service added from outside reaching all of them.

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "Host/Devices/Bmc/BmcModel.h"
#include "Host/Devices/Bmc/Test/OemExchange.h"
#include "Host/Testing/MachineTest.h"

namespace host {
namespace {

using bmc_test::Iana;
using bmc_test::Oem;
using bmc_test::Parse;
using bmc_test::WithIana;

// A handler for tests that need only success: the default response goes out as completion code 0
// with no data of its own.
IpmiResponse Ok(const IpmiRequest&, std::span<const uint8_t>) { return {}; }

class BmcModelTest : public testing::MachineTest {
 protected:
  BmcModel bmc;
};

TEST_F(BmcModelTest, OemRequestsAreFramedWithTheEnterpriseNumber) {
  // Echoes its payload, which shows what the core strips: of 0x36 0xAB only 0xAB may come back.
  bmc.SetOemHandler(0x93, 0x36, [](const IpmiRequest&, std::span<const uint8_t> payload) {
    return IpmiResponse{0, std::vector<uint8_t>(payload.begin(), payload.end())};
  });
  IpmiRequest request = Oem(0x93, {0x36, 0xAB});
  request.seq = 0x17;
  std::optional<std::vector<uint8_t>> frame = bmc.Exchange(request);
  ASSERT_TRUE(frame);
  // The header is the response network function, 0x30 + 1 = 0x31, shifted over the two LUN bits to
  // 0xC4, then the request's sequence number and command, then completion code 0.
  std::vector<uint8_t> expected = {0x31 << 2, 0x17, 0x93, 0x00};
  for (uint8_t b : Iana()) expected.push_back(b);
  expected.push_back(0xAB);
  EXPECT_EQ(*frame, expected);

  struct Case {
    const char* what;
    IpmiRequest request;
    uint8_t completion;
  };
  IpmiRequest wrong_number = Oem(0x93, {0x36});
  // Flipping one bit gives a wrong number whatever number the build settings hold.
  wrong_number.data[0] ^= 1;
  // Not an OEM request, so it carries no enterprise number and must fail for want of a handler
  // instead.
  IpmiRequest standard;
  standard.netfn = 0x0A;
  standard.cmd = 0x99;
  const Case cases[] = {
      {"another enterprise number", wrong_number, ipmi_cc::kInvalidDataField},
      {"no sub-command", Oem(0x92, {}), ipmi_cc::kRequestLengthInvalid},
      {"unknown sub-command", Oem(0x92, {0x7E}), ipmi_cc::kInvalidCommand},
      {"unknown standard command", standard, ipmi_cc::kInvalidCommand},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Parse(bmc.Exchange(c.request)).first, c.completion);
  }
}

TEST_F(BmcModelTest, FaultRulesActOnTheirMatchingAttempts) {
  bmc.SetOemHandler(0x92, 0x0C, Ok);
  // Acts on matching requests 2 and 3 only.
  bmc.Inject({IpmiMatch::Oem(0x92, {0x0C}), BmcFault::kCompletionCode, 1, 2, 0xC3, 0});
  std::vector<uint8_t> codes;
  // With skip 1 and count 2, attempt 1 passes, attempts 2 and 3 get 0xC3, and attempts 4 and 5
  // pass again because the rule is used up.
  for (int i = 0; i < 5; ++i) {
    codes.push_back(Parse(bmc.Exchange(Oem(0x92, {0x0C, 0, 0}))).first);
    Parse(bmc.Exchange(Oem(0x92, {0x0B, 0, 0, 0, 0})));  // does not match: not counted
  }
  EXPECT_EQ(codes, (std::vector<uint8_t>{0, 0xC3, 0xC3, 0, 0}));
  // Two exchanges run per round, so index 2 is the second matching request, the first one the rule
  // acts on.
  EXPECT_EQ(bmc.Transcript()[2].fault, "completion code");

  bmc.ClearFaults();
  // Skip 0 and count 1 drop just the next request: the first exchange below returns no frame, the
  // second is answered.
  bmc.Inject({IpmiMatch::Any(), BmcFault::kNoAnswer, 0, 1, 0, 0});
  EXPECT_FALSE(bmc.Exchange(Oem(0x92, {0x0C, 0, 0})));
  EXPECT_FALSE(bmc.Transcript().back().answered);
  EXPECT_TRUE(bmc.Exchange(Oem(0x92, {0x0C, 0, 0})));
}

TEST_F(BmcModelTest, TheTranscriptShowsEveryExchange) {
  bmc.SetOemHandler(0x92, 0x0F, Ok);
  // 12'005'000 ns is the 12.005000 ms of the expected line.
  machine.clock().Advance(12'005'000);
  bmc.BeginBoot();
  IpmiRequest request = Oem(0x92, {0x0F, 0x00, 'h', 'i', '\n'});
  request.seq = 2;
  request.road = IpmiRoad::kProtocol;
  bmc.Exchange(request);
  // The number comes from the build settings, so the expected text is formed at run time. Three
  // hex pairs, two spaces and the terminator take 9 of the 16 bytes.
  char iana[16];
  std::snprintf(iana, sizeof(iana), "%02x %02x %02x", Iana()[0], Iana()[1], Iana()[2]);
  EXPECT_EQ(bmc.TranscriptText(),
            std::string("#1 boot 1 12.005000 ms protocol seq 0x02 NetFn 0x30 Cmd 0x92 [") + iana +
                " 0f 00 68 69 0a] -> cc 0x00 [" + iana + "]\n");

  std::vector<BmcOutputFile> outputs = bmc.Outputs();
  ASSERT_EQ(outputs.size(), 1u) << "a BMC without services has the transcript alone";
  EXPECT_EQ(outputs[0].path, "ipmi-transcript.txt");
  EXPECT_EQ(bmc_test::Text(outputs[0]), bmc.TranscriptText());
}

// A service as small as one can be: one OEM command that answers a tag and
// the payload, the boots it heard of, and one output file of its calls.
class EchoService : public BmcService {
 public:
  static constexpr std::string_view kName = "echo";
  explicit EchoService(uint8_t tag) : tag_(tag) {}

  std::string_view Name() const override { return kName; }
  void Register(BmcModel& bmc) override {
    // BeginBoot dereferences this pointer, so Register has to run before the first boot is
    // announced.
    bmc_ = &bmc;
    bmc.SetOemHandler(0x93, 0x7A, [this](const IpmiRequest&, std::span<const uint8_t> payload) {
      // Counted inside the handler, so requests that the core refuses or a fault rule answers
      // leave it unchanged.
      ++calls;
      std::vector<uint8_t> data = {tag_};
      data.insert(data.end(), payload.begin(), payload.end());
      return IpmiResponse{ipmi_cc::kOk, data};
    });
  }
  // The boot number has to be raised before services are told: the test expects the first call to
  // see 1.
  void BeginBoot() override { boots_heard.push_back(bmc_->boot()); }
  void Outputs(std::vector<BmcOutputFile>& files) const override {
    files.push_back(BmcOutputFile::Text("echo/calls.txt", std::to_string(calls) + "\n"));
  }

  int calls = 0;
  std::vector<uint32_t> boots_heard;

 private:
  uint8_t tag_;
  BmcModel* bmc_ = nullptr;
};

// Nothing in the core knows the echo service: the enterprise number check,
// the framing, the transcript, fault rules and the outputs reach it all the
// same.
TEST_F(BmcModelTest, AServiceAddedFromOutsideIsReachedThroughTheCore) {
  // Before the service is added, FindService reports its absence with nullptr while Service throws
  // an error that names it.
  EXPECT_EQ(bmc.FindService<EchoService>(), nullptr);
  try {
    bmc.Service<EchoService>();
    ADD_FAILURE() << "a missing service was found";
  } catch (const std::logic_error& e) {
    EXPECT_NE(std::string(e.what()).find("echo"), std::string::npos) << e.what();
  }

  EchoService& echo = bmc.AddService<EchoService>(uint8_t{0xE0});
  EXPECT_EQ(&bmc.Service<EchoService>(), &echo);
  // A service type can be added only once, even with other constructor arguments.
  EXPECT_THROW(bmc.AddService<EchoService>(uint8_t{0xE1}), std::logic_error);
  bmc.BeginBoot();
  EXPECT_EQ(echo.boots_heard, std::vector<uint32_t>{1});

  IpmiRequest request = Oem(0x93, {0x7A, 0x11, 0x22});
  request.seq = 5;
  std::optional<std::vector<uint8_t>> frame = bmc.Exchange(request);
  ASSERT_TRUE(frame);
  // The tag 0xE0 comes from the service, the rest of the frame from the core: header first, then
  // the enterprise number ahead of the service's data.
  std::vector<uint8_t> expected = {0x31 << 2, 5, 0x93, 0x00};
  for (uint8_t b : WithIana({0xE0, 0x11, 0x22})) expected.push_back(b);
  EXPECT_EQ(*frame, expected);

  IpmiRequest wrong_number = Oem(0x93, {0x7A});
  // Alters the third byte, where the framing test alters the first, so a check of the low byte
  // alone would not pass both.
  wrong_number.data[2] ^= 1;
  EXPECT_EQ(Parse(bmc.Exchange(wrong_number)).first, ipmi_cc::kInvalidDataField);
  // The rule takes the next matching request and answers 0xC0 in place of the handler.
  bmc.Inject({IpmiMatch::Oem(0x93, {0x7A}), BmcFault::kCompletionCode, 0, 1, 0xC0, 0});
  EXPECT_EQ(Parse(bmc.Exchange(Oem(0x93, {0x7A}))).first, ipmi_cc::kNodeBusy);
  EXPECT_EQ(echo.calls, 1) << "neither the wrong number nor the fault reached the service";

  // Refused and faulted requests are kept as well, so three exchanges are listed although the
  // handler ran once.
  ASSERT_EQ(bmc.Transcript().size(), 3u);
  EXPECT_EQ(bmc.Transcript()[0].response, expected);
  EXPECT_EQ(bmc.Transcript()[2].fault, "completion code");

  // The core's transcript comes first and the service's file follows.
  std::vector<BmcOutputFile> outputs = bmc.Outputs();
  ASSERT_EQ(outputs.size(), 2u);
  EXPECT_EQ(outputs[0].path, "ipmi-transcript.txt");
  EXPECT_EQ(outputs[1].path, "echo/calls.txt");
  EXPECT_EQ(bmc_test::Text(outputs[1]), "1\n");
}

}  // namespace
}  // namespace host
