/*
 * Makes SMC calls through ArmCallSmc and checks the answers, the log and its text form, then
 * checks a bare Machine once its firmware object is gone.
 */
#include <Library/ArmSmcLib.h>

#include <gtest/gtest.h>

#include "Host/Devices/SecureFirmware/SecureFirmware.h"
#include "Host/Testing/MachineTest.h"

namespace host {
namespace {

class SecureFirmwareTest : public testing::MachineTest {
 protected:
  static ARM_SMC_ARGS Call(UINTN x0, UINTN x1 = 0, UINTN x2 = 0, UINTN x3 = 0) {
    ARM_SMC_ARGS args = {};
    args.Arg0 = x0;
    args.Arg1 = x1;
    args.Arg2 = x2;
    args.Arg3 = x3;
    // The returned registers are written back into args, so the answer is read from the same
    // struct.
    ArmCallSmc(&args);
    return args;
  }
  // A member of the derived class, so it is built after the base fixture's machine and destroyed
  // before it.
  SecureFirmware firmware{machine};
};

TEST_F(SecureFirmwareTest, RecordsEveryCallAndAnswersThroughItsHandler) {
  firmware.On(0x83000400, [](SmcCall& call) { call.x[0] = call.x[2] == 1 ? 0 : 5; });
  EXPECT_EQ(Call(0x83000400, 0x40000000, 1).Arg0, 0u);
  EXPECT_EQ(Call(0x83000400, 0x40000000, 0).Arg0, 5u);
  ARM_SMC_ARGS unknown = Call(0x83000999, 7);
  EXPECT_EQ(unknown.Arg0, ARM_SMC_UNKNOWN_FUNCTION);
  EXPECT_EQ(unknown.Arg1, 7u) << "left as it was";

  ASSERT_EQ(firmware.Calls().size(), 3u);
  // A reference into the log's vector, which another call may reallocate; it is last used before
  // the next SMC.
  const SecureFirmware::Call& first = firmware.Calls()[0];
  EXPECT_EQ(first.x[0], 0x83000400u);
  EXPECT_EQ(first.x[1], 0x40000000u);
  EXPECT_EQ(first.x[2], 1u);
  EXPECT_EQ(first.result[0], 0u);
  EXPECT_EQ(firmware.CallsTo(0x83000400).size(), 2u);
  EXPECT_EQ(firmware.Transcript(),
            "+0ns SMC 0x83000400 x1=0x40000000 x2=0x1 -> x0=0x0\n"
            "+0ns SMC 0x83000400 x1=0x40000000 -> x0=0x5\n"
            "+0ns SMC 0x83000999 x1=0x7 -> x0=0xffffffffffffffff\n");

  firmware.On(0x83000400, nullptr);
  EXPECT_EQ(Call(0x83000400).Arg0, ARM_SMC_UNKNOWN_FUNCTION);
}

TEST_F(SecureFirmwareTest, AnAddressAbove4GiBArrivesWhole) {
  uint64_t seen = 0;
  firmware.On(0x83000200, [&](SmcCall& call) { seen = call.x[2]; });
  // Cut to 32 bits, x2 would arrive as 0x56789000 and the comparison would fail.
  Call(0x83000200, 1, 0x1234'5678'9000, 0x4000);
  EXPECT_EQ(seen, 0x1234'5678'9000u);
}

TEST(SecureFirmwareLifetimeTest, GoneFirmwareLeavesTheMachineAnsweringUnknown) {
  Machine machine;
  { SecureFirmware firmware(machine); }
  SmcCall call;
  call.x[0] = 0x83000101;
  // The inner scope has closed, so the destructor has already removed the handler.
  machine.CallSmc(call);
  EXPECT_EQ(call.x[0], ~uint64_t{0});
}

}  // namespace
}  // namespace host
