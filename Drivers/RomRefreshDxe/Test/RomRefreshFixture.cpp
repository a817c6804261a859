/*
 * Builds the board for the driver's tests, starts the driver on it and gives the tests ways to
 * look at the outcome. The constructor describes the flash and its contents, SetUp runs the entry
 * and then locates the service as any client would, and the helpers read the flash, the call
 * counts, the log and the console. They depend on the board, so they are usable only after SetUp.
 */
#include "RomRefreshFixture.h"

#include <Library/UefiBootServicesTableLib.h>

#include <cstring>
#include <fstream>
#include <iterator>

#include "Host/Board/SpiFlash/SpiFlashPart.h"
#include "Host/Board/SpiFlash/SpiFlashProvider.h"
#include "Host/Devices/Flash/FlashImage.h"
#include "Host/Devices/Flash/FlashPart.h"
#include "Host/Machine/MemoryMap.h"
#include "Host/Testing/CapturedSerialPort.h"
#include "RomRefreshDxe.h"

namespace rom_refresh_test {

std::vector<uint8_t> TestImage(const std::string& variant) {
  std::ifstream in(std::string(BIOS_TEST_IMAGES) + "/" + variant + ".bin", std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // ADD_FAILURE marks the test failed but does not stop it, so a missing file still returns an
  // empty vector.
  if (bytes.size() != kImageSize) ADD_FAILURE() << "no builder image " << variant;
  return bytes;
}

// flash_faults is pasted into the JSON as it stands, so it must be a complete JSON array. The
// size, 1048576, equals kImageSize, so the image fills the whole flash.
RomRefreshTest::RomRefreshTest(const std::string& flash_faults)
    : BoardTest({{"flash", "spiFlash"},
                 R"({"flash": {"size": 1048576, "faults": )" + flash_faults +
                     R"(, "contents": [{"offset": 0, "path": ")" + BIOS_TEST_IMAGES + R"(/current.bin"}]}})"}) {}

void RomRefreshTest::SetUp() {
  BoardTest::SetUp();
  host::testing::ClearCapturedSerialOutput();
  ASSERT_EQ(RomRefreshDxeEntryPoint(nullptr, core().system_table()), EFI_SUCCESS);
  ASSERT_EQ(gBS->LocateProtocol(&gFlashUpdateProtocolGuid, nullptr, reinterpret_cast<void**>(&service_)),
            EFI_SUCCESS);
}

std::vector<uint8_t> RomRefreshTest::Flash(uint32_t offset, size_t length) {
  return part<host::FlashPart>().flash().Bytes(offset, length);
}

uint64_t RomRefreshTest::Calls(host::board::SpiFlashCall call) {
  return part<host::board::SpiFlashPart>().provider()->Count(call);
}

// Only the copy in RAM changes; the flash contents that Flash() returns stay as they were.
void RomRefreshTest::SetRunningImage(const std::vector<uint8_t>& image) {
  uint8_t* area = machine().bus().RamPointer(host::memory_map::kFlashArea.base, image.size());
  ASSERT_NE(area, nullptr);
  std::memcpy(area, image.data(), image.size());
}

bool RomRefreshTest::Logged(const std::string& text) {
  return host::testing::CapturedSerialOutput().find(text) != std::string::npos;
}

std::string RomRefreshTest::Console() { return core().console().TranscriptText(); }

}  // namespace rom_refresh_test
