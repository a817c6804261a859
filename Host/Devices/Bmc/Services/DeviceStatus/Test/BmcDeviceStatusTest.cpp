// The device status records: kept as sent, with their boot, and decoded in
// device-status.txt.

#include <gtest/gtest.h>

#include "Host/Devices/Bmc/Services/DeviceStatus/BmcDeviceStatus.h"
#include "Host/Devices/Bmc/Test/OemExchange.h"
#include "Host/Testing/MachineTest.h"

namespace host {
namespace {

using bmc_test::Oem;
using bmc_test::Parse;

// The service is added to the model here, so its handlers answer requests sent through bmc. The
// model is declared first because the initializer of status uses it.
class BmcDeviceStatusTest : public testing::MachineTest {
 protected:
  BmcModel bmc;
  BmcDeviceStatus& status = bmc.AddService<BmcDeviceStatus>();
};

// Covers three decoded record types and one left as raw bytes. In the first record, the bytes 03
// 00 00 00 00 00 00 80 after socket 1 are a little-endian mask, hence 0x8000000000000003 in the
// text.
TEST_F(BmcDeviceStatusTest, RecordsAreKeptAndDecoded) {
  bmc.BeginBoot();
  const std::vector<uint8_t> sent[] = {
      {0x05, 0x01, 0x00, 0x0F, 0x01, 0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80},
      {0x05, 0x01, 0x00, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00},
      {0x05, 0x01, 0x00, 0x12, 0x02, 0x00, 0x00, 0x00, 0x00},
      {0x05, 0x01, 0x00, 0x07, 0x00, 0xAB},
  };
  for (const auto& request : sent) {
    auto [code, data] = Parse(bmc.Exchange(Oem(0x92, request)));
    EXPECT_EQ(code, ipmi_cc::kOk);
    EXPECT_EQ(data, bmc_test::Iana()) << "the reply is the enterprise number alone";
  }
  // Too short to be a record: it is refused and leaves nothing behind, so four records remain
  // below.
  EXPECT_EQ(Parse(bmc.Exchange(Oem(0x92, {0x05, 0x01, 0x00}))).first, ipmi_cc::kRequestLengthInvalid);

  ASSERT_EQ(status.Records().size(), 4u);
  // The stored bytes start after the sub-command 0x05, hence begin() + 1.
  EXPECT_EQ(status.Records()[0].bytes, std::vector<uint8_t>(sent[0].begin() + 1, sent[0].end()));
  EXPECT_EQ(status.RecordsOfType(DeviceStatusRecord::kL3TagBist).size(), 1u);
  std::vector<BmcOutputFile> outputs;
  status.Outputs(outputs);
  ASSERT_EQ(outputs.size(), 1u);
  EXPECT_EQ(bmc_test::Text(outputs[0]),
            "boot 1 socket 1 core isolation 0x8000000000000003\n"
            "boot 1 socket 0 memory BIST failed\n"
            "boot 1 socket 2 L3 tag BIST failed\n"
            "boot 1 record 01 00 07 00 ab\n");
}

}  // namespace
}  // namespace host
