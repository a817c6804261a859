// The operation log: records with their boot and time, and the text of
// operation-log.txt.

#include <gtest/gtest.h>

#include <string>

#include "Host/Devices/Bmc/Services/OperationLog/BmcOperationLog.h"
#include "Host/Devices/Bmc/Test/OemExchange.h"
#include "Host/Testing/MachineTest.h"

namespace host {
namespace {

using bmc_test::Oem;
using bmc_test::Parse;

class BmcOperationLogTest : public testing::MachineTest {
 protected:
  BmcModel bmc;
  BmcOperationLog& log = bmc.AddService<BmcOperationLog>();
};

TEST_F(BmcOperationLogTest, RecordsKeepTheirBootAndTime) {
  machine.clock().Advance(12'005'000);
  bmc.BeginBoot();
  EXPECT_EQ(Parse(bmc.Exchange(Oem(0x92, {0x0F, 0x00, 'h', 'i', '\n'}))).first, ipmi_cc::kOk);
  ASSERT_EQ(log.Records().size(), 1u);
  EXPECT_EQ(log.Records()[0].text, "hi\n");
  EXPECT_EQ(log.Records()[0].boot, 1u);
  EXPECT_EQ(log.Records()[0].time_ns, 12'005'000u);

  EXPECT_EQ(Parse(bmc.Exchange(Oem(0x92, {0x0F}))).first, ipmi_cc::kRequestLengthInvalid)
      << "a record without its type";
  EXPECT_EQ(log.Records().size(), 1u);
}

// One line per record: a text that ends without a line break gets one.
TEST_F(BmcOperationLogTest, TheLogFileHasOneLinePerRecord) {
  bmc.BeginBoot();
  bmc.Exchange(Oem(0x92, {0x0F, 0x00, 'h', 'i', '\n'}));
  bmc.BeginBoot();
  bmc.Exchange(Oem(0x92, {0x0F, 0x02, 'n', 'o', ' ', 'e', 'n', 'd'}));
  bmc.Exchange(Oem(0x92, {0x0F, 0x01}));

  std::vector<BmcOutputFile> outputs;
  log.Outputs(outputs);
  ASSERT_EQ(outputs.size(), 1u);
  EXPECT_EQ(outputs[0].path, "operation-log.txt");
  EXPECT_EQ(bmc_test::Text(outputs[0]),
            "boot 1 type 0: hi\nboot 2 type 2: no end\nboot 2 type 1: \n");
}

}  // namespace
}  // namespace host
