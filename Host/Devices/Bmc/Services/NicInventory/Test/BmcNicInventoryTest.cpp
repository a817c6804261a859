// The FRU identifier query and the MAC reports, and what the BMC keeps of
// them.

#include <gtest/gtest.h>

#include "Host/Devices/Bmc/Services/NicInventory/BmcNicInventory.h"
#include "Host/Devices/Bmc/Test/OemExchange.h"
#include "Host/Testing/MachineTest.h"

namespace host {
namespace {

using bmc_test::FindOutput;
using bmc_test::Oem;
using bmc_test::Parse;
using bmc_test::Text;
using bmc_test::WithIana;

class BmcNicInventoryTest : public testing::MachineTest {
 protected:
  // Builds the MAC report by hand, since Oem() is for requests that carry the enterprise number
  // and this one does not.
  static IpmiRequest Direct(std::vector<uint8_t> data) {
    IpmiRequest request;
    request.netfn = 0x30;
    request.cmd = 0x90;
    request.data = std::move(data);
    return request;
  }

  BmcModel bmc;
  BmcNicInventory& nics = bmc.AddService<BmcNicInventory>();
};

// Only device 2 gets an identifier. Its reply is three enterprise number bytes, then 0x02 at index
// 3 and 0x17 at index 4.
TEST_F(BmcNicInventoryTest, FruIdentifierOfAKnownDevice) {
  nics.SetFruId(2, 0x17);
  auto [code, reply] = Parse(bmc.Exchange(Oem(0x93, {0x3B, 0x00, 0x0D, 0x01, 0x02, 0x00, 0x00, 0x01})));
  EXPECT_EQ(code, ipmi_cc::kOk);
  EXPECT_EQ(reply, WithIana({0x02, 0x17})) << "the identifier is reply byte 4";

  // A well-formed query for device 1, which has no entry, gets a different code from the malformed
  // ones below.
  EXPECT_EQ(Parse(bmc.Exchange(Oem(0x93, {0x3B, 0x00, 0x0D, 0x01, 0x01, 0x00, 0x00, 0x01}))).first,
            ipmi_cc::kRequestedDataNotPresent);
  // One fixed byte differs, 0x0E for 0x0D, which is enough to refuse a query for a known device.
  EXPECT_EQ(Parse(bmc.Exchange(Oem(0x93, {0x3B, 0x00, 0x0E, 0x01, 0x02, 0x00, 0x00, 0x01}))).first,
            ipmi_cc::kInvalidDataField);
  // The right bytes but cut short after the device.
  EXPECT_EQ(Parse(bmc.Exchange(Oem(0x93, {0x3B, 0x00, 0x0D, 0x01, 0x02}))).first, ipmi_cc::kInvalidDataField);
}

TEST_F(BmcNicInventoryTest, MacReportsAreKeptAndListed) {
  // Starts boot 1, the number expected in the output line.
  bmc.BeginBoot();
  EXPECT_EQ(Parse(bmc.Exchange(Direct({0x00, 0x05, 0x01, 0x01, 0x00, 0x13, 0x88, 0xD9, 0xC0, 0x00}))).first,
            ipmi_cc::kOk);
  // Six bytes instead of ten: the address is incomplete.
  EXPECT_EQ(Parse(bmc.Exchange(Direct({0x00, 0x05, 0x02, 0x01, 0x00, 0x13}))).first, ipmi_cc::kInvalidDataField);
  // Full length, but the first byte is not the 0x00 marker.
  EXPECT_EQ(Parse(bmc.Exchange(Direct({0x01, 0x05, 0x02, 0x01, 0, 0, 0, 0, 0, 0}))).first,
            ipmi_cc::kInvalidDataField);

  // Neither refused request may leave a report behind.
  ASSERT_EQ(nics.Reports().size(), 1u);
  const NicMacReport& report = nics.Reports()[0];
  EXPECT_EQ(report.fru_id, 0x05);
  EXPECT_EQ(report.port, 1);
  EXPECT_EQ(report.type, 1);
  EXPECT_EQ(report.mac, (std::array<uint8_t, 6>{0x00, 0x13, 0x88, 0xD9, 0xC0, 0x00}));
  // Taken from the model rather than the service, so the file is looked up by name among the other
  // outputs.
  std::vector<BmcOutputFile> outputs = bmc.Outputs();
  const BmcOutputFile* file = FindOutput(outputs, "nic-macs.txt");
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(Text(*file), "boot 1 FRU 0x05 port 1 type 1 00:13:88:d9:c0:00\n");
}

}  // namespace
}  // namespace host
