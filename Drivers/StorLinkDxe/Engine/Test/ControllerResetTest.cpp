// The system controller's reset of a controller before its probe: the
// writes of each layout and version, a poll that times out (logged, the
// sequence goes on), and the final poll that needs both statuses at once.

#include <gtest/gtest.h>

#include "Host/Machine/MemoryMap.h"
#include "Test/SasBoardTest.h"

namespace storlink_test {
namespace {

namespace memory_map = host::memory_map;
using Lag = host::SasSystemController::StatusLag;

uint64_t SystemBase(unsigned socket) {
  return memory_map::InSocket(memory_map::kSasSystemController, socket).base;
}

class ControllerResetTest : public SasBoardTest {
 protected:
  // Resets the controller of row and returns the writes to its socket's
  // system controller.
  std::vector<Write> Reset(unsigned row) {
    uint64_t base = SystemBase(row / 2);
    auto journal = Journal(base, base + host::SasSystemController::kWindowSize - 1);
    SasControllerReset(gSasCtrlCfgBuiltIn[row].ResetBase, gSasCtrlCfgBuiltIn[row].CtrlId);
    return WritesOf(*journal);
  }
};

TEST_F(ControllerResetTest, EvenAndOddLayoutsWithAndWithoutTheVersionBit) {
  constexpr uint32_t kAll = 0x07FFFFFF;
  struct Case {
    const char* what;
    unsigned row;  // socket 0 has the version bit clear, socket 1 set
    std::vector<std::pair<uint64_t, uint32_t>> writes;  // offsets from the system controller
  } const cases[] = {
      {"even, version bit clear", 0,
       {{0x3010, 0x00350500}, {0xA18, kAll}, {0x324, kAll}, {0xA1C, kAll}, {0x320, kAll}}},
      {"odd, version bit clear", 1,
       {{0x3014, 0x00350500}, {0xA40, kAll}, {0x344, kAll}, {0xA44, kAll}, {0x340, kAll}}},
      {"even, version bit set", 2, {{0xA18, kAll}, {0x324, kAll}, {0xA1C, kAll}, {0x320, kAll}}},
      {"odd, version bit set", 3, {{0xA40, kAll}, {0x344, kAll}, {0xA44, kAll}, {0x340, kAll}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<Write> expected;
    for (const auto& [offset, value] : c.writes) expected.push_back({SystemBase(c.row / 2) + offset, value});
    EXPECT_EQ(Reset(c.row), expected);
    EXPECT_FALSE(controller(c.row).HeldInReset());
  }
  EXPECT_FALSE(Logged("timeout"));
}

TEST_F(ControllerResetTest, APollThatTimesOutIsLoggedAndTheSequenceGoesOn) {
  struct Case {
    const char* what;
    host::SasSystemController::SlotOptions options;
    const char* line;
  } const cases[] = {
      {"reset status never follows", {{0, true}, {}, {}}, "step 3 SC_SAS_RESET_ST timeout\n"},
      {"clock status never follows", {{}, {0, true}, {}}, "step 5 SC_SAS_ICG_ST timeout\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ClearLog();
    systemController(0).SetSlotOptions(0, c.options);
    uint64_t start = machine().clock().Now();
    EXPECT_EQ(Reset(0).size(), 5u);  // every write of the sequence still happens
    EXPECT_EQ(Log(), c.line);
    // 4999 polls a millisecond apart.
    EXPECT_GE(machine().clock().Now() - start, 4999ull * 1000 * 1000);
    EXPECT_FALSE(controller(0).HeldInReset());
  }

  // Statuses that follow a few polls late are waited for.
  ClearLog();
  systemController(0).SetSlotOptions(0, {Lag{3}, Lag{3}, {}});
  Reset(0);
  EXPECT_EQ(Log(), "");
}

TEST_F(ControllerResetTest, TheLastPollNeedsBothFinalValuesInOneRead) {
  // Each status shows its final value only on every other read of the
  // two, so within one poll (reset status, then clock status) they never
  // both do; each alone is seen many times.
  const uint64_t reset_status = 0x5A18;
  const uint64_t clock_status = 0x5320;
  auto& block = systemController(0);
  bool even = true;
  bool released = false;
  block.At(0xA1C).on_write = [&](uint64_t, uint64_t) { released = true; };
  block.At(reset_status).on_read = [&](uint64_t) -> uint64_t {
    even = !even;
    return released && even ? 0 : 0x0593FCFF;
  };
  block.At(clock_status).on_read = [&](uint64_t) -> uint64_t {
    even = !even;
    return released && even ? 0x0D93FCFF : 0x08000000;
  };
  Reset(0);
  EXPECT_EQ(Log(), "step 8 timeout\n");
}

}  // namespace
}  // namespace storlink_test
