// The password service model in a DXE core: what it installs, the passwords
// the board sets, Write / IsPasswordExist / Verify as firmware calls them,
// SysPd (its salt kept, only the changed password's bytes rewritten, kept
// across a power loss), the write failure on demand, and the board's
// mistakes.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "Host/Board/PartsTable.h"
#include "Host/Board/SystemPassword/SystemPasswordPart.h"
#include "Host/Testing/BoardTest.h"

namespace host::board {
namespace {

// These tests call the password service the way firmware does, through the protocol table found in
// a running core, and check the result from the other side, in the raw SysPd bytes of the variable
// store. The fixture loads a board text that sets an administrator password but no user password,
// so each test starts from a known record. The protocol is looked up again after a reboot, not
// kept from the boot before. A second fixture swaps the board text to start from a short record
// and one injected write failure.
const EFI_GUID kSysPdGuid = {0x7D925A5D, 0x90C2, 0x4C85, {0x90, 0x6D, 0x01, 0x3F, 0x56, 0x5E, 0x33, 0xEE}};
using Service = SystemPasswordService;

class SystemPasswordServiceTest : public testing::BoardTest {
 protected:
  // The board text is a parameter so that a derived fixture can start from another record. The
  // part list stays the same, because SysPd lives in the variable store and the service needs both
  // parts.
  explicit SystemPasswordServiceTest(std::string board = R"({"systemPassword": {"administrator": "Adm1n!pw"}})")
      : BoardTest({{"variables", "systemPassword"}, std::move(board)}) {}

  // A failed lookup is recorded as a test failure but does not stop the test, and the result is
  // then null.
  SYSTEM_PASSWORD_PROTOCOL* Protocol() {
    void* found = nullptr;
    EXPECT_EQ(core().boot().table()->LocateProtocol(&gEfiSystemPasswordProtocolGuid, nullptr, &found),
              EFI_SUCCESS);
    return static_cast<SYSTEM_PASSWORD_PROTOCOL*>(found);
  }
  // Returns a copy, so a record taken before a Write can be compared with the one after it. A
  // missing variable gives an empty vector, which the size checks in the tests tell apart from a
  // real record.
  std::vector<uint8_t> SysPd() {
    const dxe::StoredVariable* stored = variables().Find(u"SysPd", kSysPdGuid);
    return stored != nullptr ? stored->data : std::vector<uint8_t>{};
  }
  Service& service() { return part<SystemPasswordPart>().service(); }
};

TEST_F(SystemPasswordServiceTest, BothProtocolsSitOnOneHandleInstalledByThePlatform) {
  SYSTEM_PASSWORD_PROTOCOL* protocol = Protocol();
  ASSERT_NE(protocol, nullptr);
  EXPECT_EQ(protocol, service().protocol());
  // Starts as a non-null pointer on purpose: a null afterwards proves that HandleProtocol wrote
  // it.
  void* marker = protocol;
  EXPECT_EQ(core().boot().table()->HandleProtocol(service().handle(), &gEfiSysPasswordServiceProtocolGuid,
                                                  &marker),
            EFI_SUCCESS);
  EXPECT_EQ(marker, nullptr) << "the marker's interface is NULL";
  EXPECT_NE(machine().memory().Find(reinterpret_cast<uint64_t>(protocol)), nullptr);
}

TEST_F(SystemPasswordServiceTest, TheBoardsPasswordIsSetAndChecked) {
  SYSTEM_PASSWORD_PROTOCOL* protocol = Protocol();
  EXPECT_TRUE(protocol->IsPasswordExist(0));
  EXPECT_FALSE(protocol->IsPasswordExist(1));
  EXPECT_TRUE(protocol->Verify(0, const_cast<CHAR16*>(u"Adm1n!pw")));
  EXPECT_FALSE(protocol->Verify(0, const_cast<CHAR16*>(u"Adm1n!pW")));
  EXPECT_FALSE(protocol->Verify(1, const_cast<CHAR16*>(u"Adm1n!pw"))) << "the types are apart";

  std::vector<uint8_t> record = SysPd();
  ASSERT_EQ(record.size(), Service::kRecordSize);
  EXPECT_EQ(record[Service::kAdminSet], 1);
  EXPECT_EQ(record[Service::kUserSet], 0);
  EXPECT_EQ(record[Service::kPasswordValidDays], 7);
  std::string text(record.begin(), record.end());
  EXPECT_EQ(text.find("Adm1n!pw"), std::string::npos) << "only a digest is kept";
}

TEST_F(SystemPasswordServiceTest, AWriteRewritesOnlyItsPasswordAndOutlivesAPowerLoss) {
  std::vector<uint8_t> before = SysPd();
  EXPECT_EQ(Protocol()->Write(1, const_cast<CHAR16*>(u"Us3r#pw")), EFI_SUCCESS);
  std::vector<uint8_t> after = SysPd();
  for (size_t i = 0; i < Service::kRecordSize; ++i) {
    // The user's bytes are the flag at 49 and the digest at 69 to 100. Both salt runs fall under
    // the bytes that must not change: a new low run would make the stored administrator digest
    // unverifiable, as it was computed over bytes 0 to 15.
    bool user_bytes = i == Service::kUserSet || (i >= Service::kUserDigest && i < Service::kUserDigest + 32);
    if (!user_bytes) {
      EXPECT_EQ(after[i], before[i]) << "byte " << i << " changed";
    }
  }
  EXPECT_EQ(after[Service::kUserSet], 1);

  // The board text names no user password, so after the power loss it can only come from the
  // stored record.
  Reboot(ResetKind::kPowerLoss);
  EXPECT_TRUE(Protocol()->Verify(1, const_cast<CHAR16*>(u"Us3r#pw")));
  EXPECT_TRUE(Protocol()->Verify(0, const_cast<CHAR16*>(u"Adm1n!pw")));
  EXPECT_EQ(Protocol()->Write(0, const_cast<CHAR16*>(u"")), EFI_SUCCESS);
  EXPECT_FALSE(Protocol()->IsPasswordExist(0)) << "an empty password clears it";
}

TEST_F(SystemPasswordServiceTest, WhatTheServiceDoesNotTake) {
  SYSTEM_PASSWORD_PROTOCOL* protocol = Protocol();
  // 65 characters, one more than the longest text the service takes.
  std::u16string too_long(Service::kMaxLength + 1, u'a');
  EXPECT_EQ(protocol->Write(2, const_cast<CHAR16*>(u"Adm1n!pw")), EFI_INVALID_PARAMETER);
  EXPECT_EQ(protocol->Write(0, nullptr), EFI_INVALID_PARAMETER);
  EXPECT_EQ(protocol->Write(0, too_long.data()), EFI_INVALID_PARAMETER);
  // The function returns a BOOLEAN and has no status to report a bad type with, so type 2 simply
  // reads as not set.
  EXPECT_FALSE(protocol->IsPasswordExist(2));
  EXPECT_FALSE(protocol->Verify(0, nullptr));
  EXPECT_TRUE(protocol->Verify(0, const_cast<CHAR16*>(u"Adm1n!pw"))) << "nothing was changed";
  // Refused writes are logged too: the three Write calls above count, while IsPasswordExist,
  // Verify and the board's own administrator password add no entry.
  EXPECT_EQ(service().writes().size(), 3u);
}

class SystemPasswordFailingWrites : public SystemPasswordServiceTest {
 protected:
  SystemPasswordFailingWrites()
      : SystemPasswordServiceTest(R"({
          "variables": [{"name": "SysPd", "guid": "7D925A5D-90C2-4C85-906D-013F565E33EE", "hex": "01 02 03"}],
          "systemPassword": {"failWrites": 1}})") {}
};

// The board allows one failure. The first Write uses it up and leaves the three bytes as they are;
// the second, with the same arguments, succeeds and grows the record to 121 bytes.
TEST_F(SystemPasswordFailingWrites, AFailedWriteStoresNothingAndTheBoardsSysPdKeepsItsSalt) {
  std::vector<uint8_t> record = SysPd();
  ASSERT_EQ(record.size(), 3u) << "the board's record is not replaced";
  EXPECT_EQ(Protocol()->Write(0, const_cast<CHAR16*>(u"Adm1n!pw")), EFI_DEVICE_ERROR);
  EXPECT_EQ(SysPd(), record);
  EXPECT_EQ(Protocol()->Write(0, const_cast<CHAR16*>(u"Adm1n!pw")), EFI_SUCCESS);
  record = SysPd();
  ASSERT_EQ(record.size(), Service::kRecordSize);
  // Bytes 0 to 2 are the start of the low salt run, so the board's bytes must come through the
  // growth unchanged.
  EXPECT_EQ(std::vector<uint8_t>(record.begin(), record.begin() + 3), (std::vector<uint8_t>{1, 2, 3}));
  ASSERT_EQ(service().writes().size(), 2u);
  EXPECT_EQ(service().writes()[0].status, EFI_DEVICE_ERROR);

  BootRecord report;
  // Calls the part's EndBoot directly with a local record, so the report can be read here without
  // the board's own EndBoot.
  part<SystemPasswordPart>().EndBoot(board().boot(), report);
  EXPECT_EQ(report.report["systemPassword"]["administratorSet"], true);
  EXPECT_EQ(report.report["systemPassword"]["writes"][0]["status"], "Device Error");
}

TEST(SystemPasswordBoardTest, TheBoardsMistakesAreRefused) {
  // A character outside ASCII, an unknown key and a negative count. FailWrites itself takes -1 to
  // fail every write, but a board file cannot ask for that.
  const char* refused[] = {
      R"({"systemPassword": {"administrator": "caf\u00e9"}})",
      R"({"systemPassword": {"admin": "x"}})",
      R"({"systemPassword": {"failWrites": -1}})",
  };
  for (const char* text : refused) {
    // A new board for each text, so nothing a refused load left behind can affect the next one.
    Board board(MakeBoardParts({"systemPassword"}));
    EXPECT_THROW(board.LoadText(text), BoardError) << text;
  }
}

}  // namespace
}  // namespace host::board
