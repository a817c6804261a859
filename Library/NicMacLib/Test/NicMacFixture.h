// A three-socket board for the NIC MAC library: socket 0's and socket 2's
// NIC EEPROMs (controller 4, 0x52, blank, a 5 ms write cycle), the clock on
// socket 0's controller 5 (0x68) at 2012-05-31 23:59:30 in BCD, the CPLD
// with the clock channel, the boot configuration block with its MAC cache,
// and the BMC behind the platform's IPMI provider knowing both NICs' FRU
// identifiers (device 1: 0x05, device 2: 0x06).

#pragma once

#include <Library/NicMacLib.h>

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "Host/Devices/Cpld/CpldMailbox.h"
#include "Host/Devices/I2c/I2cController.h"
#include "Host/Devices/I2c/I2cTarget.h"
#include "Host/Testing/BoardTest.h"

namespace nic_mac_test {

using Mac = std::array<uint8_t, 6>;

// The clock registers 0..6 the board's clock holds.
inline constexpr uint8_t kClock[7] = {0x30, 0x59, 0x23, 0x05, 0x31, 0x12, 0x26};
inline constexpr uint8_t kFruOfSocket0 = 0x05;
inline constexpr uint8_t kFruOfSocket1 = 0x06;

// CRC-16/XMODEM bit by bit, apart from the library's table.
uint16_t ReferenceCrc(const std::vector<uint8_t>& bytes);
// A record of mac with a right CRC.
std::vector<uint8_t> RecordOf(const Mac& mac);

// One transfer on an I2C bus, as the bus events show it.
struct Transfer {
  bool read = false;
  uint32_t offset = 0;  // the two offset bytes, high first
  size_t bytes = 0;     // data bytes written or read
  uint64_t start_ns = 0;
  uint64_t stop_ns = 0;
  bool operator==(const Transfer& other) const {
    return read == other.read && offset == other.offset && bytes == other.bytes;
  }
};

class NicMacTest : public host::testing::BoardTest {
 protected:
  NicMacTest();
  void SetUp() override;

  host::I2cEeprom& Eeprom(unsigned socket);
  host::I2cRtc& Rtc();
  host::I2cController& Controller(unsigned socket, unsigned port);
  host::CpldMailbox& Mailbox();

  static uint32_t RecordOffset(unsigned port) { return port < 8 ? 0xC00 + 10 * port : 0xC00; }
  void PutRecord(unsigned port, const std::vector<uint8_t>& record);
  std::vector<uint8_t> Record(unsigned port);

  static void SetCache(unsigned port, const Mac& mac);
  static Mac Cache(unsigned port);

  // The transfers on the EEPROM bus of socket (offset-only writes
  // included), since the last ClearBuses.
  std::vector<Transfer> EepromTransfers(unsigned socket);
  void ClearBuses();
  // Clock channel commands since the last ClearBuses: "read", "write 01".
  std::vector<std::string> ChannelCommands();

  // OemGetMac's address.
  static Mac GetMac(unsigned port, EFI_STATUS expected = EFI_SUCCESS);

 private:
  size_t mailbox_mark_ = 0;
};

}  // namespace nic_mac_test
