// Whether an image may be written: the region table search and the BIOS ID
// check over the builder's variants, with the running firmware's copy in
// the flash area as each case sets it. Every image lies in a buffer of
// exactly its size, so a read past it is caught by the sanitizers.

#include <gtest/gtest.h>

#include <cstring>

#include <Library/UefiBootServicesTableLib.h>

#include "BiosImageCheck.h"
#include "Host/Testing/CapturedSerialPort.h"
#include "RomRefreshFixture.h"

namespace rom_refresh_test {
namespace {

using ImageCheckTest = RomRefreshTest;

TEST_F(ImageCheckTest, TheTableAndTheIdOfEveryVariantAgainstTheRunningFirmware) {
  struct Case {
    const char* image;
    const char* running;
    EFI_STATUS status;  // of BiosCheck
  };
  const Case cases[] = {
      {"current", "current", EFI_SUCCESS},
      {"update", "current", EFI_SUCCESS},
      // The table: only on the 16-byte grid, and only when it is whole.
      {"table-off-grid", "current", EFI_NOT_FOUND},
      {"short-header", "current", EFI_INVALID_PARAMETER},
      {"huge-count", "current", EFI_INVALID_PARAMETER},
      {"base-past-image", "current", EFI_INVALID_PARAMETER},
      {"size-past-image", "current", EFI_INVALID_PARAMETER},
      {"size-wraps", "current", EFI_INVALID_PARAMETER},
      // The ID: the running line up to its line feed, found in the first
      // 0x400 bytes of the BIOS region.
      {"no-bios-region", "current", EFI_INVALID_PARAMETER},
      {"no-id", "current", EFI_INVALID_PARAMETER},
      {"other-id", "current", EFI_INVALID_PARAMETER},
      {"id-longer", "current", EFI_INVALID_PARAMETER},
      {"id-shorter", "current", EFI_INVALID_PARAMETER},
      {"id-text-after-line", "current", EFI_SUCCESS},
      {"id-unterminated", "current", EFI_INVALID_PARAMETER},
      {"id-at-3f0", "current", EFI_SUCCESS},
      {"id-at-400", "current", EFI_INVALID_PARAMETER},
      // Running firmware without an ID takes any image with a BIOS region.
      {"other-id", "no-id", EFI_SUCCESS},
      {"no-id", "no-id", EFI_SUCCESS},
      {"no-bios-region", "no-id", EFI_INVALID_PARAMETER},
      {"current", "id-at-400", EFI_SUCCESS},
      // Another running ID, found where the new one may be too.
      {"current", "other-id", EFI_INVALID_PARAMETER},
      {"other-id", "other-id", EFI_SUCCESS},
      {"current", "id-at-3f0", EFI_SUCCESS},
      // A running ID that never ends is not taken as a match.
      {"id-unterminated", "id-unterminated", EFI_INVALID_PARAMETER},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.image << " over running " << c.running);
    SetRunningImage(TestImage(c.running));
    std::vector<uint8_t> image = TestImage(c.image);
    EXPECT_EQ(service()->BiosCheck(service(), image.data(), image.size()), c.status);
  }
  EXPECT_EQ(Calls(host::board::SpiFlashCall::kWrite) + Calls(host::board::SpiFlashCall::kErase), 0u);
}

TEST_F(ImageCheckTest, TheTableFoundIsACopyOfTheImagesBytes) {
  std::vector<uint8_t> image = TestImage("current");
  BIOS_REGION_TABLE* table = nullptr;
  ASSERT_EQ(FindRegionTable(image.data(), image.size(), &table), EFI_SUCCESS);
  const uint32_t count = table->Count;
  const uint64_t read_size = table->ReadSize;
  EXPECT_EQ(count, 6u);
  EXPECT_EQ(read_size, kImageSize);
  EXPECT_EQ(std::memcmp(table, image.data() + 0x400, 0x38 + 6 * 88), 0);
  const uint64_t base = RegionTableEntry(table, 2)->Base, size = RegionTableEntry(table, 2)->Size;
  EXPECT_EQ(base, kOptions.base);
  EXPECT_EQ(size, kOptions.size);
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(RegionTableEntry(table, 2)->Name)), u"Options");
  gBS->FreePool(table);

  // What the scan may look at: nothing of an image too short for a table.
  EXPECT_EQ(FindRegionTable(image.data(), 3, &table), EFI_NOT_FOUND);
  std::vector<uint8_t> head(image.begin(), image.begin() + 0x400 + 0x20);
  EXPECT_EQ(FindRegionTable(head.data(), head.size(), &table), EFI_INVALID_PARAMETER);
  EXPECT_EQ(FindRegionTable(nullptr, kImageSize, &table), EFI_INVALID_PARAMETER);
  EXPECT_EQ(table, nullptr);
}

TEST_F(ImageCheckTest, TheLogNamesTheTypesWalkedAndBothIds) {
  std::vector<uint8_t> image = TestImage("id-text-after-line");
  ASSERT_EQ(service()->BiosCheck(service(), image.data(), image.size()), EFI_SUCCESS);
  EXPECT_TRUE(Logged("BiosCheck()\r\n"));
  EXPECT_TRUE(Logged("Type:1\r\nType:3\r\nCheckBiosId()\r\n"));
  EXPECT_TRUE(Logged("Addr:5F090000, OldBiosId:VKT05.1.02.20261201\r\n"));
  EXPECT_TRUE(Logged(", NewBiosId:VKT05.1.02.20261201\r\n")) << "the line without what follows it";
}

TEST_F(ImageCheckTest, EachCheckKeepsItsTableAndFreesTheOneItReplaces) {
  std::vector<uint8_t> image = TestImage("current");
  ASSERT_EQ(service()->BiosCheck(service(), image.data(), image.size()), EFI_SUCCESS);
  size_t held = machine().memory().Live().size();
  std::vector<uint8_t> other = TestImage("other-id");
  EXPECT_EQ(service()->BiosCheck(service(), other.data(), other.size()), EFI_INVALID_PARAMETER);
  EXPECT_EQ(machine().memory().Live().size(), held) << "one table kept, the earlier one freed";
  std::vector<uint8_t> broken = TestImage("huge-count");
  EXPECT_EQ(service()->BiosCheck(service(), broken.data(), broken.size()), EFI_INVALID_PARAMETER);
  EXPECT_EQ(machine().memory().Live().size(), held) << "a refused table is not kept";
}

}  // namespace
}  // namespace rom_refresh_test
