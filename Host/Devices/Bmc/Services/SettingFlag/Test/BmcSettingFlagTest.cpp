// The setting-file flag: the file-changed query answers it, change finished
// clears it and is counted.

#include <gtest/gtest.h>

#include "Host/Devices/Bmc/Services/SettingFlag/BmcSettingFlag.h"
#include "Host/Devices/Bmc/Test/OemExchange.h"
#include "Host/Testing/MachineTest.h"

namespace host {
namespace {

using bmc_test::Oem;
using bmc_test::Parse;
using bmc_test::WithIana;

class BmcSettingFlagTest : public testing::MachineTest {
 protected:
  // Gives the reply data without the completion code: the enterprise number, then the flag byte,
  // hence the comparisons with WithIana.
  std::vector<uint8_t> FileChanged() { return Parse(bmc.Exchange(Oem(0x92, {0x0C, 0, 0}))).second; }

  BmcModel bmc;
  // Has to follow bmc: members are initialised in declaration order, and this initialiser calls
  // into it.
  BmcSettingFlag& flag = bmc.AddService<BmcSettingFlag>();
};

TEST_F(BmcSettingFlagTest, ChangeFinishedClearsTheFlag) {
  EXPECT_EQ(FileChanged(), WithIana({0}));
  flag.SetSettingFileChanged(true);
  EXPECT_EQ(FileChanged(), WithIana({1}));
  EXPECT_EQ(FileChanged(), WithIana({1})) << "the query leaves the flag";

  EXPECT_EQ(Parse(bmc.Exchange(Oem(0x92, {0x0B, 0, 0, 0, 0}))).first, ipmi_cc::kOk);
  EXPECT_FALSE(flag.setting_file_changed());
  EXPECT_EQ(flag.change_finished_count(), 1u);
  // Asks over the wire as well, since the accessor alone would not show what firmware reads.
  EXPECT_EQ(FileChanged(), WithIana({0}));
}

}  // namespace
}  // namespace host
