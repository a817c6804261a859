// The setup defaults mirror on a board: what it writes from the stored
// variables, when it writes, and how a missing variable or a failing flash
// ends it.

#include <gtest/gtest.h>

#include <FlashLayout.h>
#include <Guid/GlobalVariable.h>
#include <Library/PlatformSupport/OemSetupReader.h>

#include <cstring>
#include <string>
#include <vector>

#include "DefaultsMirrorDxe.h"
#include "Host/Board/SpiFlash/SpiFlashPart.h"
#include "Host/Board/SpiFlash/SpiFlashProvider.h"
#include "Host/Devices/Flash/FlashImage.h"
#include "Host/Devices/Flash/FlashPart.h"
#include "Host/Testing/BoardTest.h"
#include "Host/Testing/CapturedSerialPort.h"

namespace {

using host::board::SpiFlashCall;

// Non-volatile (1), boot service access (2) and runtime access (4).
constexpr uint32_t kNvBsRt = 7;

// Each byte is 29 more than the one before, modulo 256: seed 3 gives 3, 32, 61. As 29 is odd, a
// value comes back only after 256 bytes, so an image shifted by a few bytes does not compare
// equal.
std::vector<uint8_t> Pattern(size_t size, uint8_t seed) {
  std::vector<uint8_t> bytes(size);
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(i * 29 + seed);
  return bytes;
}

class DefaultsMirrorTest : public host::testing::BoardTest {
 protected:
  // The faults are a JSON list pasted into the flash device's settings. The default is an empty
  // list, a flash that does not fail.
  explicit DefaultsMirrorTest(const std::string& flash_faults = "[]")
      : BoardTest({{"bootConfigBlock", "cpld", "flash", "spiFlash"},
                   R"({"flash": {"faults": )" + flash_faults + "}}"}) {}

  // Stores all three variables, so each test starts from a run that would succeed and then changes
  // what it is about.
  void SetUp() override {
    BoardTest::SetUp();
    PutAll();
    host::testing::ClearCapturedSerialOutput();
  }

  void PutAll() {
    variables().Put(OEM_CONFIG_NAME, gOemConfigGuid, kNvBsRt, Pattern(OEM_CONFIG_SIZE, 3));
    variables().Put(OEM_CONFIG1_NAME, gOemConfig1Guid, kNvBsRt, Pattern(OEM_CONFIG1_SIZE, 5));
    variables().Put(SECURE_BOOT_SETTING_NAME, gEfiGlobalVariableGuid, kNvBsRt, {0});
  }
  EFI_STATUS Run() { return DummyDxeEntry(nullptr, core().system_table()); }

  std::vector<uint8_t> Flash(uint32_t offset, size_t length) {
    return part<host::FlashPart>().flash().Bytes(offset, length);
  }
  uint64_t Calls(SpiFlashCall call) { return part<host::board::SpiFlashPart>().provider()->Count(call); }
  // Counts every kind of access, so 0 means the driver never reached the flash.
  uint64_t FlashCalls() { return Calls(SpiFlashCall::kRead) + Calls(SpiFlashCall::kWrite) + Calls(SpiFlashCall::kErase); }
  static bool Logged(const std::string& text) {
    return host::testing::CapturedSerialOutput().find(text) != std::string::npos;
  }
};

// Starts with no mirror in flash, so the run has to write. It checks single bytes, then whole
// images, then the sequence of flash calls.
TEST_F(DefaultsMirrorTest, TheMirrorHoldsTheDefaultsOverTheStoredBytes) {
  ASSERT_EQ(Run(), EFI_SUCCESS);
  const std::vector<uint8_t> config = Flash(SETUP_DEFAULTS_MIRROR_OEM_CONFIG_OFFSET, OEM_CONFIG_SIZE);
  const std::vector<uint8_t> config1 = Flash(SETUP_DEFAULTS_MIRROR_OEM_CONFIG1_OFFSET, OEM_CONFIG1_SIZE);
  const std::vector<uint8_t> stored = Pattern(OEM_CONFIG_SIZE, 3), stored1 = Pattern(OEM_CONFIG1_SIZE, 5);

  // Bytes without a default as stored, default fields as the defaults say,
  // PciePortDresk all 1.
  EXPECT_EQ(config[OEM_CONFIG_OSWDT_ENABLE], stored[OEM_CONFIG_OSWDT_ENABLE]);
  EXPECT_EQ(config[OEM_CONFIG_OSWDT_TIMEOUT], 5);
  EXPECT_EQ(config[OEM_CONFIG_PCIE_LINK_DE_EMPHASIS_PORT_DRESK], 0);
  EXPECT_EQ(config[489], 1);
  // These 80 bytes are PciePortDresk. The stored pattern changes from byte to byte, so a run of
  // ones cannot come from the variable.
  for (size_t at = 289; at <= 368; ++at) EXPECT_EQ(config[at], 1) << "byte " << at;
  EXPECT_EQ(config[1022], stored[1022]);
  EXPECT_EQ(config1[0], 255);
  EXPECT_EQ(config1[1], stored1[1]);
  EXPECT_EQ(config1[OEM_CONFIG1_CERTIFICATE_WARNING_TIME], 90);
  EXPECT_EQ(Flash(SETUP_DEFAULTS_MIRROR_SECURE_BOOT_OFFSET, 1), std::vector<uint8_t>{0});

  // The images are the library's Apply forms over the stored records.
  std::vector<uint8_t> expected = stored, expected1 = stored1;
  // The expected images come from the same library calls the driver uses, so these comparisons
  // cover the bytes not named above and would show a byte shifted or lost on the way to flash.
  ApplyOemConfigDefault(reinterpret_cast<OEM_CONFIG_DATA*>(expected.data()));
  ApplyOemConfig1Default(reinterpret_cast<OEM_CONFIG_DATA_1*>(expected1.data()));
  EXPECT_EQ(config, expected);
  EXPECT_EQ(config1, expected1);

  EXPECT_EQ(Calls(SpiFlashCall::kErase), 0u) << "written without an erase";
  const auto& calls = part<host::board::SpiFlashPart>().provider()->Calls();
  // Three reads, then three writes, both in the order of the area table. Hence i < 3 picks the
  // kind of call and i % 3 the area: call 4 is the write of OemConfig1.
  ASSERT_EQ(calls.size(), 6u);
  const uint32_t offsets[] = {SETUP_DEFAULTS_MIRROR_OEM_CONFIG_OFFSET, SETUP_DEFAULTS_MIRROR_OEM_CONFIG1_OFFSET,
                              SETUP_DEFAULTS_MIRROR_SECURE_BOOT_OFFSET};
  const uint64_t lengths[] = {OEM_CONFIG_SIZE, OEM_CONFIG1_SIZE, 1};
  for (size_t i = 0; i < 6; ++i) {
    EXPECT_EQ(calls[i].call, i < 3 ? SpiFlashCall::kRead : SpiFlashCall::kWrite) << i;
    EXPECT_EQ(calls[i].offset, offsets[i % 3]) << i;
    EXPECT_EQ(calls[i].length, lengths[i % 3]) << i;
  }
}

// The call counts start again at each reboot, while the flash content and the variables stay. Each
// count below therefore belongs to the latest boot alone.
TEST_F(DefaultsMirrorTest, ItWritesOnlyWhenSomethingChanged) {
  ASSERT_EQ(Run(), EFI_SUCCESS);
  EXPECT_EQ(Calls(SpiFlashCall::kWrite), 3u);

  Reboot(host::board::ResetKind::kCold);
  ASSERT_EQ(Run(), EFI_SUCCESS);
  EXPECT_EQ(Calls(SpiFlashCall::kRead), 3u);
  EXPECT_EQ(Calls(SpiFlashCall::kWrite), 0u) << "nothing changed";

  // A stored byte that has a default does not change the mirror either.
  std::vector<uint8_t> config = Pattern(OEM_CONFIG_SIZE, 3);
  // Flipping one bit makes sure the stored byte really changes. The default then replaces it, so
  // the wanted image is the same as before.
  config[OEM_CONFIG_OSWDT_TIMEOUT] ^= 0x40;
  variables().Put(OEM_CONFIG_NAME, gOemConfigGuid, kNvBsRt, config);
  Reboot(host::board::ResetKind::kCold);
  ASSERT_EQ(Run(), EFI_SUCCESS);
  EXPECT_EQ(Calls(SpiFlashCall::kWrite), 0u);

  // SecureBoot is copied without a default, so a changed value does reach the mirror.
  variables().Put(SECURE_BOOT_SETTING_NAME, gEfiGlobalVariableGuid, kNvBsRt, {1});
  Reboot(host::board::ResetKind::kCold);
  ASSERT_EQ(Run(), EFI_SUCCESS);
  EXPECT_EQ(Calls(SpiFlashCall::kWrite), 3u) << "SecureBoot toggled: all three areas again";
  EXPECT_EQ(Flash(SETUP_DEFAULTS_MIRROR_SECURE_BOOT_OFFSET, 1), std::vector<uint8_t>{1});
}

// Each case spoils one variable and leaves the others good, so the status and message come from
// that variable's read.
TEST_F(DefaultsMirrorTest, AVariableThatCannotBeReadEndsItBeforeTheFlash) {
  struct Case {
    const char* what;
    const char16_t* name;
    EFI_GUID guid;
    std::vector<uint8_t> stored;  // empty: absent
    EFI_STATUS status;
    const char* logged;
  };
  const Case cases[] = {
      {"OemConfig missing", OEM_CONFIG_NAME, gOemConfigGuid, {}, EFI_NOT_FOUND, "GetVariable Status = Not Found\r\n"},
      {"OemConfig larger than its record", OEM_CONFIG_NAME, gOemConfigGuid, Pattern(OEM_CONFIG_SIZE + 1, 0),
       EFI_BUFFER_TOO_SMALL, "GetVariable Status = Buffer Too Small\r\n"},
      {"OemConfig1 missing", OEM_CONFIG1_NAME, gOemConfig1Guid, {}, EFI_NOT_FOUND, "GetVariable Status = Not Found\r\n"},
      {"SecureBoot missing", SECURE_BOOT_SETTING_NAME, gEfiGlobalVariableGuid, {}, EFI_NOT_FOUND,
       "[GetSetupVariable]["},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Brings back the variable that the previous case erased or replaced.
    PutAll();
    if (c.stored.empty()) {
      variables().Erase(c.name, c.guid);
    } else {
      variables().Put(c.name, c.guid, kNvBsRt, c.stored);
    }
    // The output is cleared for each case, since several cases expect the same message and an
    // earlier one would satisfy the check.
    host::testing::ClearCapturedSerialOutput();
    EXPECT_EQ(Run(), c.status);
    EXPECT_TRUE(Logged(c.logged)) << host::testing::CapturedSerialOutput();
    // There is no reboot between the cases, so the count covers all runs so far: none may have
    // touched the flash.
    EXPECT_EQ(FlashCalls(), 0u) << "no flash access";
  }
  // Looks at the output of the last case, the missing SecureBoot variable. Its message has the
  // function name and source line in front, so the two ends are checked separately.
  EXPECT_TRUE(Logged("]GetVariable Status = Not Found\r\n"));
  // The driver only reads the variables; the mirror is its sole output.
  EXPECT_TRUE(core().runtime().VariableWrites().empty());
}

// The faults count calls across reboots. Skipping one write makes the second write fail, that of
// OemConfig1; skipping seven reads makes the eighth fail with a timeout. Each happens once.
class FailingMirrorFlashTest : public DefaultsMirrorTest {
 protected:
  FailingMirrorFlashTest()
      : DefaultsMirrorTest(R"([{"call": "write", "skip": 1, "count": 1},
                               {"call": "read", "skip": 7, "count": 1, "status": "timeout"}])") {}
};

// Three boots in a row: the first fails halfway through writing, the second repairs the mirror,
// the third fails while reading. The order matters, as the fault positions depend on how many
// flash calls came before.
TEST_F(FailingMirrorFlashTest, AFailedWriteIsTheStatusAndTheNextBootRewritesTheMirror) {
  EXPECT_EQ(Run(), EFI_DEVICE_ERROR);
  EXPECT_TRUE(Logged("[DummyDxeEntry]["));
  EXPECT_TRUE(Logged("]Write variable failed! Status:Device Error\r\n"));
  // The failed call is counted too: OemConfig written, OemConfig1 refused.
  EXPECT_EQ(Calls(SpiFlashCall::kWrite), 2u) << "the SecureBoot byte is not written after the failure";

  Reboot(host::board::ResetKind::kCold);
  EXPECT_EQ(Run(), EFI_SUCCESS);
  // OemConfig is already right from the first boot, but the comparison covers the whole record, so
  // it is written again with the others.
  EXPECT_EQ(Calls(SpiFlashCall::kWrite), 3u) << "the partly written mirror differs: all three again";
  std::vector<uint8_t> expected1 = Pattern(OEM_CONFIG1_SIZE, 5);
  ApplyOemConfig1Default(reinterpret_cast<OEM_CONFIG_DATA_1*>(expected1.data()));
  EXPECT_EQ(Flash(SETUP_DEFAULTS_MIRROR_OEM_CONFIG1_OFFSET, OEM_CONFIG1_SIZE), expected1);

  // The eighth read of the run, the second of the next boot, fails.
  Reboot(host::board::ResetKind::kCold);
  host::testing::ClearCapturedSerialOutput();
  // The first two boots made three reads each, so the eighth read is the second one here, that of
  // OemConfig1.
  EXPECT_EQ(Run(), EFI_TIMEOUT);
  EXPECT_TRUE(Logged("[GetSetupVarFlashData]["));
  EXPECT_TRUE(Logged("]read Status:Time out\r\nGetSetupVarFlashData failed! Status:Time out\r\n"));
  EXPECT_EQ(Calls(SpiFlashCall::kRead), 2u);
  // An unreadable copy is not taken as a differing one: the run ends without writing.
  EXPECT_EQ(Calls(SpiFlashCall::kWrite), 0u);
}

// The flash device is on the board but the SPI flash provider is not, so the protocol lookup finds
// nothing.
class NoSpiFlashMirrorTest : public host::testing::BoardTest {
 protected:
  NoSpiFlashMirrorTest() : BoardTest({{"bootConfigBlock", "cpld", "flash"}}) {}
};

TEST_F(NoSpiFlashMirrorTest, WithoutTheSpiFlashProtocolTheLookupIsTheStatus) {
  // All three variables must be readable here. A missing one would also give EFI_NOT_FOUND, and
  // the run would end before the lookup.
  variables().Put(OEM_CONFIG_NAME, gOemConfigGuid, kNvBsRt, Pattern(OEM_CONFIG_SIZE, 3));
  variables().Put(OEM_CONFIG1_NAME, gOemConfig1Guid, kNvBsRt, Pattern(OEM_CONFIG1_SIZE, 5));
  variables().Put(SECURE_BOOT_SETTING_NAME, gEfiGlobalVariableGuid, kNvBsRt, {0});
  host::testing::ClearCapturedSerialOutput();
  EXPECT_EQ(DummyDxeEntry(nullptr, core().system_table()), EFI_NOT_FOUND);
  // The message tells this EFI_NOT_FOUND from that of a missing variable.
  EXPECT_NE(host::testing::CapturedSerialOutput().find("gZemaSpiFlashProtocolGuid Status=Not Found\r\n"),
            std::string::npos);
}

}  // namespace
