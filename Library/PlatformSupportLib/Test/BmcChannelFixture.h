// A board with the boot configuration block, the LPC controller, the BT
// interface and the BMC behind it, a DXE core with the platform's IPMI
// provider installed, and the firmware's table pointers set to that core:
// what the BMC channel of the platform support library runs against.

#pragma once

#include <Uefi.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Host/Board/Ipmi/IpmiProvider.h"
#include "Host/Devices/Bmc/Services/StandardBmcServices.h"
#include "Host/Devices/Lpc/BtInterface.h"
#include "Host/Devices/Lpc/LpcController.h"
#include "Host/Testing/BoardTest.h"
#include "Host/Testing/CapturedSerialPort.h"

namespace bmc_channel_test {

// A poll count small enough that time-outs are quick: 20 waits of 5 ms.
inline constexpr uint16_t kPollCount = 20;
inline constexpr uint64_t kHandshakeTimeoutNs = uint64_t{kPollCount} * 5'000'000;

// One I/O cycle as the BT interface saw it: 'R' or 'W', the port offset from
// the BT base (0 control, 1 data) and the byte.
struct BtAccess {
  char kind;
  uint16_t offset;
  uint8_t value;
  bool operator==(const BtAccess&) const = default;
};
void PrintTo(const BtAccess& access, std::ostream* os);

class BmcChannelTest : public host::testing::BoardTest {
 protected:
  BmcChannelTest();
  void SetUp() override;

  // The maker's enterprise number as sent, least significant byte first.
  static std::vector<uint8_t> MakerIana();
  // The maker's number followed by bytes.
  static std::vector<uint8_t> Oem(std::vector<uint8_t> bytes);

  // The override word of the boot configuration block.
  void SetEnterpriseOverride(uint32_t word);

  // Removes the provider, as on a board without one.
  void RemoveProvider();

  // The I/O cycles the BT interface saw, since the start or the last clear.
  std::vector<BtAccess> BtAccesses() const;

  // The debug output since the start or the last clear, and whether it
  // holds text.
  static std::string Log();
  static bool Logged(const std::string& text);
  static size_t TimesLogged(const std::string& text);

  host::BmcModel& bmc();

  host::LpcController* lpc = nullptr;
  host::BtInterface* bt = nullptr;
  host::board::IpmiProvider* provider = nullptr;
};

}  // namespace bmc_channel_test
