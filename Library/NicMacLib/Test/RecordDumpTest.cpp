// Records the library writes, for the CRC check by an independent tool
// (check_record_crc.py): with NIC_MAC_RECORD_DUMP set, the EEPROM's
// contents go to that file.

#include <cstdlib>
#include <fstream>

#include "NicMacFixture.h"

namespace nic_mac_test {
namespace {

TEST_F(NicMacTest, WrittenRecordsForAnIndependentCrcCheck) {
  // The record of 00-11-22-33-44-55 covers 06 00 00 11 22 33 44 55.
  const UINT8 covered[] = {0x06, 0x00, 0x00, 0x11, 0x22, 0x33, 0x44, 0x55};
  EXPECT_EQ(NicMacCrc16(covered, sizeof(covered)), 0xA34B);
  EXPECT_EQ(NicMacCrc16(covered, 0), 0);

  for (unsigned port = 0; port < 8; ++port) {
    Mac mac = {0x00, 0x11, 0x22, 0x33, 0x44, static_cast<uint8_t>(0x55 + port * 0x11)};
    ASSERT_EQ(OemSetMacE2prom(port, mac.data()), EFI_SUCCESS) << port;
    EXPECT_EQ(Record(port), RecordOf(mac)) << port;
  }
  if (const char* path = std::getenv("NIC_MAC_RECORD_DUMP")) {
    const std::vector<uint8_t>& contents = Eeprom(0).contents();
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(contents.data()), static_cast<std::streamsize>(contents.size()));
    ASSERT_TRUE(out.good()) << path;
  }
}

}  // namespace
}  // namespace nic_mac_test
