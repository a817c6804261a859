// AdminCredentialDxe against the BMC model (behind the platform's IPMI
// provider, with its operation log and password hand-over) and the password
// service model: one table over the BMC's reply and the passwords set, giving
// the result the BMC gets and what the operation log records; over every row
// no password reaches the serial log or the operation log. Then the BmcEnable
// gate and the roads where the BMC cannot be asked.

#include <Library/SystemPasswordLib.h>
#include <Library/UefiBootServicesTableLib.h>
#include <OemSetupVariables.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "AdminCredentialDxe.h"
#include "Host/Board/Ipmi/IpmiPart.h"
#include "Host/Board/SystemPassword/SystemPasswordPart.h"
#include "Host/Devices/Bmc/BmcPart.h"
#include "Host/Devices/Bmc/Services/AdminPassword/BmcAdminPassword.h"
#include "Host/Devices/Bmc/Services/OperationLog/BmcOperationLog.h"
#include "Host/Testing/BoardTest.h"
#include "Host/Testing/CaseNames.h"
#include "Host/Testing/CapturedSerialPort.h"
#include "Library/PlatformSupportLib/BmcChannelInternal.h"

namespace {

using Service = host::board::SystemPasswordService;

// Holds all four classes in 12 characters, so a row that uses it as the new password fails only
// for the reason the row is about.
const std::string kValid = "N3w!Passw0rd";
// 10 characters and 22 more make 32, the longest password accepted; one more character gives the
// refused 33.
const std::string k32 = "Abcdefgh1!" + std::string(22, 'x');
const std::string kAdmin = "Curr3nt#Admin";
// Meets the rules itself, so when it comes as the new password only the comparison with the user
// password can refuse it.
const std::string kUser = "Us3r$Passw0rd";

// One run of the driver: what is set before it, what the BMC replies and what must be seen
// afterwards. The rows fill it by position, so a field added or moved here shifts the values of
// every row.
struct Row {
  const char* name;
  // The driver sees three bytes more than stand here: {5} reaches it as a reply of 4 bytes.
  std::vector<uint8_t> reply;          // after the enterprise number
  std::optional<std::string> admin;    // set before the run
  std::optional<std::string> user;
  bool with_service = true;
  // 0 is success and 1 failure. Empty demands that no result was sent at all, which differs from a
  // failure.
  std::optional<int> result;           // what the BMC gets; none when nothing is sent
  // Each of these must have been printed; other output does not fail the row unless it holds a
  // secret.
  std::vector<std::string> lines;      // serial lines
  // Empty demands an empty operation log. Refusals inside ChangePassword go to the serial log
  // only, so their rows expect a result of 1 and no record.
  std::optional<std::string> logged;   // the operation-log record's message
  std::string admin_after;             // the administrator password after the run ("" none)
  std::vector<std::string> secrets;    // texts that must be printed nowhere
};

// gtest calls this to show a parameter, so a row appears by its name and not as a dump of its
// bytes.
void PrintTo(const Row& row, std::ostream* out) { *out << row.name; }

// Builds replies whose lengths match their passwords. Rows that need lengths that lie have to
// spell their bytes out.
std::vector<uint8_t> Change(const std::string& old_password, const std::string& new_password) {
  return host::BmcAdminPassword::ChangeReply(old_password, new_password);
}

// Every refusal by ParsePasswordData leaves this one text in the operation log, so the rows tell
// the checks apart by their serial lines. The newline is part of the record.
const std::string kParseFailure = "ParsePasswordData fail, password maybe too long\\small\n";

// The table copies the strings above when it is initialised, in order of definition within this
// file, so it has to stay below them. The malformed replies walk the parser's checks in turn: {5,
// 'a', 'b'} arrives as 6 bytes where at least 10 are needed, {1, 'a', 5, 'b'} as 7 where 11 are,
// and {1, 'a', 1, 'b', 'c'} as 8 where 7 are. The NUL row gives its length, 12, because a plain
// literal would end at the NUL.
const Row kRows[] = {
    {"nothing pending", {0, 0}, kAdmin, {}, true, {}, {}, {}, kAdmin, {kAdmin}},
    {"32 valid characters, no password yet", Change("", k32), {}, {}, true, 0,
     {"PasswordType 0 password not exist", "Write NewPassword16 Status = Success"}, {}, k32, {k32}},
    {"33 characters refused where the reply is read", Change("", k32 + "y"), {}, {}, true, 1,
     {"MemCpyS failed Buffer Too Small, NewPassLen=33", "ParsePasswordData fail, password maybe too long\\small"},
     kParseFailure, "", {k32}},
    {"an old password of 33 characters", Change(kAdmin + std::string(20, 'z'), kValid), kAdmin, {}, true, 1,
     {"MemCpyS failed Buffer Too Small, OldPassLen=33"}, kParseFailure, kAdmin, {kAdmin, kValid}},
    {"a NUL inside the new password", Change(kAdmin, std::string("N3w!P\0ssw0rd", 12)), kAdmin, {}, true, 1,
     {"ParsePasswordData fail, a password holds a NUL character."}, kParseFailure, kAdmin, {kAdmin, "ssw0rd"}},
    {"no special character", Change(kAdmin, "N3wPassw0rd"), kAdmin, {}, true, 1,
     {"FAIL: NewPassword is not valid.", "CheckPasswordParam fail", "BmcSetupPasswordDxe ChangePassWd failed!"},
     "FAIL: NewPassword is not valid.\n", kAdmin, {kAdmin, "N3wPassw0rd"}},
    {"a space is the special character", Change(kAdmin, "N3w Passw0rd"), kAdmin, {}, true, 0, {}, {},
     "N3w Passw0rd", {kAdmin, "N3w Passw0rd"}},
    {"no digit", Change("", "New!Password"), {}, {}, true, 1, {"FAIL: NewPassword is not valid."},
     "FAIL: NewPassword is not valid.\n", "", {"New!Password"}},
    {"a control character", Change("", "N3w!Pass\tw0rd"), {}, {}, true, 1, {"FAIL: NewPassword is not valid."},
     "FAIL: NewPassword is not valid.\n", "", {"Pass\tw0rd"}},
    {"a reply of 4 bytes", {5}, kAdmin, {}, true, 1, {"ParsePasswordData fail, ResponseLength=4 too small."},
     kParseFailure, kAdmin, {}},
    {"an old length beyond the reply", {5, 'a', 'b'}, kAdmin, {}, true, 1,
     {"ParsePasswordData fail, ResponseLength=6, old pass len:5."}, kParseFailure, kAdmin, {}},
    {"lengths that do not add up", {1, 'a', 5, 'b'}, kAdmin, {}, true, 1,
     {"ParsePasswordData fail. ResponseLength=7 old pass len:1, new pass len:5."}, kParseFailure, kAdmin, {}},
    {"a byte beyond the new password", {1, 'a', 1, 'b', 'c'}, kAdmin, {}, true, 1,
     {"ParsePasswordData fail. ResponseLength=8 old pass len:1, new pass len:1."}, kParseFailure, kAdmin, {}},
    {"no administrator password: the old one is not checked", Change("Any0ld!thing", kValid), {}, {}, true, 0,
     {"PasswordType 0 password not exist"}, {}, kValid, {"Any0ld!thing", kValid}},
    {"an administrator password and no old one", Change("", kValid), kAdmin, {}, true, 1,
     {"FAIL: OldPassword is not valid."}, "FAIL: OldPassword is not valid.\n", kAdmin, {kAdmin, kValid}},
    {"the new password is the user password", Change(kAdmin, kUser), kAdmin, kUser, true, 1,
     {"The administrator password and user password must be different", "BmcSetupPasswordDxe ChangePassWd failed!"},
     {}, kAdmin, {kAdmin, kUser}},
    {"a wrong old password", Change("Wr0ng!Admin", kValid), kAdmin, kUser, true, 1, {"old password check fail"}, {},
     kAdmin, {"Wr0ng!Admin", kValid, kAdmin}},
    {"the right old password", Change(kAdmin, kValid), kAdmin, kUser, true, 0,
     {"Write NewPassword16 Status = Success"}, {}, kValid, {kAdmin, kValid, kUser}},
    {"no password service", Change("", kValid), {}, {}, false, 1,
     {"FAIL: gEfiSystemPasswordProtocolGuid Protocol not found.", "CheckPasswordParam fail"},
     "FAIL: gEfiSystemPasswordProtocolGuid Protocol not found.\n", "", {kValid}},
};

class AdminCredentialTest : public host::testing::BoardTest {
 protected:
  AdminCredentialTest()
      : BoardTest({{"bootConfigBlock", "bmc", "ipmi", "variables", "rtc", "systemPassword"},
                   R"({"ipmi": {"pollCount": 20}, "rtc": "2026-06-15T12:00:00"})"}) {}
  void SetUp() override {
    BoardTest::SetUp();
    // Repeated after the Reboot in the retry test: each time the board starts anew, the IPMI
    // library has to look its protocol up again.
    IpmiInterfaceLibForgetProtocol();
    // Last, so that output from building the board cannot satisfy or spoil a check on what the
    // driver printed.
    host::testing::ClearCapturedSerialOutput();
  }
  host::BmcModel& bmc() { return part<host::BmcPart>().bmc(); }
  host::BmcAdminPassword& handover() { return bmc().Service<host::BmcAdminPassword>(); }
  Service& passwords() { return part<host::board::SystemPasswordPart>().service(); }
  // Widens character by character, which is right for the ASCII passwords used here.
  static std::u16string Wide(const std::string& text) { return std::u16string(text.begin(), text.end()); }
  // The operation log's messages, without prefix, time and event code.
  std::vector<std::string> Logged() {
    std::vector<std::string> messages;
    for (const host::OperationLogRecord& record : bmc().Service<host::BmcOperationLog>().Records()) {
      std::string text = record.text;
      // The 8 is the length of "<Local><", so the search starts inside the bracket after it and
      // finds that bracket's end. From "<Local><a><Error>text, EvtCode:b" the message is
      // "<Error>text", severity included.
      size_t start = text.find('>', text.find("<Local><") + 8);
      // Searched from the end, so the same words inside a message would not cut it short.
      size_t end = text.rfind(", EvtCode:");
      messages.push_back(text.substr(start + 1, end - start - 1));
    }
    return messages;
  }
  static std::string Serial() { return host::testing::CapturedSerialText(); }
  static bool Printed(const std::string& line) { return host::testing::CapturedSerialLine(line); }
};

// A class of its own, so the table runs as TEST_P while the single cases stay plain TEST_F on the
// shared fixture.
class AdminCredentialRows : public AdminCredentialTest, public ::testing::WithParamInterface<Row> {};

TEST_P(AdminCredentialRows, ResultAndRecord) {
  const Row& row = GetParam();
  // Set straight in the service model, not through WriteNewPassword as the history test does.
  if (row.admin) passwords().SetPassword(Service::Type::kAdmin, Wide(*row.admin));
  if (row.user) passwords().SetPassword(Service::Type::kUser, Wide(*row.user));
  if (!row.with_service) passwords().Uninstall();
  // Queued before the entry runs, since the driver asks once per run and does not wait for a
  // change.
  handover().Queue(row.reply);

  // The entry ignores both arguments, so NULL will do. It returns EFI_SUCCESS for refused changes
  // too, which is why the outcome is read from the BMC's side.
  EXPECT_EQ(AdminCredentialDxeEntry(NULL, NULL), EFI_SUCCESS);

  const auto& results = handover().results();
  if (row.result) {
    // ASSERT and not EXPECT: with no result the next line would index an empty vector.
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].result, *row.result);
  } else {
    EXPECT_TRUE(results.empty());
  }
  for (const std::string& line : row.lines) EXPECT_TRUE(Printed(line)) << line << "\n" << Serial();
  std::vector<std::string> logged = Logged();
  if (row.logged) {
    // Compares the whole list, so a second record fails the row as much as a wrong text.
    EXPECT_EQ(logged, std::vector<std::string>{"<Error>" + *row.logged});
    EXPECT_EQ(bmc().Service<host::BmcOperationLog>().Records()[0].type, 0);
  } else {
    // gtest evaluates the streamed part only on failure, when the list is not empty, so logged[0]
    // exists.
    EXPECT_TRUE(logged.empty()) << logged[0];
  }
  // The row that takes the service away leaves the stored password unchecked.
  if (row.with_service) {
    if (row.admin_after.empty()) {
      EXPECT_FALSE(passwords().HasPassword(Service::Type::kAdmin));
    } else {
      EXPECT_TRUE(passwords().Matches(Service::Type::kAdmin, Wide(row.admin_after)));
    }
  }
  // Serial output and operation log are searched as one text. A password's tail can be a secret as
  // well: the NUL row looks for "ssw0rd", the part after the NUL.
  std::string everything = Serial();
  for (const std::string& record : logged) everything += record;
  for (const std::string& secret : row.secrets) {
    EXPECT_EQ(everything.find(secret), std::string::npos) << "\"" << secret << "\" was printed or logged";
  }
}

INSTANTIATE_TEST_SUITE_P(Replies, AdminCredentialRows, ::testing::ValuesIn(kRows),
                         host::testing::CaseName<Row>);

TEST_F(AdminCredentialTest, AReusedPasswordIsRefusedByTheHistory) {
  SYSTEM_PASSWORD_PROTOCOL* protocol = passwords().protocol();
  // Type 0 is the administrator. After both writes kAdmin is current and kValid lies in the past,
  // so the change below has the right old password and a new one that meets the rules; only the
  // history can refuse it.
  ASSERT_EQ(WriteNewPassword(protocol, 0, Wide(kValid).c_str()), 0);
  ASSERT_EQ(WriteNewPassword(protocol, 0, Wide(kAdmin).c_str()), 0);
  handover().Queue(Change(kAdmin, kValid));
  // Drops what the two writes above printed, so the history's message must come from the driver's
  // run.
  host::testing::ClearCapturedSerialOutput();
  EXPECT_EQ(AdminCredentialDxeEntry(NULL, NULL), EFI_SUCCESS);
  ASSERT_EQ(handover().results().size(), 1u);
  EXPECT_EQ(handover().results()[0].result, 1);
  EXPECT_TRUE(Printed("CheckPasswordRecord fail"));
  EXPECT_TRUE(passwords().Matches(Service::Type::kAdmin, Wide(kAdmin)));
}

TEST_F(AdminCredentialTest, AFailedWriteSendsFailureAndTheNextBootsRetryIsAccepted) {
  // Only one write fails, so the first run meets the error and the run after the reboot does not.
  passwords().FailWrites(EFI_DEVICE_ERROR, 1);
  handover().Queue(Change("", kValid));
  // The same change twice, one for each run, as an operator's retry would be.
  handover().Queue(Change("", kValid));
  EXPECT_EQ(AdminCredentialDxeEntry(NULL, NULL), EFI_SUCCESS);
  EXPECT_TRUE(Printed("Write NewPassword16 Status = Device Error"));
  Reboot(host::board::ResetKind::kCold);
  IpmiInterfaceLibForgetProtocol();
  EXPECT_EQ(AdminCredentialDxeEntry(NULL, NULL), EFI_SUCCESS);
  // Both results are still there to compare, so the BMC model keeps them across the board's
  // reboot.
  ASSERT_EQ(handover().results().size(), 2u);
  EXPECT_EQ(handover().results()[0].result, 1);
  // Had the failed write entered the password in the history, the retry would be refused as a
  // reuse, as in the history test.
  EXPECT_EQ(handover().results()[1].result, 0) << "the failed write left no record to refuse the retry";
  EXPECT_TRUE(passwords().Matches(Service::Type::kAdmin, Wide(kValid)));
}

TEST_F(AdminCredentialTest, BmcEnable0SwitchesTheDriverOffAndAnUnreadableSetupDoesNot) {
  std::vector<uint8_t> setup(SETUP_VARIABLE_SIZE, 0);
  variables().Put(SETUP_VARIABLE_NAME, gSetupVariableGuid, 7, setup);
  handover().Queue(Change("", kValid));
  // The buffer is all zeros, so its BmcEnable byte is 0 and the entry leaves before it looks for
  // the IPMI protocol.
  EXPECT_EQ(AdminCredentialDxeEntry(NULL, NULL), EFI_UNSUPPORTED);
  EXPECT_EQ(handover().queries(), 0u) << "the BMC is not asked";

  setup[SETUP_VAR_BMC_ENABLE] = 1;
  variables().Put(SETUP_VARIABLE_NAME, gSetupVariableGuid, 7, setup);
  variables().FailNext(SETUP_VARIABLE_NAME, gSetupVariableGuid, host::dxe::VariableStore::Access::kRead,
                       EFI_DEVICE_ERROR);
  setup[SETUP_VAR_BMC_ENABLE] = 0;
  EXPECT_EQ(AdminCredentialDxeEntry(NULL, NULL), EFI_SUCCESS);
  // The count runs over both calls: none from the first, one from the second.
  EXPECT_EQ(handover().queries(), 1u);
}

TEST_F(AdminCredentialTest, WhenTheBmcCannotBeAskedNothingIsSent) {
  // The three bytes are the sub-command, 0x00 and the operation as BuildRequest lays them out.
  // Operation 0x00 picks the query alone.
  bmc().Inject({host::IpmiMatch::Oem(0x92, {0x47, 0x00, 0x00}), host::BmcFault::kNoAnswer, 0,
                host::BmcFaultRule::kForever});
  handover().Queue(Change("", kValid));
  EXPECT_EQ(AdminCredentialDxeEntry(NULL, NULL), EFI_SUCCESS);
  EXPECT_TRUE(Printed("GetPasswordDataFromBmc Ipmi failed"));
  EXPECT_TRUE(Printed("GetPasswordDataFromBmc Status = Device Error"));
  // Even a failure result would be wrong here: the driver never learned whether a change waits.
  EXPECT_TRUE(handover().results().empty());

  // The second road: without a provider LocateProtocol fails, and the entry ends before it
  // allocates its record.
  part<host::board::IpmiPart>().RemoveProvider();
  host::testing::ClearCapturedSerialOutput();
  EXPECT_EQ(AdminCredentialDxeEntry(NULL, NULL), EFI_SUCCESS);
  EXPECT_TRUE(Printed("AdminCredentialDxeEntry Locate ipmi protocol failed!"));
}

TEST_F(AdminCredentialTest, AResultTheBmcDoesNotTakeIsLogged) {
  // Operation 0x01 this time, so the query is answered and only the report of the result fails.
  bmc().Inject({host::IpmiMatch::Oem(0x92, {0x47, 0x00, 0x01}), host::BmcFault::kCompletionCode, 0,
                host::BmcFaultRule::kForever});
  handover().Queue(Change("", kValid));
  EXPECT_EQ(AdminCredentialDxeEntry(NULL, NULL), EFI_SUCCESS);
  EXPECT_TRUE(Printed("SetPasswordResultToBmc Ipmi failed"));
  // The password is written before the result is sent, and a report the BMC refuses does not undo
  // it.
  EXPECT_TRUE(passwords().Matches(Service::Type::kAdmin, Wide(kValid)));
}

// Needs no board: MeetsPasswordRules depends on its arguments alone.
TEST(AdminCredentialRules, TheClassesOfCharacters) {
  // The specials tried include edges of the ranges: space, 0x40, 0x60 and 0x7E. The last two cases
  // hold all four classes and still fail, because one character outside printable ASCII refuses
  // the whole password.
  const std::pair<const char*, bool> cases[] = {
      {"Aa1!", true},   {"Aa1 ", true},   {"Aa1~", true},  {"Aa1`", true}, {"Aa1@", true},
      {"Aa1", false},   {"aa1!", false},  {"AA1!", false}, {"Aa!!", false}, {"", false},
      {"Aa1!\x7f", false}, {"Aa1!\xe9", false},
  };
  for (const auto& [password, meets] : cases) {
    EXPECT_EQ(MeetsPasswordRules(password, std::strlen(password)), meets) << password;
  }
  // 4 characters and 28 more make 32, the last length accepted; the 33 below fail on length alone.
  std::string longest = "Aa1!" + std::string(28, 'x');
  EXPECT_TRUE(MeetsPasswordRules(longest.c_str(), 32));
  std::string longer = longest + "x";
  EXPECT_FALSE(MeetsPasswordRules(longer.c_str(), 33));
}

}  // namespace
