// The administrator password hand-over: a change waits until a result comes,
// changes are served in order, the board's forms (passwords or raw reply
// bytes) and what it refuses, and requests the BMC does not take.

#include <gtest/gtest.h>

#include "Host/Board/BoardValues.h"
#include "Host/Devices/Bmc/Services/AdminPassword/BmcAdminPassword.h"
#include "Host/Devices/Bmc/Services/AdminPassword/BmcAdminPasswordPart.h"
#include "Host/Devices/Bmc/Test/OemExchange.h"
#include "Host/Testing/MachineTest.h"

namespace host {
namespace {

using bmc_test::Oem;
using bmc_test::Parse;
using bmc_test::WithIana;

// Each test gets its own BmcModel with no password service yet, so a test must add one, directly
// or through the board part, before it sends.
class BmcAdminPasswordTest : public testing::MachineTest {
 protected:
  // Goes through the model's full exchange rather than calling the service, so framing and the
  // enterprise number are covered too. The pair holds the completion code and the data after it.
  std::pair<uint8_t, std::vector<uint8_t>> Send(const std::vector<uint8_t>& after_sub) {
    std::vector<uint8_t> request = {0x47};
    request.insert(request.end(), after_sub.begin(), after_sub.end());
    return Parse(bmc.Exchange(Oem(0x92, request)));
  }
  std::vector<uint8_t> Query() { return Send({0, 0, 0, 0}).second; }
  uint8_t Result(uint8_t result) { return Send({0, 1, 0, result}).first; }

  BmcModel bmc;
};

// Results 1, 0 and 0 are sent: the first two each remove a change and the third finds the queue
// empty, yet all three are recorded. The five queries include the repeated one and the two
// answered 0/0.
TEST_F(BmcAdminPasswordTest, AChangeWaitsUntilAResultComesAndTheNextOneFollows) {
  auto& service = bmc.AddService<BmcAdminPassword>();
  EXPECT_EQ(Query(), WithIana({0, 0})) << "nothing waits";

  service.Queue(BmcAdminPassword::ChangeReply("", "Adm1n!"));
  service.Queue(BmcAdminPassword::ChangeReply("Adm1n!", "N3w?pass"));
  std::vector<uint8_t> first = WithIana({0, 6, 'A', 'd', 'm', '1', 'n', '!'});
  EXPECT_EQ(Query(), first);
  EXPECT_EQ(Query(), first) << "the query alone leaves it waiting";

  EXPECT_EQ(Result(1), ipmi_cc::kOk);
  EXPECT_EQ(Query(), WithIana({6, 'A', 'd', 'm', '1', 'n', '!', 8, 'N', '3', 'w', '?', 'p', 'a', 's', 's'}))
      << "a failure ends the change too";
  EXPECT_EQ(Result(0), ipmi_cc::kOk);
  EXPECT_EQ(Query(), WithIana({0, 0}));
  EXPECT_EQ(Result(0), ipmi_cc::kOk) << "a result with nothing waiting is taken";

  ASSERT_EQ(service.results().size(), 3u);
  EXPECT_EQ(service.results()[0].result, 1);
  EXPECT_EQ(service.results()[1].result, 0);
  EXPECT_EQ(service.queries(), 5u);
  EXPECT_EQ(service.pending(), 0u);
}

// Two bytes fail the length check before any value is looked at. In the four-byte requests, 2 is
// neither query nor result, and a leading 1 is refused before the kind of request is considered.
TEST_F(BmcAdminPasswordTest, RequestsItDoesNotTakeAreRefused) {
  bmc.AddService<BmcAdminPassword>();
  EXPECT_EQ(Send({0, 0}).first, ipmi_cc::kRequestLengthInvalid);
  EXPECT_EQ(Send({0, 2, 0, 0}).first, ipmi_cc::kInvalidDataField);
  EXPECT_EQ(Send({1, 0, 0, 0}).first, ipmi_cc::kInvalidDataField);
}

TEST_F(BmcAdminPasswordTest, TheBoardGivesPasswordsOrTheRawReply) {
  BmcAdminPasswordPart part;
  board::Where where{"board.json", "bmc.passwordChanges"};
  part.Load("passwordChanges", board::Json::parse(R"([{"old": "", "new": "Adm1n!"}, {"hex": "05 41"}])"), where);
  part.AddTo(bmc);
  EXPECT_EQ(Query(), WithIana({0, 6, 'A', 'd', 'm', '1', 'n', '!'}));
  // Ends the first change, so that the next query reaches the raw entry.
  Result(0);
  // The length byte announces five characters and only one follows, which shows that raw data is
  // not checked against the password layout.
  EXPECT_EQ(Query(), WithIana({5, 0x41})) << "a malformed reply goes out as given";
}

TEST_F(BmcAdminPasswordTest, TheBoardsMistakesAreRefused) {
  // At 200 characters each password is under the 255-byte limit, so this case reaches the check on
  // the combined reply.
  std::string long_text(200, 'x');
  const std::string refused[] = {
      R"({"old": "a", "new": "b"})",                 // not a list
      R"([{"old": "a"}])",                           // no new password
      R"([{"old": "a", "new": "b", "hex": "00"}])",  // both forms
      R"([{"old": "a", "new": "b", "size": 3}])",    // unknown key
      "[{\"old\": \"" + long_text + "\", \"new\": \"" + long_text + "\"}]",  // more than one reply holds
  };
  for (const std::string& text : refused) {
    // A fresh part for each text keeps entries from an earlier case out of the next one.
    BmcAdminPasswordPart part;
    EXPECT_THROW(part.Load("passwordChanges", board::Json::parse(text), {"board.json", "bmc.passwordChanges"}),
                 board::BoardError)
        << text;
  }
}

}  // namespace
}  // namespace host
