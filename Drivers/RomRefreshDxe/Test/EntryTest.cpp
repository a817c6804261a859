// The entry and the raw members: what is installed, where the calls go,
// and a board without the platform's SPI flash protocol.

#include <gtest/gtest.h>

#include <Library/UefiBootServicesTableLib.h>
#include <PlatformBuildSettings.h>

#include <cstring>

#include "Host/Testing/CapturedSerialPort.h"
#include "RomRefreshDxe.h"
#include "RomRefreshFixture.h"

namespace rom_refresh_test {
namespace {

using host::board::SpiFlashCall;
using EntryTest = RomRefreshTest;

// The table is compared as raw bytes because the compiler cannot catch every swap: Write and
// EraseWrite have the same signature, and so do Update and BiosCheck.
TEST_F(EntryTest, TheServiceHasItsSevenMembersInSlotOrderOnOneHandle) {
  const FLASH_UPDATE_PROTOCOL expected = {FlashUpdateErase, FlashUpdateWrite, FlashUpdateRead, FlashUpdateEraseWrite,
                                          FlashUpdateBios, FlashUpdateVerify, BiosCheck};
  EXPECT_EQ(std::memcmp(service(), &expected, sizeof(expected)), 0);
  static_assert(sizeof(FLASH_UPDATE_PROTOCOL) == 7 * sizeof(void*));
  size_t installs = 0;
  for (const auto& installed : core().boot().Installed()) {
    if (installed.interface == service()) ++installs;
  }
  EXPECT_EQ(installs, 1u);
  // Checks both directions: the warning must appear when the build uses the test key and must be
  // absent otherwise. SetUp clears the captured output before it runs the entry, so the line can
  // only come from this start.
  EXPECT_EQ(Logged("BIOS update signatures are checked against the test-only key\r\n"),
            PLATFORM_TRUSTED_UPDATE_KEY_IS_TEST_KEY == 1);
}

TEST_F(EntryTest, EraseWriteAndReadGoToTheSpiFlashUnchanged) {
  uint8_t bytes[] = {0xA1, 0xB2, 0xC3};
  EXPECT_EQ(service()->Erase(service(), 0x100, 0x10), EFI_SUCCESS);
  EXPECT_EQ(Flash(0x100, 0x10), std::vector<uint8_t>(0x10, 0xFF));
  EXPECT_EQ(service()->Write(service(), 0x104, bytes, sizeof(bytes)), EFI_SUCCESS);
  uint8_t read[5] = {};
  // The read starts one byte before the write at 0x104 and ends one byte after it, so the 0xFF at
  // each end shows that exactly three bytes were programmed, at the offset given.
  EXPECT_EQ(service()->Read(service(), 0x103, read, sizeof(read)), EFI_SUCCESS);
  EXPECT_EQ(std::vector<uint8_t>(read, read + 5), (std::vector<uint8_t>{0xFF, 0xA1, 0xB2, 0xC3, 0xFF}));
  EXPECT_EQ(service()->EraseWrite(service(), 0x200, bytes, sizeof(bytes)), EFI_SUCCESS);
  EXPECT_EQ(Flash(0x200, 3), std::vector<uint8_t>(bytes, bytes + 3));
  // One erase comes from Erase and one from EraseWrite; the two writes come from Write and
  // EraseWrite in the same way.
  EXPECT_EQ(Calls(SpiFlashCall::kErase), 2u);
  EXPECT_EQ(Calls(SpiFlashCall::kWrite), 2u);
  // The SPI flash protocol's own refusal comes back as it is.
  EXPECT_EQ(service()->Read(service(), kImageSize, read, 1), EFI_INVALID_PARAMETER);
  // That read began at 0x100000, just past the last byte of the 1 MiB flash, and the machine
  // records it as one device fault.
  EXPECT_EQ(machine().faults().Take(host::FaultKind::kDevice), 1u);

  // An instance that is not this driver's is refused.
  ROM_REFRESH_PRIVATE_DATA foreign = {};
  // The zeroed record lacks ROM_REFRESH_PRIVATE_SIGNATURE and has empty slots, so the call below
  // goes through the real service's slot and passes the foreign instance as This.
  EXPECT_EQ(foreign.FlashUpdate.Erase, nullptr);
  EXPECT_EQ(service()->Read(&foreign.FlashUpdate, 0, read, 1), EFI_INVALID_PARAMETER);
  EXPECT_EQ(service()->Update(nullptr, read, 1), EFI_INVALID_PARAMETER);
}

class EraseFailsTest : public RomRefreshTest {
 protected:
  // The erase entry gives no count, yet it fails a single erase: the test's second EraseWrite gets
  // past its erase and meets the write entry, which fails the first write made.
  EraseFailsTest() : RomRefreshTest(R"([{"call": "erase", "status": "writeProtected"},
                                        {"call": "write", "skip": 0, "count": 1, "status": "timeout"}])") {}
};

TEST_F(EraseFailsTest, EraseWriteReturnsAFailedEraseAndWritesNothingAfterIt) {
  uint8_t bytes[] = {1, 2};
  EXPECT_EQ(service()->EraseWrite(service(), 0x300, bytes, sizeof(bytes)), EFI_WRITE_PROTECTED);
  EXPECT_EQ(Calls(SpiFlashCall::kWrite), 0u);
  // The flash still holds the image it was filled with, so the failed erase changed nothing at
  // 0x300 and 0x301.
  const std::vector<uint8_t> current = TestImage("current");
  EXPECT_EQ(Flash(0x300, 2), std::vector<uint8_t>(current.begin() + 0x300, current.begin() + 0x302));
  // With the erase done, the write's status is the result.
  EXPECT_EQ(service()->EraseWrite(service(), 0x300, bytes, sizeof(bytes)), EFI_TIMEOUT);
}

class NoSpiFlashTest : public host::testing::BoardTest {
 protected:
  // The board has the flash part but not "spiFlash", so LocateProtocol finds nothing. The class
  // derives from BoardTest directly because RomRefreshTest's SetUp requires the entry to succeed.
  NoSpiFlashTest() : BoardTest({{"flash"}}) {}
};

TEST_F(NoSpiFlashTest, WithoutTheSpiFlashProtocolTheServiceIsNotInstalled) {
  host::testing::ClearCapturedSerialOutput();
  EXPECT_EQ(RomRefreshDxeEntryPoint(nullptr, core().system_table()), EFI_NOT_FOUND);
  const std::string log = host::testing::CapturedSerialOutput();
  // The assert is logged and execution goes on in this build, which is how the entry gets as far
  // as returning EFI_NOT_FOUND.
  EXPECT_NE(log.find("ASSERT_EFI_ERROR (Status = Not Found)"), std::string::npos) << log;
  EXPECT_NE(log.find("ASSERT [RomRefreshUpdateTest] Drivers/RomRefreshDxe/RomRefreshDxe.cpp("), std::string::npos)
      << log;
  void* found = nullptr;
  EXPECT_EQ(gBS->LocateProtocol(&gFlashUpdateProtocolGuid, nullptr, &found), EFI_NOT_FOUND);
}

}  // namespace
}  // namespace rom_refresh_test
