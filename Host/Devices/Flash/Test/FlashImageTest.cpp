// The flash window: firmware reads what the host programmed, at every
// width; writes and reads past the end are faults that change nothing.

#include <Library/IoLib.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include <unistd.h>

#include "Host/Devices/Flash/FlashImage.h"
#include "Host/Machine/MemoryMap.h"
#include "Host/Testing/MachineTest.h"

namespace {

// Each test gets its own 64 KiB part, erased at the start and small enough to test its end easily.
class FlashImageTest : public host::testing::MachineTest {
 protected:
  static constexpr UINTN kBase = host::memory_map::kSpiFlash.base;
  host::FlashImage& flash = host::AddSpiFlash(machine, 0x10000);
};

TEST_F(FlashImageTest, FirmwareReadsTheProgrammedBytesAtEveryWidth) {
  const std::vector<uint8_t> bytes = {0x30, 0x82, 0x03, 0xF9, 0x11, 0x22, 0x33, 0x44};
  flash.Program(0x5D00, bytes);
  const UINTN at = kBase + 0x5D00;
  EXPECT_EQ(MmioRead8(at), 0x30);
  // An odd address works as well: bytes 0x82 and 0x03 at offsets 1 and 2 give 0x0382.
  EXPECT_EQ(MmioRead16(at + 1), 0x0382);
  EXPECT_EQ(MmioRead32(at), 0xF9038230u);
  EXPECT_EQ(MmioRead64(at), 0x44332211F9038230ull);
  // Erased elsewhere.
  EXPECT_EQ(MmioRead8(kBase), 0xFF);
  // These four bytes end exactly at the last byte of the image, the furthest a 32-bit read may
  // reach.
  EXPECT_EQ(MmioRead32(kBase + flash.size() - 4), 0xFFFFFFFFu);
}

TEST_F(FlashImageTest, WritesAndOverrunsAreFaultsThatChangeNothing) {
  // Zero differs from the erased 0xFF, so a write that got through would show.
  MmioWrite8(kBase + 0x10, 0x00);
  EXPECT_EQ(machine.faults().Take(host::FaultKind::kDevice), 1u);
  EXPECT_EQ(flash.Bytes(0x10, 1)[0], 0xFF);

  EXPECT_EQ(MmioRead64(kBase + flash.size() - 4), ~0ull);
  // Half of the read lies past the end. It may be reported by the device or as a crossing access,
  // so the test accepts either kind.
  EXPECT_GE(machine.faults().Take(host::FaultKind::kDevice) + machine.faults().Take(host::FaultKind::kCrossingAccess), 1u);

  EXPECT_THROW(flash.Program(flash.size() - 1, std::vector<uint8_t>(2)), std::out_of_range);
}

TEST_F(FlashImageTest, TheImageSurvivesASaveAndLoad) {
  flash.Program(0x100, std::vector<uint8_t>{1, 2, 3});
  // The process id keeps test processes running in parallel off each other's file.
  std::filesystem::path file =
      std::filesystem::temp_directory_path() / ("flash-" + std::to_string(getpid()) + ".bin");
  flash.Save(file);
  // Erasing first proves that the bytes checked below came from the file.
  flash.Erase(0, flash.size());
  flash.Load(file);
  EXPECT_EQ(flash.Bytes(0x100, 3), (std::vector<uint8_t>{1, 2, 3}));
  // Ten bytes cannot match the 65536-byte part, so Load must refuse them.
  std::filesystem::resize_file(file, 10);
  EXPECT_THROW(flash.Load(file), std::runtime_error);
  std::filesystem::remove(file);
}

}  // namespace
