// CheckRegistryVersion against the BMC model: which form of the query goes
// out, and which answers count as this registry's version.

#include "RegistryPublish.h"

#include <OemSetupVariables.h>
#include <PlatformBuildSettings.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Host/Testing/CapturedSerialPort.h"
#include "PublicationFixture.h"

namespace publication_test {
namespace {

using host::BmcFault;
using host::BmcFaultRule;
using host::IpmiMatch;
using Access = host::dxe::VariableStore::Access;

// The request bytes that follow the enterprise number. The first byte, 0x5C or 0x38, is what Check
// uses to sort the recorded requests by form.
const std::vector<uint8_t> kForm1 = {0x5C, 0x00, 0x06};
const std::vector<uint8_t> kForm2 = {0x38, 0x52, 0x00, 0x01, 0xFF, 0x00, 0x00, 0x06, 0x00};

// Puts the enterprise number in front as three bytes, lowest first: 0x123456 would become 56 34
// 12. The casts drop the higher bits.
std::vector<uint8_t> WithIana(const std::vector<uint8_t>& after_iana) {
  std::vector<uint8_t> data = {uint8_t(MAKER_IANA_ENTERPRISE_NUMBER),
                               uint8_t(MAKER_IANA_ENTERPRISE_NUMBER >> 8),
                               uint8_t(MAKER_IANA_ENTERPRISE_NUMBER >> 16)};
  data.insert(data.end(), after_iana.begin(), after_iana.end());
  return data;
}

class RegistryVersionTest : public PublicationTest {
 protected:
  // Runs the query afresh; the requests of each form it sent land in
  // form1_requests and form2_requests.
  bool Check() {
    // Transcript and log are emptied first, so the requests and texts examined after a call belong
    // to that call alone, even inside a loop over cases.
    bmc().ClearTranscript();
    host::testing::ClearCapturedSerialOutput();
    bool same = CheckRegistryVersion() != FALSE;
    form1_requests.clear();
    form2_requests.clear();
    for (const host::IpmiExchange& e : bmc().Exchanges(IpmiMatch::Oem(0x92, {0x5C}))) {
      form1_requests.push_back(e.request.data);
    }
    for (const host::IpmiExchange& e : bmc().Exchanges(IpmiMatch::Oem(0x93, {0x38}))) {
      form2_requests.push_back(e.request.data);
    }
    return same;
  }

  // Replaced by each call of Check, so they must be read before the next one.
  std::vector<std::vector<uint8_t>> form1_requests;
  std::vector<std::vector<uint8_t>> form2_requests;
};

TEST_F(RegistryVersionTest, SetupByte89SelectsTheFormAndAnUnreadableSetupGivesForm1) {
  // The BMC holds the matching version throughout, so every case must report the same version and
  // only the form of the query varies.
  bmc().Service<host::BmcRegistryVersion>().SetRegistryVersion("V4.68");
  enum class SetupState { kStored, kAbsent, kReadFails };
  struct Case {
    const char* what;
    SetupState setup;
    uint8_t byte89;
    int form;
  };
  // Of the stored values tried, 0 alone selects form 2. The failing read has a byte of 0 in the
  // store, so getting form 1 there shows that the failure decides and not the stored byte.
  const Case cases[] = {
      {"byte 89 = 0", SetupState::kStored, 0, 2},
      {"byte 89 = 1", SetupState::kStored, 1, 1},
      {"byte 89 = 0xFF", SetupState::kStored, 0xFF, 1},
      {"no Setup", SetupState::kAbsent, 0, 1},
      {"Setup read fails", SetupState::kReadFails, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Removes what the previous case stored; otherwise the case without Setup would still find
    // one.
    variables().Erase(SETUP_VARIABLE_NAME, gSetupVariableGuid);
    if (c.setup != SetupState::kAbsent) StoreSetup(c.byte89, 0, 0);
    if (c.setup == SetupState::kReadFails) {
      variables().FailNext(SETUP_VARIABLE_NAME, gSetupVariableGuid, Access::kRead, EFI_DEVICE_ERROR);
    }

    EXPECT_TRUE(Check());
    if (c.form == 1) {
      // Comparing the whole list also proves that exactly one request was sent.
      EXPECT_EQ(form1_requests, std::vector<std::vector<uint8_t>>{WithIana(kForm1)});
      EXPECT_TRUE(form2_requests.empty()) << "form 2 is never sent";
      EXPECT_TRUE(Logged("Enter CheckRegistryVersionV3\n"));
    } else {
      EXPECT_EQ(form2_requests, std::vector<std::vector<uint8_t>>{WithIana(kForm2)});
      EXPECT_TRUE(form1_requests.empty());
      EXPECT_TRUE(Logged("Enter CheckRegistryVersion\n"));
    }
    EXPECT_TRUE(Logged("Execute Status = Success \n"));
    EXPECT_TRUE(Logged("Get version\nV4.68\n"));
    EXPECT_TRUE(Logged("The registry file version no changed\n"));
  }
}

TEST_F(RegistryVersionTest, OnlyAFullReplyWithTheSameVersionInAnyCaseCountsAsTheSame) {
  struct Case {
    const char* what;
    std::optional<std::string> version;  // none: the BMC has no version
    std::optional<BmcFaultRule> fault;
    bool same;
    // The text "reply of %d bytes" is a marker, replaced below by the full message with the
    // numbers of the form under test.
    const char* logged;
  };
  const BmcFaultRule cut_by_one{IpmiMatch::Any(), BmcFault::kShortReply, 0, 1, 0, 0};
  const BmcFaultRule busy{IpmiMatch::Any(), BmcFault::kCompletionCode, 0, BmcFaultRule::kForever};
  const BmcFaultRule silent{IpmiMatch::Any(), BmcFault::kNoAnswer, 0, BmcFaultRule::kForever};
  const Case cases[] = {
      {"same", "V4.68", {}, true, "Get version\nV4.68\n"},
      {"lower case", "v4.68", {}, true, "Get version\nv4.68\n"},
      {"another version", "V4.69", {}, false, "Get version\nV4.69\n"},
      {"text one short", "V4.6", {}, false, "reply of %d bytes"},
      {"empty text", "", {}, false, "reply of %d bytes"},
      {"text one long (above the capacity)", "V4.680", {}, false, "Execute Status = Device Error"},
      {"no version on the BMC", std::nullopt, {}, false, "Execute Status = Device Error"},
      {"reply cut by one byte", "V4.68", cut_by_one, false, "reply of %d bytes"},
      {"completion code on every attempt", "V4.68", busy, false, "Execute Status = Device Error"},
      {"no answer", "V4.68", silent, false, "Execute Status = Device Error"},
  };
  for (int form : {1, 2}) {
    StoreSetup(form == 1 ? 1 : 0, 0, 0);
    // Reply sizes with a version of five characters, so 4 bytes in form 1 and 8 in form 2 are not
    // version text.
    const int full = form == 1 ? 9 : 13;
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + ", form " + std::to_string(form));
      // Two of the faults last forever and would otherwise spill over into the next case.
      bmc().ClearFaults();
      if (c.version) {
        bmc().Service<host::BmcRegistryVersion>().SetRegistryVersion(*c.version);
      } else {
        bmc().Service<host::BmcRegistryVersion>().ClearRegistryVersion();
      }
      int reply = full;
      if (c.fault) {
        BmcFaultRule rule = *c.fault;
        // The length depends on the form, so it is set on a copy and the shared case stays usable
        // for the second form.
        rule.length = static_cast<size_t>(full - 1);
        bmc().Inject(rule);
        if (rule.fault == BmcFault::kShortReply) reply = full - 1;
      } else if (c.version) {
        // Swaps the five characters for the actual length: "V4.6" gives 9 - 5 + 4 = 8 in form 1,
        // and the empty text gives 13 - 5 + 0 = 8 in form 2. For "V4.680" the result goes unused,
        // as that case expects a device error.
        reply = full - 5 + static_cast<int>(c.version->size());
      }

      EXPECT_EQ(Check(), c.same);
      std::string logged = c.logged;
      if (logged == "reply of %d bytes") {
        logged = "Registry version reply of " + std::to_string(reply) + " bytes, " +
                 std::to_string(full) + " expected\n";
        EXPECT_FALSE(Logged("Get version\n")) << "a short reply holds no version to print";
      }
      EXPECT_TRUE(Logged(logged)) << Log();
      // The logged verdict has to agree with the returned one; any failed query counts as a
      // changed version.
      EXPECT_TRUE(Logged(c.same ? "The registry file version no changed\n"
                                : "The registry file is not exist or the version changed\n"));
    }
  }
}

}  // namespace
}  // namespace publication_test
