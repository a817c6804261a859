// The attribute registry version in both forms of its query.

#include <gtest/gtest.h>

#include "Host/Devices/Bmc/Services/RegistryVersion/BmcRegistryVersion.h"
#include "Host/Devices/Bmc/Test/OemExchange.h"
#include "Host/Testing/MachineTest.h"

namespace host {
namespace {

using bmc_test::Oem;
using bmc_test::Parse;
using bmc_test::WithIana;

class BmcRegistryVersionTest : public testing::MachineTest {
 protected:
  BmcModel bmc;
  BmcRegistryVersion& registry = bmc.AddService<BmcRegistryVersion>();
};

TEST_F(BmcRegistryVersionTest, BothFormsCarryTheVersionTextAtTheEndOfTheReply) {
  const std::vector<uint8_t> form1 = {0x5C, 0x00, 0x06};
  const std::vector<uint8_t> form2 = {0x38, 0x52, 0x00, 0x01, 0xFF, 0x00, 0x00, 0x06, 0x00};

  // No version held: neither form has data to give.
  EXPECT_EQ(Parse(bmc.Exchange(Oem(0x92, form1))).first, ipmi_cc::kRequestedDataNotPresent);
  EXPECT_EQ(Parse(bmc.Exchange(Oem(0x93, form2))).first, ipmi_cc::kRequestedDataNotPresent);

  registry.SetRegistryVersion("V4.68");
  // The replies as the firmware reads them: 9 and 13 bytes, the text at
  // bytes 4..8 and 8..12.
  auto [code1, reply1] = Parse(bmc.Exchange(Oem(0x92, form1)));
  EXPECT_EQ(code1, ipmi_cc::kOk);
  EXPECT_EQ(reply1, WithIana({0x00, 'V', '4', '.', '6', '8'}));
  auto [code2, reply2] = Parse(bmc.Exchange(Oem(0x93, form2)));
  EXPECT_EQ(code2, ipmi_cc::kOk);
  EXPECT_EQ(reply2, WithIana({0, 0, 0, 0, 0, 'V', '4', '.', '6', '8'}));

  // The text goes out as set: a shorter one gives a shorter reply.
  registry.SetRegistryVersion("V4");
  EXPECT_EQ(Parse(bmc.Exchange(Oem(0x92, form1))).second, WithIana({0x00, 'V', '4'}));

  // Other payloads of the two sub-commands are not version queries.
  std::vector<uint8_t> other_field = form2;
  other_field[1] = 0x27;
  EXPECT_EQ(Parse(bmc.Exchange(Oem(0x93, other_field))).first, ipmi_cc::kInvalidDataField);
  EXPECT_EQ(Parse(bmc.Exchange(Oem(0x92, {0x5C, 0x00}))).first, ipmi_cc::kInvalidDataField);

  registry.ClearRegistryVersion();
  EXPECT_EQ(Parse(bmc.Exchange(Oem(0x93, form2))).first, ipmi_cc::kRequestedDataNotPresent);
}

}  // namespace
}  // namespace host
