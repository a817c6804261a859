// The platform's IPMI provider in a DXE core: how it is installed, and the
// call form of its ExecuteIpmiCmd.

#include <gtest/gtest.h>

#include <array>

#include "Host/Board/Ipmi/IpmiPart.h"
#include "Host/Board/Ipmi/IpmiProvider.h"
#include "Host/Devices/Bmc/BmcPart.h"
#include "Host/Testing/BoardTest.h"

namespace host::board {
namespace {

// The network function fills the upper six bits of the first byte, which leaves LUN 0 in the lower
// two.
constexpr IPMI_CMD_HEADER kGetDeviceId = {0x06 << 2, 0x01};

class IpmiProviderTest : public testing::BoardTest {
 protected:
  // The poll count of 20 differs from the provider's default of 200, so the tests also show that
  // the board's setting reaches the record.
  IpmiProviderTest()
      : BoardTest({{"bmc", "ipmi"}, R"({"ipmi": {"btBasePort": "0xE4", "pollCount": 20}})"}) {}
  void SetUp() override {
    BoardTest::SetUp();
    provider = part<IpmiPart>().provider();
  }
  // Sends a command without request data; length holds the capacity on entry and the count on
  // return.
  EFI_STATUS Execute(IPMI_CMD_HEADER header, UINT8* response, UINT8* length) {
    return provider->protocol()->ExecuteIpmiCmd(provider->protocol(), header, nullptr, 0,
                                                response, length, nullptr);
  }
  BmcModel& bmc() { return part<BmcPart>().bmc(); }

  IpmiProvider* provider = nullptr;
};

TEST_F(IpmiProviderTest, InstalledOnANewHandleWithItsRecordBeforeTheInstance) {
  void* found = nullptr;
  ASSERT_EQ(core().boot().table()->LocateProtocol(&gIpmiInterfaceProtocolGuid, nullptr, &found),
            EFI_SUCCESS);
  EXPECT_EQ(found, provider->protocol());
  bool installed_by_core = false;
  for (const auto& installed : core().boot().Installed()) {
    if (installed.interface == found) {
      installed_by_core = installed.installer == dxe::kCoreImage &&
                          installed.handle == provider->handle();
    }
  }
  EXPECT_TRUE(installed_by_core);

  // Pins the layout: the record, with its signature, begins 8 bytes before the interface that
  // drivers see.
  const auto* record = reinterpret_cast<const uint8_t*>(found) - 8;
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(record), 4), "dipm");
  EXPECT_EQ(provider->private_data()->BtBasePort, 0xE4);
  EXPECT_EQ(provider->private_data()->PollCount, 20);
  EXPECT_NE(machine().memory().Find(reinterpret_cast<uint64_t>(record)), nullptr)
      << "the record lives in the machine's memory";
}

TEST_F(IpmiProviderTest, CapacityInCountOutAndNoCompletionCode) {
  std::array<UINT8, 32> reply{};
  UINT8 length = reply.size();
  ASSERT_EQ(Execute(kGetDeviceId, reply.data(), &length), EFI_SUCCESS);
  EXPECT_EQ(length, 15);
  EXPECT_EQ(reply[0], 0x20) << "the device id, not the completion code";
  // The counter starts at 0 and one attempt was enough.
  EXPECT_EQ(provider->private_data()->SequenceNumber, 1);

  // One byte less than the 15 of the reply, so all three attempts are refused for size and the
  // transcript grows from one entry to four.
  length = 14;
  EXPECT_EQ(Execute(kGetDeviceId, reply.data(), &length), EFI_DEVICE_ERROR);
  EXPECT_EQ(bmc().Transcript().size(), 1u + 3u);

  // The fault lasts through all the attempts, so the completion code persists and is left as the
  // only response byte.
  bmc().Inject({IpmiMatch::Any(), BmcFault::kCompletionCode, 0, BmcFaultRule::kForever, 0xC1, 0});
  length = reply.size();
  EXPECT_EQ(Execute(kGetDeviceId, reply.data(), &length), EFI_DEVICE_ERROR);
  EXPECT_EQ(length, 1);
  EXPECT_EQ(reply[0], 0xC1);
}

TEST_F(IpmiProviderTest, ABmcThatDoesNotAnswerCostsTheHandshakeTimeouts) {
  bmc().Inject({IpmiMatch::Any(), BmcFault::kNoAnswer, 0, BmcFaultRule::kForever, 0, 0});
  std::array<UINT8, 32> reply{};
  UINT8 length = reply.size();
  uint64_t start = machine().clock().Now();
  EXPECT_EQ(Execute(kGetDeviceId, reply.data(), &length), EFI_DEVICE_ERROR);
  // Three attempts of 20 polls at 5 ms make 300 ms; the exact match also shows that no
  // answered-exchange time is added.
  EXPECT_EQ(machine().clock().Now() - start, 3 * 20 * 5'000'000ull);
  // Unanswered requests are in the transcript too, one for each attempt.
  EXPECT_EQ(bmc().Transcript().size(), 3u);
}

}  // namespace
}  // namespace host::board
