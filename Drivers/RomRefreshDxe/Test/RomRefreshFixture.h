// The flash-update service's world: a board with a 1 MiB SPI flash holding
// the BIOS image builder's "current" image (tools/BuildBiosImage.py, its
// compact layout), the flash area filled from it, the platform's SPI flash
// protocol over it (with the failures a test's board sets), and a DXE core
// whose console the banner goes to. SetUp runs the driver's entry, which
// installs the service.

#pragma once

#include <Uefi.h>

#include <Protocol/FlashUpdate.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "Host/Board/SpiFlash/SpiFlashFaults.h"
#include "Host/Testing/BoardTest.h"

namespace rom_refresh_test {

// A builder image by variant name ("current", "update", "no-id", ...).
std::vector<uint8_t> TestImage(const std::string& variant);
inline constexpr size_t kImageSize = 1 << 20;

// The compact layout's regions.
struct Region {
  uint32_t base;
  uint32_t size;
};
inline constexpr Region kBootFirmware{0x000000, 0x090000};
inline constexpr Region kBios{0x090000, 0x040000};
inline constexpr Region kOptions{0x0D0000, 0x018000};
inline constexpr Region kSetupDefaults{0x0E8000, 0x008000};
inline constexpr Region kDefaultKeys{0x0F0000, 0x008000};
inline constexpr uint32_t kSpare = 0x0F8000;  // an entry of size 0

class RomRefreshTest : public host::testing::BoardTest {
 protected:
  // flash_faults: the board's "flash.faults" list.
  explicit RomRefreshTest(const std::string& flash_faults = "[]");
  void SetUp() override;

  FLASH_UPDATE_PROTOCOL* service() { return service_; }
  std::vector<uint8_t> Flash(uint32_t offset, size_t length);
  uint64_t Calls(host::board::SpiFlashCall call);
  // Replaces the running firmware's copy in the flash area (the running
  // BIOS ID is read there), as another boot's earlier stages would leave it.
  void SetRunningImage(const std::vector<uint8_t>& image);
  static bool Logged(const std::string& text);
  std::string Console();

 private:
  FLASH_UPDATE_PROTOCOL* service_ = nullptr;
};

}  // namespace rom_refresh_test
