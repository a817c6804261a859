// The NIC port checks against the PCD port bitmap, the NIC types and the
// block's NIC disable byte, with the CPLD mailbox behind the port-9 check.

#include "NicAttributeCheck.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "Host/Devices/Cpld/CpldMailbox.h"
#include "Host/Testing/CapturedSerialPort.h"
#include "SettingApplyFixture.h"

namespace setting_apply_test {
namespace {

// The command word the port-9 check has to send. The same value is removed from the mailbox in the
// failure test below.
constexpr uint32_t kNicPresentSocket2 = 0x00C20405;

TEST_F(SettingApplyTest, NicChecksRefuseMissingPortsAndSpeedsTheNicCannotRun) {
  // For port 3 the value checks follow the first NIC type: 10G passes with types 1/2 but is
  // refused with 0/1. Type 1 takes 10G and 25GRS and refuses the 40G values; type 2 takes 40G and
  // 100GRS and refuses 25G and 10GAUTO. NotSet passes even with type 0.
  struct Case {
    const char* name;
    const char* value;
    // Port n is bit n - 1. 0x3F has bits 0 to 5 set, so port 6 exists and port 7 is refused; 0x3D
    // lacks bit 1, so port 2 is refused.
    uint8_t bitmap;
    uint8_t nic_type0;
    uint8_t nic_type1;
    // The rows turn on bit 2: 0x00 and 0x03 leave it clear and the CPLD is asked, while 0x04 and
    // 0xFF set it and the check ends without a command.
    uint8_t nic_disable;  // block byte 0x4D4
    bool refused;
    bool asks_cpld;       // the NIC-present command of socket 2 was sent
    const char* log;      // a line the check logs, if any
  } const cases[] = {
      // Port check on the PCD bitmap.
      {"Port7LinkSpeed", "10G", 0x3F, 1, 0, 0, true, false, nullptr},
      {"Port6LinkSpeed", "10G", 0x3F, 1, 0, 0, false, false, nullptr},
      {"Port8LinkSpeed", "25G", 0xFF, 1, 0, 0, false, false, nullptr},
      {"Port1LinkSpeed", "10G", 0x00, 1, 0, 0, true, false, nullptr},
      {"Eth1ConfigSwitch", "Enabled", 0x01, 0, 0, 0, false, false, nullptr},
      {"Eth2ConfigSwitch", "Enabled", 0x01, 0, 0, 0, true, false, nullptr},
      {"Port2AdaptiveLink", "Enabled", 0x3D, 0, 0, 0, true, false, nullptr},
      // Names that are no NIC port attribute are not checked.
      {"OSWDTEnable", "Enabled", 0x00, 0, 0, 0, false, false, nullptr},
      {"PCIEPort[3]", "Enabled", 0x00, 0, 0, 0, false, false, nullptr},
      // Value checks by NIC type.
      {"Port3SpeedAndFEC", "NotSet", 0x3F, 0, 0, 0, false, false, nullptr},
      {"Port3LinkSpeed", "NotSet", 0x3F, 0, 0, 0, false, false, nullptr},
      {"Port3LinkSpeed", "40G", 0x3F, 1, 0, 0, true, false, nullptr},
      {"Port3LinkSpeed", "40G", 0x3F, 2, 0, 0, false, false, nullptr},
      {"Port3LinkSpeed", "25G", 0x3F, 2, 0, 0, true, false, nullptr},
      {"Port3LinkSpeed", "10G", 0x3F, 1, 2, 0, false, false, nullptr},
      {"Port3LinkSpeed", "10G", 0x3F, 0, 1, 0, true, false, nullptr},
      {"Port3SpeedAndFEC", "25GRS", 0x3F, 1, 0, 0, false, false, nullptr},
      {"Port3SpeedAndFEC", "40GBASE", 0x3F, 1, 0, 0, true, false, nullptr},
      {"Port3SpeedAndFEC", "10GAUTO", 0x3F, 2, 0, 0, true, false, nullptr},
      {"Port3SpeedAndFEC", "100GRS", 0x3F, 2, 0, 0, false, false, nullptr},
      {"Port3SpeedAndFEC", "100GRS", 0x3F, 0, 0, 0, true, false, nullptr},
      {"Port3AutoNegotitation", "ON", 0x3F, 0, 0, 0, false, false, nullptr},
      // Port 9, the NIC of socket 2: always refused; the CPLD is asked only
      // while setup has not disabled that NIC.
      {"Eth9ConfigSwitch", "Enabled", 0xFF, 1, 1, 0x00, true, true, "Nic 2 is not present\n"},
      {"Port9LinkSpeed", "NotSet", 0xFF, 1, 1, 0x03, true, true, "Nic 2 is not present\n"},
      {"Eth9ConfigSwitch", "Enabled", 0xFF, 1, 1, 0x04, true, false,
       "chip 2 NCL disabled by setup\n"},
      {"Port9SpeedAndFEC", "NotSet", 0xFF, 1, 1, 0xFF, true, false,
       "chip 2 NCL disabled by setup\n"},
  };

  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " = " + c.value + ", bitmap " + std::to_string(c.bitmap) +
                 ", types " + std::to_string(c.nic_type0) + "/" + std::to_string(c.nic_type1) +
                 ", 0x4D4 = " + std::to_string(c.nic_disable));
    core().pcds().SetValue(NIC_PORT_BITMAP_PCD_TOKEN, c.bitmap);
    PutBlock(BootConfigNicDisable, c.nic_disable);
    // The mailbox keeps the commands of earlier rows, so only the growth in their number tells
    // what this row sent.
    size_t commands_before = cpld->mailbox().Commands().size();
    host::testing::ClearCapturedSerialOutput();

    EXPECT_EQ(IsNicAttributeRefused(c.name, c.value, c.nic_type0, c.nic_type1) != FALSE,
              c.refused);

    const auto& commands = cpld->mailbox().Commands();
    // Also checked when no command is expected, so a needless query fails the row. It is an ASSERT
    // because back() below needs at least one command.
    ASSERT_EQ(commands.size() - commands_before, c.asks_cpld ? 1u : 0u);
    if (c.asks_cpld) {
      EXPECT_EQ(commands.back().command, kNicPresentSocket2);
      EXPECT_TRUE(commands.back().request.empty());
    }
    if (c.log != nullptr) {
      EXPECT_TRUE(Logged(c.log)) << Log();
    }
  }
}

TEST_F(SettingApplyTest, NicPresentQueryLogsAMailboxFailureAndRefuses) {
  // The mailbox no longer knows the command, so the query runs into an error reply instead of an
  // answer about the NIC.
  cpld->mailbox().Forget(kNicPresentSocket2);
  // An error counts as an absent NIC, and so both the mailbox error and the usual message are
  // logged.
  EXPECT_FALSE(MorvaneGetNicPresentFromCpld());
  EXPECT_TRUE(Logged("ExecuteCPLDSmcCmd:Unsupported\n")) << Log();
  EXPECT_TRUE(Logged("Nic 2 is not present\n")) << Log();
  // The flag must be released on the error path as well, or the CPLD would stay claimed after a
  // failed query.
  EXPECT_EQ(cpld->Get(host::Cpld::kOwner), 0u) << "the owner flag is given back";
}

TEST_F(SettingApplyTest, PortNumbersComeFromTheDigitAfterPortOrEth) {
  struct Case {
    // A single digit directly after Port or Eth gives the number; a letter, the end of the name or
    // a missing prefix gives NIC_PORT_NONE. Port0 yields 0, which is a different result from no
    // number, but it still does not count as a link speed attribute. Eth9 and Port9SpeedAndFEC
    // have a number without being link speeds.
    const char* name;
    uint8_t port;
    bool link_speed;
  } const cases[] = {
      {"Port3LinkSpeed", 3, true},   {"Eth9ConfigSwitch", 9, false},
      {"Port9SpeedAndFEC", 9, false}, {"PortXLinkSpeed", NIC_PORT_NONE, false},
      {"Port0LinkSpeed", 0, false},  {"Port", NIC_PORT_NONE, false},
      {"LinkSpeed", NIC_PORT_NONE, false}, {"BaudRate", NIC_PORT_NONE, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(GetAttributePortNumber(c.name), c.port);
    EXPECT_EQ(IsPortLinkSpeedAttribute(c.name) != FALSE, c.link_speed);
  }
}

}  // namespace
}  // namespace setting_apply_test
