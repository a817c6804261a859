// A board for the I2C driver tests: the boot configuration block, the I2C
// controllers of sockets 0..2 with the NIC EEPROM (socket 0, port 4,
// address 0x52, two offset bytes) and the real-time clock (socket 0, port
// 5, address 0x68), and the captured debug output.

#pragma once

#include <Library/BoardAccessLib.h>

#include <gtest/gtest.h>

#include <string>

#include "Host/Devices/I2c/I2cControllers.h"
#include "Host/Devices/I2c/I2cTarget.h"
#include "Host/Testing/CapturedSerialPort.h"
#include "Host/Testing/MachineTest.h"

namespace i2c_test {

class I2cDriverTest : public host::testing::MachineTest {
 protected:
  static constexpr UINT8 kEepromAddress = 0x52;
  static constexpr UINT8 kRtcAddress = 0x68;

  I2cDriverTest() {
    SetBoard(2, 0x03);
    controllers.Attach(0, 4, kEepromAddress, eeprom);
    controllers.Attach(0, 5, kRtcAddress, rtc);
    host::testing::ClearCapturedSerialOutput();
  }

  // The socket count word, node map and count letter the earlier stages
  // left.
  void SetBoard(UINT32 count_word, UINT8 node_map, UINT8 letter = 0) {
    Put(BootConfigSocketCount.Offset, &count_word, sizeof(count_word));
    Put(BootConfigSocketNodeMap.Offset, &node_map, sizeof(node_map));
    Put(BootConfigSocketCountLetter.Offset, &letter, sizeof(letter));
  }

  static std::string Log() { return host::testing::CapturedSerialOutput(); }

  host::I2cController& Controller(unsigned socket, unsigned port) {
    return controllers.At(socket, port);
  }

  host::RamRegion& block = machine.bus().AddRam(BOOT_CONFIG_BLOCK_BASE, BOOT_CONFIG_BLOCK_SIZE,
                                                "boot configuration block");
  host::I2cControllers controllers{machine, 0b0111};
  host::I2cEeprom eeprom{"NIC EEPROM", 8192, 2};
  host::I2cRtc rtc{"RTC"};

 private:
  void Put(UINT32 offset, const void* bytes, size_t length) {
    block.Write(BOOT_CONFIG_BLOCK_BASE + offset, bytes, length);
  }
};

}  // namespace i2c_test
