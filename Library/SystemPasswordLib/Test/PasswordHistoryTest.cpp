// The password history against the variable store of a DXE core and the
// platform's password service model: the record as Python's hashlib makes
// it (salt from SysPd, or the default salt), five records a type with the
// oldest dropped, a reused password refused with SR unchanged, the types
// apart, a password recorded only once the service stored it, a damaged
// count, and the digest's argument checks.

#include <Library/SystemPasswordLib.h>
#include <Library/UefiBootServicesTableLib.h>
#include <PlatformBuildSettings.h>

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "Host/Board/SystemPassword/SystemPasswordPart.h"
#include "Host/Testing/BoardTest.h"
#include "Host/Testing/CapturedSerialPort.h"

namespace {

using Record = std::array<uint8_t, PASSWORD_HISTORY_RECORD_SIZE>;

// Runs the library against a board that has a variable store and a password service. The helpers
// write through WriteNewPassword and then read SR straight from the store, so the stored bytes are
// checked without the library's own reader.
class PasswordHistoryTest : public host::testing::BoardTest {
 protected:
  explicit PasswordHistoryTest(std::string board = "{}")
      : BoardTest({{"variables", "systemPassword"}, std::move(board)}) {}
  void SetUp() override {
    BoardTest::SetUp();
    // Clears what start-up printed, so Logged finds only text from the test itself.
    host::testing::ClearCapturedSerialOutput();
    ASSERT_EQ(gBS->LocateProtocol(&gEfiSystemPasswordProtocolGuid, NULL, (VOID **)&protocol), EFI_SUCCESS);
  }

  UINT8 Write(UINT8 type, const std::u16string &password) {
    return WriteNewPassword(protocol, type, password.c_str());
  }
  // Returns a copy, empty when SR does not exist, so a test can hold it and compare it with a
  // later state.
  std::vector<uint8_t> Sr() {
    const host::dxe::StoredVariable *stored = variables().Find(u"SR", gSysPdGuid);
    return stored != nullptr ? stored->data : std::vector<uint8_t>{};
  }
  // The two counts take bytes 0 and 1, so the administrator block starts at offset 2 and the user
  // block at 2 + 5 * 12 = 62. sr must reach to the end of the slot asked for.
  Record SlotOf(const std::vector<uint8_t> &sr, size_t offset, size_t slot) {
    Record record{};
    std::copy_n(sr.begin() + static_cast<long>(offset + slot * PASSWORD_HISTORY_RECORD_SIZE), record.size(),
                record.begin());
    return record;
  }
  // The salt as the history takes it from SysPd.
  std::vector<uint8_t> SaltFromSysPd() {
    // SysPd must still be in the store, since the result of Find is dereferenced at once.
    const std::vector<uint8_t> &pd = variables().Find(SYS_PD_NAME, gSysPdGuid)->data;
    std::vector<uint8_t> salt;
    for (size_t j = 0; j < 8; ++j) {
      // The cast keeps the low byte of the sum, so the bytes shifted up by 8 have no effect on the
      // salt.
      salt.push_back(static_cast<uint8_t>(pd[2 * j] + (pd[2 * j + 1] << 8) + pd[53 + 2 * j] + (pd[54 + 2 * j] << 8)));
    }
    return salt;
  }
  // SHA-256 (salt || SHA-256 (password))[:12], by Python's hashlib.
  static Record PythonRecord(const std::vector<uint8_t> &salt, const std::string &password) {
    // Salt and password travel as hex digits, so characters such as ! or ? in a password mean
    // nothing to the shell.
    auto hex = [](const auto &bytes) {
      std::string out;
      char pair[3];
      for (uint8_t b : bytes) {
        std::snprintf(pair, sizeof(pair), "%02x", b);
        out += pair;
      }
      return out;
    };
    std::string command = std::string(PYTHON_COMMAND) +
                          " -c \"import hashlib,sys; s=bytes.fromhex(sys.argv[1]); p=bytes.fromhex(sys.argv[2]);"
                          " print(hashlib.sha256(s+hashlib.sha256(p).digest()).hexdigest()[:24])\" " +
                          hex(salt) + " " + hex(std::vector<uint8_t>(password.begin(), password.end()));
    std::unique_ptr<FILE, int (*)(FILE *)> pipe(popen(command.c_str(), "r"), pclose);
    char line[64] = {};
    EXPECT_NE(fgets(line, sizeof(line), pipe.get()), nullptr);
    Record record{};
    // Each pair of digits is one byte; the 24 digits printed fill the 12 bytes of a record.
    for (size_t i = 0; i < record.size(); ++i) record[i] = static_cast<uint8_t>(std::stoul(std::string(line + 2 * i, 2), nullptr, 16));
    return record;
  }
  static bool Logged(const std::string &text) {
    return host::testing::CapturedSerialText().find(text) != std::string::npos;
  }

  SYSTEM_PASSWORD_PROTOCOL *protocol = nullptr;
};

TEST_F(PasswordHistoryTest, ARecordIsTheSaltedDigestThatHashlibComputes) {
  ASSERT_EQ(Write(0, u"Adm1n!pw"), 0);
  EXPECT_TRUE(Logged("Write NewPassword16 Status = Success\n"));
  std::vector<uint8_t> sr = Sr();
  ASSERT_EQ(sr.size(), PASSWORD_HISTORY_SIZE);
  // 7 is non-volatile, boot service and runtime access together.
  EXPECT_EQ(variables().Find(u"SR", gSysPdGuid)->attributes, 7u);
  EXPECT_EQ(sr[0], 1);
  EXPECT_EQ(sr[1], 0);
  EXPECT_EQ(SlotOf(sr, 2, 0), PythonRecord(SaltFromSysPd(), "Adm1n!pw"));

  // Without SysPd the build's default salt, eight ASCII digits.
  variables().Erase(SYS_PD_NAME, gSysPdGuid);
  ASSERT_EQ(Write(0, u"Sec0nd?pw"), 0);
  std::string salt = PASSWORD_HISTORY_DEFAULT_SALT;
  // The second record goes to slot 1, beside a first one made with the other salt; each record
  // keeps the salt that was in force when it was made.
  EXPECT_EQ(SlotOf(Sr(), 2, 1), PythonRecord(std::vector<uint8_t>(salt.begin(), salt.end()), "Sec0nd?pw"));
}

// Six writes into five slots push out Pass1, leaving Pass2 in slot 0 and Pass6 in slot 4.
TEST_F(PasswordHistoryTest, TheSixthPasswordDropsTheOldestAndAReusedOneIsRefused) {
  const std::u16string passwords[] = {u"Pass1!aA", u"Pass2!aA", u"Pass3!aA", u"Pass4!aA", u"Pass5!aA", u"Pass6!aA"};
  for (const std::u16string &password : passwords) ASSERT_EQ(Write(0, password), 0);
  std::vector<uint8_t> sr = Sr();
  EXPECT_EQ(sr[0], 5);
  std::vector<uint8_t> salt = SaltFromSysPd();
  EXPECT_EQ(SlotOf(sr, 2, 0), PythonRecord(salt, "Pass2!aA")) << "the first record is gone";
  EXPECT_EQ(SlotOf(sr, 2, 4), PythonRecord(salt, "Pass6!aA")) << "the newest takes the last slot";

  // The six accepted writes logged the service's status line too; without this the check that the
  // service was not asked would fail.
  host::testing::ClearCapturedSerialOutput();
  EXPECT_TRUE(CheckPasswordRecord(0, u"Pass4!aA"));
  EXPECT_EQ(Write(0, u"Pass4!aA"), 1) << "the third-to-last";
  EXPECT_TRUE(Logged("CheckPasswordRecord fail\n"));
  EXPECT_FALSE(Logged("Write NewPassword16")) << "the service is not asked";
  EXPECT_EQ(Sr(), sr);
  // The refused write left the service with the password set before it.
  EXPECT_TRUE(protocol->Verify(0, const_cast<CHAR16 *>(u"Pass6!aA")));
  EXPECT_FALSE(CheckPasswordRecord(0, u"Pass1!aA")) << "dropped from the history, so allowed again";
}

TEST_F(PasswordHistoryTest, EachTypeKeepsItsOwnRecords) {
  ASSERT_EQ(Write(0, u"Same1!pw"), 0);
  EXPECT_FALSE(CheckPasswordRecord(1, u"Same1!pw")) << "an administrator record does not refuse a user password";
  ASSERT_EQ(Write(1, u"Same1!pw"), 0);
  std::vector<uint8_t> sr = Sr();
  EXPECT_EQ(sr[0], 1);
  EXPECT_EQ(sr[1], 1);
  // Both types use the same salt, so the same password gives identical records in both blocks.
  EXPECT_EQ(SlotOf(sr, 62, 0), SlotOf(sr, 2, 0));
  EXPECT_TRUE(CheckPasswordRecord(7, u"Same1!pw")) << "any type but 0 is the user's";
}

TEST_F(PasswordHistoryTest, AnEmptyPasswordIsNeverInTheHistoryAndAddsNothing) {
  EXPECT_FALSE(CheckPasswordRecord(0, u""));
  EXPECT_FALSE(CheckPasswordRecord(0, NULL));
  EXPECT_EQ(Write(0, u""), 0) << "the service takes it (it clears the password)";
  // SR is not even created, because the write-back is skipped for an empty password.
  EXPECT_TRUE(Sr().empty());
}

TEST_F(PasswordHistoryTest, ACountAbove5IsAFullBlock) {
  std::vector<uint8_t> sr(PASSWORD_HISTORY_SIZE, 0);
  sr[0] = 9;
  // Marks the slots 1 to 5 in their first byte. After one append the marks 2 to 5 must stand in
  // slots 0 to 3, with the new record in slot 4.
  for (size_t slot = 0; slot < 5; ++slot) sr[2 + slot * 12] = static_cast<uint8_t>(slot + 1);
  variables().Put(u"SR", gSysPdGuid, 7, sr);
  ASSERT_EQ(Write(0, u"Adm1n!pw"), 0);
  std::vector<uint8_t> after = Sr();
  EXPECT_EQ(after[0], 5);
  for (size_t slot = 0; slot < 4; ++slot) EXPECT_EQ(after[2 + slot * 12], slot + 2) << "slot " << slot;
  EXPECT_EQ(SlotOf(after, 2, 4), PythonRecord(SaltFromSysPd(), "Adm1n!pw"));
}

TEST_F(PasswordHistoryTest, AnSrThatCannotBeWrittenIsLoggedAndThePasswordStaysSet) {
  // Only the write of SR fails; the read before it still works, so the password gets past the
  // history check and reaches the service.
  variables().FailNext(u"SR", gSysPdGuid, host::dxe::VariableStore::Access::kWrite, EFI_DEVICE_ERROR);
  EXPECT_EQ(Write(0, u"Adm1n!pw"), 0);
  EXPECT_TRUE(Logged("SR could not be written: Device Error"));
  EXPECT_TRUE(protocol->Verify(0, const_cast<CHAR16 *>(u"Adm1n!pw")));
}

TEST_F(PasswordHistoryTest, TheDigestRefusesWhatItCannotHash) {
  UINT8 digest[32];
  EXPECT_TRUE(SystemPasswordSha256("abc", 3, digest, sizeof(digest)));
  EXPECT_EQ(digest[0], 0xBA);
  EXPECT_EQ(digest[31], 0xAD) << "SHA-256 (\"abc\") is ba7816bf...f20015ad";
  host::testing::ClearCapturedSerialOutput();
  EXPECT_FALSE(SystemPasswordSha256(NULL, 3, digest, sizeof(digest)));
  EXPECT_FALSE(SystemPasswordSha256("abc", 0, digest, sizeof(digest)));
  // One byte less than a SHA-256 digest needs.
  EXPECT_FALSE(SystemPasswordSha256("abc", 3, digest, 31));
  // The calls returned FALSE after their assertions, so an assertion in this set-up logs its text
  // and lets execution go on.
  EXPECT_TRUE(Logged("DataLen != 0 && Digest != ")) << "the assertion";
}

class PasswordHistoryFailingWrite : public PasswordHistoryTest {
 protected:
  // The service fails its first write and accepts the next.
  PasswordHistoryFailingWrite() : PasswordHistoryTest(R"({"systemPassword": {"failWrites": 1}})") {}
};

// Had the failed attempt been recorded, the second write would be refused as a reused password.
// The count of 1 at the end shows that only the retry was added.
TEST_F(PasswordHistoryFailingWrite, AFailedWriteRecordsNothingAndTheRetryIsAccepted) {
  EXPECT_EQ(Write(0, u"Adm1n!pw"), 1);
  EXPECT_TRUE(Logged("Write NewPassword16 Status = Device Error\n"));
  EXPECT_TRUE(Sr().empty());
  EXPECT_EQ(Write(0, u"Adm1n!pw"), 0);
  EXPECT_EQ(Sr()[0], 1);
}

}  // namespace
