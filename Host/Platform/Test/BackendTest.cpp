/*
 * Checks the library backends from the side a driver sees. A test calls a library function and
 * then looks for the effect on the fixture's machine: its clock, fault log, registers, RAM or
 * trace. Faults provoked on purpose are taken from the log, because the fixture fails a test for
 * those left at its end.
 */
#include <Library/ArmLib.h>
#include <Library/ArmSmcLib.h>
#include <Library/BaseLib.h>
#include <Library/FixedAreaLib.h>
#include <Library/IoLib.h>
#include <Library/TimerLib.h>

#include <gtest/gtest.h>

#include "FirmwareCaller.h"
#include "Host/Testing/MachineTest.h"

namespace host {
namespace {

class BackendTest : public testing::MachineTest {};

TEST_F(BackendTest, DelaysAndCounterFollowTheVirtualClock) {
  uint64_t start = machine.clock().Now();
  EXPECT_EQ(MicroSecondDelay(250), 250u);
  EXPECT_EQ(machine.clock().Now() - start, 250'000u);
  NanoSecondDelay(40);
  EXPECT_EQ(machine.clock().Now() - start, 250'040u);

  // The two bounds start out swapped, so the checks below hold only if the call really writes
  // both.
  UINT64 first = 1, last = 0;
  UINT64 hz = GetPerformanceCounterProperties(&first, &last);
  EXPECT_EQ(hz, machine.clock().CounterFrequency());
  EXPECT_EQ(first, 0u);
  EXPECT_EQ(last, ~0ull);
  // hz * 3 ticks are three seconds at whatever frequency the clock has.
  EXPECT_EQ(GetTimeInNanoSecond(hz * 3), 3'000'000'000u);

  // A timeout loop written against the counter ends on its own.
  UINT64 begin = GetPerformanceCounter();
  // Only the cost of reading the counter moves time here. At the default 1,000 ns a read and 100
  // MHz, a pass adds 100 ticks, so 2 ms take about 2,000 passes.
  while (GetTimeInNanoSecond(GetPerformanceCounter() - begin) < 2'000'000) {
  }
  // 250,040 ns of delays plus the 2,000,000 ns loop; a lower bound, because the reads cost time
  // too.
  EXPECT_GE(machine.clock().Now() - start, 2'250'040u);
}

TEST_F(BackendTest, DeadLoopEndsTheBootThroughFirmwareFrames) {
  try {
    FirmwareGiveUp(7);
    FAIL() << "CpuDeadLoop returned";
  } catch (const BootEnded& end) {
    EXPECT_EQ(end.reason, BootEndReason::kDeadLoop);
  }
  // Taking the fault proves it was recorded once, and keeps the fixture's final check from failing
  // on it.
  EXPECT_EQ(machine.faults().Take(FaultKind::kDeadLoop), 1u);
}

TEST_F(BackendTest, SmcReachesTheSecureFirmwareModel) {
  ARM_SMC_ARGS args = {0x83000100, 1, 2, 3, 4, 5, 6, 7};
  ArmCallSmc(&args);
  EXPECT_EQ(args.Arg0, ARM_SMC_UNKNOWN_FUNCTION) << "no handler: unknown function";

  std::vector<uint64_t> seen;
  // The handler changes only x0 and x1, after copying all eight registers, so both directions of
  // the copy are checked.
  machine.SetSmcHandler([&](SmcCall& call) {
    seen.assign(std::begin(call.x), std::end(call.x));
    call.x[0] = 0;
    call.x[1] = 0xABCD;
  });
  args = {0x83000400, 0x10, 0x20, 0x30, 0, 0, 0, 0x70};
  ArmCallSmc(&args);
  EXPECT_EQ(seen, (std::vector<uint64_t>{0x83000400, 0x10, 0x20, 0x30, 0, 0, 0, 0x70}));
  EXPECT_EQ(args.Arg0, 0u);
  EXPECT_EQ(args.Arg1, 0xABCDu);
}

TEST_F(BackendTest, FixedAreasMapToTheirBackingOrFault) {
  RamRegion& block = machine.bus().AddRam(0x700A0F80000, 0x80000, "boot configuration block");
  auto* p = static_cast<UINT8*>(MapFixedArea(0x700A0F80388, 4));
  ASSERT_EQ(p, block.HostPointer(0x700A0F80388));
  p[0] = 1;
  // The byte written through the host pointer is the lowest of the four read, and the other three
  // are still zero.
  EXPECT_EQ(machine.bus().Read(0x700A0F80388, 4), 1u);

  void* pool = machine.memory().Allocate(32, 16, ~0ull, 1, "pool");
  EXPECT_EQ(MapFixedArea(reinterpret_cast<UINT64>(pool), 32), pool);
  machine.memory().Free(pool, "test");

  // The block ends at 0x700A1000000 and this range at 0x700A1000010, so its last 16 bytes have no
  // backing.
  EXPECT_EQ(MapFixedArea(0x700A0FFFFF0, 0x20), nullptr) << "runs past the block";
  EXPECT_EQ(machine.faults().Take(FaultKind::kUnmappedFixedArea, 0x700A0FFFFF0), 1u);
}

TEST_F(BackendTest, InterruptMaskIsMachineState) {
  EXPECT_TRUE(GetInterruptState());
  DisableInterrupts();
  EXPECT_FALSE(machine.interrupts_enabled());
  EnableInterrupts();
  EXPECT_TRUE(GetInterruptState());
}

TEST_F(BackendTest, TheDataBarrierShowsInTracesThatAskForBarriers) {
  machine.bus().AddRam(0x1000, 0x1000, "test RAM");
  auto ordered = machine.trace().Start({.barriers = true});
  auto accesses_only = machine.trace().Start();
  MmioWrite32(0x1000, 1);
  ArmDataSynchronizationBarrier();
  MmioWrite32(0x1004, 2);

  const auto& seen = ordered->Accesses();
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0].address, 0x1000u);
  EXPECT_EQ(seen[1].kind, AccessKind::kBarrier);
  // rfind from position 0 can match only at the start, so the text after the prefix is not
  // checked.
  EXPECT_EQ(Describe(seen[1]).rfind("DSB SY @ ", 0), 0u);
  EXPECT_EQ(seen[2].address, 0x1004u);
  EXPECT_EQ(ordered->Writes().size(), 2u);
  EXPECT_EQ(accesses_only->Accesses().size(), 2u) << "a plain trace holds bus accesses only";
}

}  // namespace
}  // namespace host
