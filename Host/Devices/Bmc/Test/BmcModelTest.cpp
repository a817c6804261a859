// The BMC model on its own: OEM framing, fault rules, the file write and read
// sessions, the transcript line and the dump, and a service added from
// outside reaching all of them.

#include <PlatformBuildSettings.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

#include <unistd.h>

#include "Host/Devices/Bmc/BmcModel.h"
#include "Host/Testing/MachineTest.h"

namespace host {
namespace {

std::vector<uint8_t> Iana() {
  return {uint8_t(MAKER_IANA_ENTERPRISE_NUMBER), uint8_t(MAKER_IANA_ENTERPRISE_NUMBER >> 8),
          uint8_t(MAKER_IANA_ENTERPRISE_NUMBER >> 16)};
}

IpmiRequest Oem(uint8_t cmd, std::vector<uint8_t> after_iana) {
  IpmiRequest request;
  request.netfn = 0x30;
  request.cmd = cmd;
  request.data = Iana();
  request.data.insert(request.data.end(), after_iana.begin(), after_iana.end());
  return request;
}

// Completion code and data of a frame.
std::pair<uint8_t, std::vector<uint8_t>> Parse(const std::optional<std::vector<uint8_t>>& frame) {
  EXPECT_TRUE(frame.has_value());
  if (!frame || frame->size() < 4) return {0xFF, {}};
  return {(*frame)[3], std::vector<uint8_t>(frame->begin() + 4, frame->end())};
}

class BmcModelTest : public testing::MachineTest {
 protected:
  BmcModel bmc;
};

TEST_F(BmcModelTest, OemRequestsAreFramedWithTheEnterpriseNumber) {
  bmc.SetOemHandler(0x93, 0x36, [](const IpmiRequest&, std::span<const uint8_t> payload) {
    return IpmiResponse{0, std::vector<uint8_t>(payload.begin(), payload.end())};
  });
  IpmiRequest request = Oem(0x93, {0x36, 0xAB});
  request.seq = 0x17;
  std::optional<std::vector<uint8_t>> frame = bmc.Exchange(request);
  ASSERT_TRUE(frame);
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
  wrong_number.data[0] ^= 1;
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
  // Acts on matching requests 2 and 3 only.
  bmc.Inject({IpmiMatch::Oem(0x92, {0x0C}), BmcFault::kCompletionCode, 1, 2, 0xC3, 0});
  std::vector<uint8_t> codes;
  for (int i = 0; i < 5; ++i) {
    codes.push_back(Parse(bmc.Exchange(Oem(0x92, {0x0C, 0, 0}))).first);
    Parse(bmc.Exchange(Oem(0x92, {0x0B, 0, 0, 0, 0})));  // does not match: not counted
  }
  EXPECT_EQ(codes, (std::vector<uint8_t>{0, 0xC3, 0xC3, 0, 0}));
  EXPECT_EQ(bmc.Transcript()[2].fault, "completion code");

  bmc.ClearFaults();
  bmc.Inject({IpmiMatch::Any(), BmcFault::kNoAnswer, 0, 1, 0, 0});
  EXPECT_FALSE(bmc.Exchange(Oem(0x92, {0x0C, 0, 0})));
  EXPECT_FALSE(bmc.Transcript().back().answered);
  EXPECT_TRUE(bmc.Exchange(Oem(0x92, {0x0C, 0, 0})));
}

TEST_F(BmcModelTest, AWriteIsStoredOnlyWhenComplete) {
  auto write = [&](std::vector<uint8_t> after) { return Parse(bmc.Exchange(Oem(0x92, after))); };
  const uint8_t file = 25;
  // Prepare 3 bytes, send 2 of them, finish.
  EXPECT_EQ(write({0x09, 0, file, 0x00, 0, 3, 0, 0, 0}).first, 0);
  EXPECT_EQ(write({0x09, 0, file, 0x01, 0x03, 0, 0, 0, 0, 1, 2}).first, 0);
  EXPECT_EQ(write({0x09, 0, file, 0x01, 0x00, 2, 0, 0, 0, 9}).first, ipmi_cc::kChecksumMismatch);
  EXPECT_EQ(write({0x09, 0, file, 0x01, 0x09, 2, 0, 0, 0, 9, 9}).first,
            ipmi_cc::kParameterOutOfRange);
  EXPECT_EQ(write({0x09, 0, file, 0x03, 0x0C}).first, ipmi_cc::kNotInPresentState);
  EXPECT_EQ(bmc.File(file), nullptr);
  ASSERT_EQ(bmc.FileWrites().size(), 1u);
  EXPECT_FALSE(bmc.FileWrites()[0].complete);
  EXPECT_EQ(bmc.FileWrites()[0].problem, "1 of 3 bytes never arrived");
  EXPECT_EQ(write({0x09, 0, file, 0x01, 0x00, 0, 0, 0, 0, 0}).first, ipmi_cc::kNotInPresentState)
      << "the session ended with the finish";

  // A zero-length file is a prepare and a finish.
  EXPECT_EQ(write({0x09, 0, file, 0x00, 0, 0, 0, 0, 0}).first, 0);
  EXPECT_EQ(write({0x09, 0, file, 0x03, 0x00}).first, 0);
  ASSERT_NE(bmc.File(file), nullptr);
  EXPECT_TRUE(bmc.File(file)->empty());
}

TEST_F(BmcModelTest, ReadsAnnounceTheLengthAndFlagTheLastChunk) {
  bmc.SetFile(27, std::string(300, 'x'));
  auto read = [&](std::vector<uint8_t> after) { return Parse(bmc.Exchange(Oem(0x92, after))); };
  auto [cc, prepare] = read({0x0A, 0, 27, 0x00});
  EXPECT_EQ(cc, 0);
  std::vector<uint8_t> iana = Iana();
  std::vector<uint8_t> expected = {iana[0], iana[1], iana[2], 0, 0x2C, 0x01, 0, 0};
  EXPECT_EQ(prepare, expected);

  auto [cc1, first] = read({0x0A, 0, 27, 0x01, 0, 0, 0, 0, 230});
  ASSERT_EQ(first.size(), 3u + 1 + 230 + 1);
  EXPECT_EQ(first[3], 0);
  EXPECT_EQ(first.back(), uint8_t(230 * 'x'));
  auto [cc2, last] = read({0x0A, 0, 27, 0x01, 230, 0, 0, 0, 230});
  ASSERT_EQ(last.size(), 3u + 1 + 70 + 1);
  EXPECT_EQ(last[3], 1);

  auto [cc3, absent] = read({0x0A, 0, 99, 0x00});
  EXPECT_EQ(std::vector<uint8_t>(absent.begin() + 3, absent.end()),
            (std::vector<uint8_t>{1, 0, 0, 0, 0}));
  EXPECT_EQ(read({0x0A, 0, 99, 0x01, 0, 0, 0, 0, 230}).first, ipmi_cc::kNotInPresentState);
}

// The certificate request is handed out once: read through, it is gone; a
// read that stopped short leaves it. Other files stay.
TEST_F(BmcModelTest, TheCertificateRequestIsRemovedOnceReadThrough) {
  auto read = [&](std::vector<uint8_t> after) { return Parse(bmc.Exchange(Oem(0x92, after))); };
  auto read_file = [&](uint8_t file, bool to_the_end) {
    read({0x0A, 0, file, 0x00});
    if (to_the_end) read({0x0A, 0, file, 0x01, 0, 0, 0, 0, 230});
    read({0x0A, 0, file, 0x03});
  };
  EXPECT_TRUE(bmc.RemovesAfterRead(43));
  EXPECT_FALSE(bmc.RemovesAfterRead(27));

  bmc.SetFile(43, std::string("{}"));
  read_file(43, false);
  EXPECT_NE(bmc.File(43), nullptr);
  read_file(43, true);
  EXPECT_EQ(bmc.File(43), nullptr);

  bmc.SetFile(27, std::string("{}"));
  read_file(27, true);
  EXPECT_NE(bmc.File(27), nullptr);

  bmc.SetRemoveAfterRead(43, false);
  bmc.SetFile(43, std::string("{}"));
  read_file(43, true);
  EXPECT_NE(bmc.File(43), nullptr);
}

TEST_F(BmcModelTest, BothRegistryVersionFormsCarryTheVersionTextAtTheEndOfTheReply) {
  const std::vector<uint8_t> form1 = {0x5C, 0x00, 0x06};
  const std::vector<uint8_t> form2 = {0x38, 0x52, 0x00, 0x01, 0xFF, 0x00, 0x00, 0x06, 0x00};
  auto with_iana = [](std::vector<uint8_t> after_iana) {
    std::vector<uint8_t> data = Iana();
    data.insert(data.end(), after_iana.begin(), after_iana.end());
    return data;
  };

  // No version held: neither form has data to give.
  EXPECT_EQ(Parse(bmc.Exchange(Oem(0x92, form1))).first, ipmi_cc::kRequestedDataNotPresent);
  EXPECT_EQ(Parse(bmc.Exchange(Oem(0x93, form2))).first, ipmi_cc::kRequestedDataNotPresent);

  bmc.SetRegistryVersion("V4.68");
  // The replies as the firmware reads them: 9 and 13 bytes, the text at
  // bytes 4..8 and 8..12.
  auto [code1, reply1] = Parse(bmc.Exchange(Oem(0x92, form1)));
  EXPECT_EQ(code1, ipmi_cc::kOk);
  EXPECT_EQ(reply1, with_iana({0x00, 'V', '4', '.', '6', '8'}));
  auto [code2, reply2] = Parse(bmc.Exchange(Oem(0x93, form2)));
  EXPECT_EQ(code2, ipmi_cc::kOk);
  EXPECT_EQ(reply2, with_iana({0, 0, 0, 0, 0, 'V', '4', '.', '6', '8'}));

  // The text goes out as set: a shorter one gives a shorter reply.
  bmc.SetRegistryVersion("V4");
  EXPECT_EQ(Parse(bmc.Exchange(Oem(0x92, form1))).second, with_iana({0x00, 'V', '4'}));

  // Other payloads of the two sub-commands are not version queries.
  std::vector<uint8_t> other_field = form2;
  other_field[1] = 0x27;
  EXPECT_EQ(Parse(bmc.Exchange(Oem(0x93, other_field))).first, ipmi_cc::kInvalidDataField);
  EXPECT_EQ(Parse(bmc.Exchange(Oem(0x92, {0x5C, 0x00}))).first, ipmi_cc::kInvalidDataField);

  bmc.ClearRegistryVersion();
  EXPECT_EQ(Parse(bmc.Exchange(Oem(0x93, form2))).first, ipmi_cc::kRequestedDataNotPresent);
}

TEST_F(BmcModelTest, TheTranscriptAndTheDumpShowEveryExchange) {
  machine.clock().Advance(12'005'000);
  bmc.BeginBoot();
  IpmiRequest request = Oem(0x92, {0x0F, 0x00, 'h', 'i', '\n'});
  request.seq = 2;
  request.road = IpmiRoad::kProtocol;
  bmc.Exchange(request);
  char iana[16];
  std::snprintf(iana, sizeof(iana), "%02x %02x %02x", Iana()[0], Iana()[1], Iana()[2]);
  EXPECT_EQ(bmc.TranscriptText(),
            std::string("#1 boot 1 12.005000 ms protocol seq 0x02 NetFn 0x30 Cmd 0x92 [") + iana +
                " 0f 00 68 69 0a] -> cc 0x00 [" + iana + "]\n");
  ASSERT_EQ(bmc.OperationLog().size(), 1u);
  EXPECT_EQ(bmc.OperationLog()[0].text, "hi\n");

  bmc.Exchange(Oem(0x92, {0x09, 0, 26, 0x00, 0, 1, 0, 0, 0}));
  bmc.Exchange(Oem(0x92, {0x09, 0, 26, 0x01, 'z', 0, 0, 0, 0, 'z'}));
  bmc.Exchange(Oem(0x92, {0x09, 0, 26, 0x03, 'z'}));
  std::filesystem::path dir = std::filesystem::temp_directory_path() /
                              ("BmcModelTest." + std::to_string(::getpid()));
  bmc.DumpTo(dir);
  std::ifstream file(dir / "files" / "26-1.bin", std::ios::binary);
  std::stringstream content;
  content << file.rdbuf();
  EXPECT_EQ(content.str(), "z");
  std::ifstream log(dir / "operation-log.txt");
  std::stringstream log_text;
  log_text << log.rdbuf();
  EXPECT_EQ(log_text.str(), "boot 1 type 0: hi\n");
  EXPECT_TRUE(std::filesystem::exists(dir / "ipmi-transcript.txt"));
  std::filesystem::remove_all(dir);
}

// A service as small as one can be: one OEM command that answers a tag and
// the payload, the boots it heard of, and one output file of its calls.
class EchoService : public BmcService {
 public:
  static constexpr std::string_view kName = "echo";
  explicit EchoService(uint8_t tag) : tag_(tag) {}

  std::string_view Name() const override { return kName; }
  void Register(BmcModel& bmc) override {
    bmc_ = &bmc;
    bmc.SetOemHandler(0x93, 0x7A, [this](const IpmiRequest&, std::span<const uint8_t> payload) {
      ++calls;
      std::vector<uint8_t> data = {tag_};
      data.insert(data.end(), payload.begin(), payload.end());
      return IpmiResponse{ipmi_cc::kOk, data};
    });
  }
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
  EXPECT_EQ(bmc.FindService<EchoService>(), nullptr);
  try {
    bmc.Service<EchoService>();
    ADD_FAILURE() << "a missing service was found";
  } catch (const std::logic_error& e) {
    EXPECT_NE(std::string(e.what()).find("echo"), std::string::npos) << e.what();
  }

  EchoService& echo = bmc.AddService<EchoService>(uint8_t{0xE0});
  EXPECT_EQ(&bmc.Service<EchoService>(), &echo);
  EXPECT_THROW(bmc.AddService<EchoService>(uint8_t{0xE1}), std::logic_error);
  bmc.BeginBoot();
  EXPECT_EQ(echo.boots_heard, std::vector<uint32_t>{1});

  IpmiRequest request = Oem(0x93, {0x7A, 0x11, 0x22});
  request.seq = 5;
  std::optional<std::vector<uint8_t>> frame = bmc.Exchange(request);
  ASSERT_TRUE(frame);
  std::vector<uint8_t> expected = {0x31 << 2, 5, 0x93, 0x00};
  for (uint8_t b : Iana()) expected.push_back(b);
  expected.insert(expected.end(), {0xE0, 0x11, 0x22});
  EXPECT_EQ(*frame, expected);

  IpmiRequest wrong_number = Oem(0x93, {0x7A});
  wrong_number.data[2] ^= 1;
  EXPECT_EQ(Parse(bmc.Exchange(wrong_number)).first, ipmi_cc::kInvalidDataField);
  bmc.Inject({IpmiMatch::Oem(0x93, {0x7A}), BmcFault::kCompletionCode, 0, 1, 0xC0, 0});
  EXPECT_EQ(Parse(bmc.Exchange(Oem(0x93, {0x7A}))).first, ipmi_cc::kNodeBusy);
  EXPECT_EQ(echo.calls, 1) << "neither the wrong number nor the fault reached the service";

  ASSERT_EQ(bmc.Transcript().size(), 3u);
  EXPECT_EQ(bmc.Transcript()[0].response, expected);
  EXPECT_EQ(bmc.Transcript()[2].fault, "completion code");

  std::vector<BmcOutputFile> outputs = bmc.Outputs();
  ASSERT_EQ(outputs.size(), 2u);
  EXPECT_EQ(outputs[0].path, "ipmi-transcript.txt");
  EXPECT_EQ(outputs[1].path, "echo/calls.txt");
  EXPECT_EQ(std::string(outputs[1].bytes.begin(), outputs[1].bytes.end()), "1\n");
}

}  // namespace
}  // namespace host
