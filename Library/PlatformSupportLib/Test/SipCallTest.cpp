// SiP calls reach the secure firmware as SMC32 calls with the arguments in
// x1..x3 and nothing else set.

#include <Library/ArmSmcLib.h>
#include <Library/PlatformSupport/SipCall.h>

#include <gtest/gtest.h>

#include "Host/Devices/SecureFirmware/SecureFirmware.h"
#include "Host/Testing/CapturedSerialPort.h"
#include "Host/Testing/MachineTest.h"

namespace {

class SipCallTest : public host::testing::MachineTest {
 protected:
  host::SecureFirmware firmware{machine};
};

TEST_F(SipCallTest, CallsAreRecordedWithTheirArguments) {
  firmware.On(SIP_SMC_CORE_SELF_TEST, [](host::SmcCall& call) { call.x[0] = 0x17; });
  EXPECT_EQ(SipSmcCall(SIP_SMC_NIC_ENGINE_START, 1, 0x3F000000, 0x3E000000),
            ARM_SMC_UNKNOWN_FUNCTION);
  EXPECT_EQ(SipSmcCall(SIP_SMC_CORE_SELF_TEST, 0x30000000, 1, 0), 0x17u);
  EXPECT_EQ(SipSmcCall(SIP_SMC_END_OF_POST, 0, 0, 0), ARM_SMC_UNKNOWN_FUNCTION);

  const auto& calls = firmware.Calls();
  ASSERT_EQ(calls.size(), 3u);
  const uint64_t expected[3][8] = {
      {0x83000200, 1, 0x3F000000, 0x3E000000, 0, 0, 0, 0},
      {0x83000400, 0x30000000, 1, 0, 0, 0, 0, 0},
      {0x83000101, 0, 0, 0, 0, 0, 0, 0},
  };
  for (size_t i = 0; i < 3; ++i) {
    for (size_t r = 0; r < 8; ++r) EXPECT_EQ(calls[i].x[r], expected[i][r]) << i << " x" << r;
  }
}

}  // namespace
