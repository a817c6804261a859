// I2CInit: the bus recovery sequences of ports 0, 1 and 4, register by
// register and in time, the controller's standard-mode programming, and
// how it ends on a bus or controller that does not play along.

#include <Library/BoardAccessLib.h>

#include <vector>

#include "Host/Machine/AccessTrace.h"
#include "I2cTestFixture.h"

namespace i2c_test {
namespace {

using host::I2cController;

constexpr UINT64 S1 = 0x200000000000;

// One register write of the recovery: where, what, and how long after the
// write before it (0 for the first).
struct RecoveryWrite {
  uint64_t address;
  uint32_t value;
  uint64_t after_us;
};

// Ports 0 and 1: pin registers A and B at D + 0x190000, GPIO data and
// direction at D + 0x110000 and + 0x110004 (SCL bit S, SDA bit T), reset
// request and release at D + 0xC30 and + 0xC34 (bit R). The GPIO registers
// start at 0.
std::vector<RecoveryWrite> Die3Recovery(uint64_t d, uint32_t a, uint32_t b, uint32_t s,
                                        uint32_t r) {
  std::vector<RecoveryWrite> w = {
      {d + 0x190000 + a, 1, 0}, {d + 0x190000 + b, 1, 10}, {d + 0x110004, s, 10},
      {d + 0x110004, s, 10},    {d + 0x110000, 0, 10},     {d + 0x110000, s, 50000},
  };
  for (int pulse = 0; pulse < 9; ++pulse) {
    w.push_back({d + 0x110000, 0, 5});
    w.push_back({d + 0x110000, s, 5});
  }
  w.push_back({d + 0x190000 + a, 0, 5});
  w.push_back({d + 0x190000 + b, 0, 10});
  w.push_back({d + 0xC30, r, 10});
  w.push_back({d + 0xC34, r, 10000});
  return w;
}

// Port 4: pins at D + 0x10002C and + 0x100028, GPIO at D + 0x120000 and
// + 0x120004 (SCL bit 24, SDA bit 23), reset at D + 0x70A98 and + 0x70A9C.
std::vector<RecoveryWrite> Die0Recovery(uint64_t d) {
  std::vector<RecoveryWrite> w = {
      {d + 0x10002C, 1, 0},
      {d + 0x100028, 1, 10},
      {d + 0x120004, 1u << 24, 10},
      {d + 0x120004, 1u << 24, 0},
  };
  for (int pulse = 0; pulse < 9; ++pulse) {
    w.push_back({d + 0x120000, 0, pulse == 0 ? 10u : 5u});
    w.push_back({d + 0x120000, 1u << 24, 5});
  }
  w.push_back({d + 0x10002C, 0, 5});
  w.push_back({d + 0x100028, 0, 10});
  w.push_back({d + 0x70A98, 1, 10});
  w.push_back({d + 0x70A9C, 1, 10000});
  return w;
}

using I2cInitTest = I2cDriverTest;

TEST_F(I2cInitTest, RecoverySequencesOfPorts014) {
  struct Case {
    UINT32 socket;
    UINT32 port;
    std::vector<RecoveryWrite> writes;
  } const cases[] = {
      {0, 0, Die3Recovery(0x94000000, 0x88, 0x84, 1u << 17, 1)},
      {0, 1, Die3Recovery(0x94000000, 0x90, 0x8C, 1u << 19, 2)},
      {1, 1, Die3Recovery(0x94000000 + S1, 0x90, 0x8C, 1u << 19, 2)},
      {0, 4, Die0Recovery(0x201000000)},
      {1, 4, Die0Recovery(0x201000000 + S1)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.socket) + "." + std::to_string(c.port));
    host::I2cRecoveryRegisters& pins = controllers.Recovery(c.socket, c.port);
    pins.Reset();
    pins.ClearWrites();
    ASSERT_EQ(I2CInit(c.socket, c.port), EFI_SUCCESS);

    const auto& seen = pins.Writes();
    ASSERT_EQ(seen.size(), c.writes.size()) << pins.Transcript();
    for (size_t i = 0; i < seen.size(); ++i) {
      SCOPED_TRACE("write " + std::to_string(i));
      EXPECT_EQ(seen[i].address, c.writes[i].address);
      EXPECT_EQ(seen[i].value, c.writes[i].value);
      if (i > 0) {
        uint64_t gap = seen[i].time_ns - seen[i - 1].time_ns;
        EXPECT_GE(gap, c.writes[i].after_us * 1000);
        EXPECT_LT(gap, c.writes[i].after_us * 1000 + 1000);
      }
    }
    EXPECT_EQ(pins.pulses(c.port), c.port == 4 ? 9u : 10u) << "the long pulse counts too";
    EXPECT_FALSE(Controller(c.socket, c.port).held_in_reset());
    EXPECT_EQ(Controller(c.socket, c.port).Get(I2cController::kEnableStatus), 1u);
  }
}

TEST_F(I2cInitTest, ProgramsStandardModeMasterBetweenDisableAndEnable) {
  I2cController& controller = Controller(0, 2);
  // Bits 3, 4 and 7 and those above the low byte are kept.
  controller.Set(I2cController::kCon, 0x7FF);
  auto capture = machine.trace().Start({0, MAX_UINT64, host::AccessKind::kWrite});
  ASSERT_EQ(I2CInit(0, 2), EFI_SUCCESS);

  struct Write {
    uint64_t offset;
    uint32_t value;
  };
  const std::vector<Write> expected = {
      {I2cController::kEnable, 0},        {I2cController::kCon, 0x7FB},
      {I2cController::kSsSclHcnt, 0x493}, {I2cController::kSsSclLcnt, 0x4FE},
      {I2cController::kRxTl, 7},          {I2cController::kTxTl, 7},
      {I2cController::kIntrMask, 0},      {I2cController::kSdaHold, 0x00500050},
      {I2cController::kEnable, 1},
  };
  std::vector<host::BusAccess> writes = capture->Writes();
  ASSERT_EQ(writes.size(), expected.size()) << "port 2 has no recovery pins";
  for (size_t i = 0; i < writes.size(); ++i) {
    EXPECT_EQ(writes[i].address, 0x9C140000 + expected[i].offset) << i;
    EXPECT_EQ(writes[i].width, 4) << i;
    EXPECT_EQ(writes[i].value, expected[i].value) << i;
  }
  EXPECT_EQ(controller.Get(I2cController::kEnableStatus), 1u);
}

TEST_F(I2cInitTest, HeldBusesAndRefusals) {
  struct Case {
    const char* what;
    UINT32 socket;
    UINT32 port;
    I2cController::BusHold hold;
    EFI_STATUS status;
  } const cases[] = {
      {"recovery frees the bus", 0, 4, I2cController::BusHold::kUntilRecovered, EFI_SUCCESS},
      {"recovery frees port 1's bus", 0, 1, I2cController::BusHold::kUntilRecovered, EFI_SUCCESS},
      {"stuck for good", 0, 4, I2cController::BusHold::kForGood, EFI_DEVICE_ERROR},
      {"no recovery on port 3", 0, 3, I2cController::BusHold::kUntilRecovered, EFI_DEVICE_ERROR},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    I2cController& controller = Controller(c.socket, c.port);
    controller.HoldBus(c.hold);
    EXPECT_EQ(I2CInit(c.socket, c.port), c.status);
    EXPECT_EQ(controller.Get(I2cController::kEnableStatus), c.status == EFI_SUCCESS ? 1u : 0u);
    if (c.status != EFI_SUCCESS) {
      EXPECT_EQ(controller.Get(I2cController::kCon), 0x65u) << "not programmed";
    }
    controller.HoldBus(I2cController::BusHold::kNone);
  }

  // Nothing to initialise: no register of any kind is touched.
  SetBoard(1, 0x01);
  auto capture = machine.trace().Start();
  EXPECT_EQ(I2CInit(0, 10), EFI_INVALID_PARAMETER);
  EXPECT_EQ(I2CInit(1, 4), EFI_DEVICE_ERROR) << "socket 1 absent";
  EXPECT_EQ(I2CInit(1, 0), EFI_DEVICE_ERROR);
  EXPECT_TRUE(capture->Accesses().empty());
}

TEST_F(I2cInitTest, AControllerThatNeverReportsEnabledFailsAfterItsBoundedWait) {
  Controller(0, 2).SetNeverEnables(true);
  uint64_t start = machine.clock().Now();
  EXPECT_EQ(I2CInit(0, 2), EFI_DEVICE_ERROR);
  uint64_t spent = machine.clock().Now() - start;
  // 25000 polls of IC_ENABLE_STATUS, 50 us apart.
  EXPECT_GE(spent, 1'250'000'000u);
  EXPECT_LT(spent, 1'260'000'000u);
}

}  // namespace
}  // namespace i2c_test
