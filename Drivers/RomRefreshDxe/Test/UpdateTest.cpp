// Update over the builder's "current" image in flash: which blocks it
// erases and writes, what it leaves alone, how it stops, and the result
// compared by an independent script.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "RomRefreshFixture.h"

namespace rom_refresh_test {
namespace {

using host::board::SpiFlashCall;

std::vector<uint8_t> Slice(const std::vector<uint8_t>& bytes, uint32_t offset, size_t length) {
  return {bytes.begin() + offset, bytes.begin() + offset + static_cast<long>(length)};
}

void Save(const std::filesystem::path& file, const std::vector<uint8_t>& bytes) {
  std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<std::streamsize>(bytes.size()));
}

// check_update.py over the three images: its exit status and what it printed.
std::pair<int, std::string> CheckByScript(const std::vector<uint8_t>& before, const std::vector<uint8_t>& image,
                                          const std::vector<uint8_t>& after) {
  std::filesystem::path dir = std::filesystem::path(testing::TempDir()) /
                              ("rom-refresh-update-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  Save(dir / "before.bin", before);
  Save(dir / "image.bin", image);
  Save(dir / "after.bin", after);
  std::string command = std::string(PYTHON_COMMAND) + " " + CHECK_UPDATE_SCRIPT + " " + (dir / "before.bin").string() +
                        " " + (dir / "image.bin").string() + " " + (dir / "after.bin").string() + " 2>&1";
  std::string output;
  int status = -1;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[256];
    while (fgets(buffer, sizeof(buffer), pipe) != nullptr) output += buffer;
    status = pclose(pipe);
  }
  std::filesystem::remove_all(dir);
  return {status, output};
}

using UpdateTest = RomRefreshTest;

TEST_F(UpdateTest, OnlyDifferingBlocksOfRewrittenRegionsAreErasedAndWritten) {
  const std::vector<uint8_t> before = TestImage("current");
  std::vector<uint8_t> image = TestImage("update");
  ASSERT_EQ(service()->Update(service(), image.data(), image.size()), EFI_SUCCESS);

  // Boot firmware blocks 2 and 5, BIOS block 1 and the second, partial
  // block of Options differ; the regions of types 5 and 0x81 and the entry
  // of size 0 differ too, but are never written.
  EXPECT_EQ(Calls(SpiFlashCall::kRead), 1u) << "the flash is read once";
  EXPECT_EQ(Calls(SpiFlashCall::kErase), 4u);
  EXPECT_EQ(Calls(SpiFlashCall::kWrite), 4u);
  const std::vector<uint8_t> after = Flash(0, kImageSize);
  EXPECT_EQ(Slice(after, 0x20000, 0x10000), Slice(image, 0x20000, 0x10000));
  EXPECT_EQ(Slice(after, kOptions.base, kOptions.size), Slice(image, kOptions.base, kOptions.size));
  for (Region kept : {kSetupDefaults, kDefaultKeys, Region{kSpare, 0x8000}}) {
    EXPECT_NE(Slice(image, kept.base, kept.size), Slice(before, kept.base, kept.size)) << "the image differs there";
    EXPECT_EQ(Slice(after, kept.base, kept.size), Slice(before, kept.base, kept.size)) << std::hex << kept.base;
  }

  auto [status, report] = CheckByScript(before, image, after);
  EXPECT_EQ(status, 0) << report;
  EXPECT_NE(report.find("changed blocks: 0x20000 0x50000 0xa0000 0xe0000\n"), std::string::npos) << report;
}

TEST_F(UpdateTest, ARegionThatEndsInsideABlockShowsTwoStepsAndKeepsWhatFollowsIt) {
  std::vector<uint8_t> image = TestImage("update");
  ASSERT_EQ(service()->Update(service(), image.data(), image.size()), EFI_SUCCESS);
  std::string console = Console();
  EXPECT_NE(console.find("\rOptions     (0%)\rOptions     (66%)\rOptions     (100%)\r\n"), std::string::npos);
  EXPECT_NE(console.find("\rBIOS     (0%)\rBIOS     (25%)\rBIOS     (50%)\rBIOS     (75%)\rBIOS     (100%)\r\n"),
            std::string::npos);
  for (const char* skipped : {"Setup defaults", "Default keys", "Spare"}) {
    EXPECT_EQ(console.find(skipped), std::string::npos) << skipped << " is not walked";
  }
  // The block at 0xE0000 holds the last 0x8000 bytes of Options and the
  // first of Setup defaults, which the image changes: the write took those
  // from the flash.
  EXPECT_EQ(Flash(kSetupDefaults.base, kSetupDefaults.size),
            Slice(TestImage("current"), kSetupDefaults.base, kSetupDefaults.size));
  EXPECT_TRUE(Logged("BiosBaseAddr:90000,NewBiosDataSize:100000\r\n"));
  EXPECT_TRUE(Logged("Type:2, Base:D0000,Size:18000\r\n"));
  EXPECT_FALSE(Logged("Type:5, Base:")) << "a kept region is not walked";
}

TEST_F(UpdateTest, TheImagesOwnTableIsWalkedNotTheOneBiosCheckKept) {
  // An image without a BIOS region leaves a kept table that lacks it.
  std::vector<uint8_t> other = TestImage("no-bios-region");
  EXPECT_EQ(service()->BiosCheck(service(), other.data(), other.size()), EFI_INVALID_PARAMETER);
  std::vector<uint8_t> image = TestImage("update");
  ASSERT_EQ(service()->Update(service(), image.data(), image.size()), EFI_SUCCESS);
  EXPECT_EQ(Flash(kBios.base + 0x10000, 0x10000), Slice(image, kBios.base + 0x10000, 0x10000));
}

TEST_F(UpdateTest, AnImageThatCannotBeWrittenIsRefusedBeforeTheFlashIsTouched) {
  std::vector<uint8_t> short_read = TestImage("update");
  const uint64_t half = kImageSize / 2;
  std::memcpy(short_read.data() + 0x400 + 0x1C, &half, sizeof(half));  // ReadSize below ImageSize
  struct Case {
    const char* what;
    std::vector<uint8_t> image;
    EFI_STATUS status;
    const char* printed;
  };
  const Case cases[] = {
      {"no table", TestImage("table-off-grid"), EFI_NOT_FOUND, "  Cannot get BIOS infor from BIOS image!\r\n"},
      {"a malformed table", TestImage("size-wraps"), EFI_INVALID_PARAMETER,
       "  Cannot get BIOS infor from BIOS image!\r\n"},
      {"another BIOS line", TestImage("other-id"), EFI_INVALID_PARAMETER, "  Bios image is invalid!\r\n"},
      {"no ID", TestImage("no-id"), EFI_INVALID_PARAMETER, "  Bios image is invalid!\r\n"},
      {"a read size below the image", short_read, EFI_INVALID_PARAMETER, "  Bios image is invalid!\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    core().console().output()->ClearScreen(core().console().output());
    std::vector<uint8_t> image = c.image;
    size_t printed_before = Console().size();
    EXPECT_EQ(service()->Update(service(), image.data(), image.size()), c.status);
    EXPECT_NE(Console().find(c.printed, printed_before), std::string::npos);
  }
  EXPECT_EQ(Calls(SpiFlashCall::kRead) + Calls(SpiFlashCall::kErase) + Calls(SpiFlashCall::kWrite), 0u);
  EXPECT_EQ(Flash(0, kImageSize), TestImage("current"));
}

class FailingFlashTest : public RomRefreshTest {
 protected:
  FailingFlashTest()
      : RomRefreshTest(R"([{"call": "write", "skip": 1, "count": 1},
                          {"call": "read", "skip": 1, "count": 1, "status": "timeout"},
                          {"call": "erase", "skip": 3, "count": 1, "status": "writeProtected"}])") {}
};

TEST_F(FailingFlashTest, TheFirstFailedBlockStopsTheUpdateWithItsStatus) {
  std::vector<uint8_t> image = TestImage("update");
  EXPECT_EQ(service()->Update(service(), image.data(), image.size()), EFI_DEVICE_ERROR);
  EXPECT_EQ(Calls(SpiFlashCall::kErase), 2u);
  EXPECT_EQ(Calls(SpiFlashCall::kWrite), 2u) << "the second write failed, no third was made";
  EXPECT_NE(Console().find("\r\n  Writing the block at 0x50000 failed: Device Error\r\n"), std::string::npos);
  EXPECT_EQ(Flash(0x20000, 0x10000), Slice(image, 0x20000, 0x10000));
  EXPECT_EQ(Flash(0x50000, 0x10000), std::vector<uint8_t>(0x10000, 0xFF)) << "erased, then not written";
  EXPECT_EQ(Flash(kBios.base, kBios.size), Slice(TestImage("current"), kBios.base, kBios.size));

  // The next update reads the flash again: the read fails and nothing is
  // erased or written.
  EXPECT_EQ(service()->Update(service(), image.data(), image.size()), EFI_TIMEOUT);
  EXPECT_EQ(Calls(SpiFlashCall::kErase), 2u);
  EXPECT_NE(Console().find("  Reading BIOS failed: Time out\r\n"), std::string::npos);

  // The one after that meets the fourth erase failing: EraseWrite returns
  // it and writes nothing.
  EXPECT_EQ(service()->Update(service(), image.data(), image.size()), EFI_WRITE_PROTECTED);
  EXPECT_EQ(Calls(SpiFlashCall::kErase), 4u);
  EXPECT_EQ(Calls(SpiFlashCall::kWrite), 3u) << "the block at 0x50000 was written, the next not";
}

}  // namespace
}  // namespace rom_refresh_test
