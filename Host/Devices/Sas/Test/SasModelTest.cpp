// The SAS controller model and the system controller block that resets it,
// as the "sas" board part wires them: idle and busy readings, registers
// that only the hardware writes, the reset lines and their lagging status.

#include <gtest/gtest.h>

#include "Host/Board/Board.h"
#include "Host/Board/PartsTable.h"
#include "Host/Devices/Sas/SasPart.h"
#include "Host/Machine/MemoryMap.h"
#include "Host/Testing/BoardTest.h"

namespace {

using host::SasController;
using host::SasSystemController;
namespace memory_map = host::memory_map;

const uint64_t kBar0 = memory_map::SasControllerWindow(0).base;
const uint64_t kBar1 = memory_map::SasControllerWindow(1).base;
const uint64_t kSystem0 = memory_map::kSasSystemController.base;

class SasModelTest : public host::testing::BoardTest {
 protected:
  // Row 1 is busy and row 0 is not, so one board gives both sets of readings. A derived fixture
  // passes its own board text instead.
  explicit SasModelTest(std::string board = R"({"sas": [{"row": 0}, {"row": 1, "busy": true}]})")
      : BoardTest({{"sas"}, std::move(board)}) {}
  uint32_t Read(uint64_t address) { return static_cast<uint32_t>(machine().bus().Read(address, 4)); }
  void Write(uint64_t address, uint32_t value) { machine().bus().Write(address, 4, value); }
};

// Each row is read on the idle and on the busy controller, then written on the idle one and read
// again, which shows that the written value was not stored. The last row reads the same on both,
// so it does not depend on the busy setting.
TEST_F(SasModelTest, IdleAndBusyControllers) {
  struct Reading {
    uint64_t offset;
    uint32_t idle, busy;
  } const readings[] = {
      {SasController::kProcessorStatus, 0, 0x80000},
      {SasController::kAxiMasterStatus, 0, 1},
      {SasController::kAxiStatus, 3, 0},
      {SasController::PhyRegister(0, SasController::kDmaTxStatus), 1u << 22, 0},
      {SasController::PhyRegister(3, SasController::kDmaRxStatus), 3u << 26, 0},
      {0x028, 0xFFFFFFFF, 0xFFFFFFFF},
  };
  for (const Reading& r : readings) {
    SCOPED_TRACE(r.offset);
    EXPECT_EQ(Read(kBar0 + r.offset), r.idle);
    EXPECT_EQ(Read(kBar1 + r.offset), r.busy);
    // Only the hardware writes them.
    Write(kBar0 + r.offset, 0x12345678);
    EXPECT_EQ(Read(kBar0 + r.offset), r.idle);
  }
}

TEST_F(SasModelTest, RegistersAndStrayOffsets) {
  // Queue registers repeat every 0x14 bytes, so queue 15's depth is at 0x268 + 0x12C = 0x394.
  Write(kBar0 + 0x268 + 0x14 * 15, 7);  // DQ 15 depth
  EXPECT_EQ(Read(kBar0 + 0x268 + 0x14 * 15), 7u);
  Write(kBar0 + SasController::PhyRegister(7, 0x236C), 0xAD40);
  EXPECT_EQ(Read(kBar0 + SasController::PhyRegister(7, 0x236C)), 0xAD40u);

  // Interrupt status is write-1-to-clear.
  auto& controller = part<host::SasPart>().controller(0);
  // Set plays the hardware's part and puts both bits in directly. The bus write of 0x4 then clears
  // bit 2 only, so 0x5 becomes 0x1.
  controller.Set(SasController::kCompletionStatus, 0x5);
  Write(kBar0 + SasController::kCompletionStatus, 0x4);
  EXPECT_EQ(Read(kBar0 + SasController::kCompletionStatus), 0x1u);

  // No register at 0x004, and only aligned 32-bit accesses.
  Read(kBar0 + 0x004);
  EXPECT_EQ(machine().faults().Take(host::FaultKind::kDevice, kBar0 + 0x004), 1u);
  // The offset is aligned here and only the 2-byte width is wrong, so the fault comes from the
  // access size.
  machine().bus().Read(kBar0 + 0x008, 2);
  EXPECT_EQ(machine().faults().Take(host::FaultKind::kDevice, kBar0 + 0x008), 1u);
}

TEST_F(SasModelTest, SystemResetHoldsTheControllerAndReports) {
  const auto& slot = SasSystemController::kSlotLayout[0];
  // A nonzero value is stored first so that the read of 0 at the end proves the reset cleared the
  // register.
  Write(kBar0 + 0x068, 0x0FFF0400);
  EXPECT_EQ(Read(kSystem0 + slot.reset_status), 0u);
  EXPECT_EQ(Read(kSystem0 + slot.clock_status), 0x0D93FCFFu);

  // All 27 lines are asserted but only the reported ones show: 0x07FFFFFF & 0x0593FCFF =
  // 0x0593FCFF. This slot has no lag, so the first read already has the new value.
  Write(kSystem0 + slot.assert_reset, 0x07FFFFFF);
  EXPECT_EQ(Read(kSystem0 + slot.reset_status), 0x0593FCFFu);
  EXPECT_TRUE(part<host::SasPart>().controller(0).HeldInReset());
  Read(kBar0 + 0x068);
  EXPECT_EQ(machine().faults().Take(host::FaultKind::kDevice, kBar0 + 0x068), 1u);
  // The other controller of the socket runs on.
  EXPECT_FALSE(part<host::SasPart>().controller(1).HeldInReset());

  Write(kSystem0 + slot.clock_off, 0x07FFFFFF);
  // With every line gated no line bit is left in the reading, and 0x08000000 remains because
  // Update always ORs it in.
  EXPECT_EQ(Read(kSystem0 + slot.clock_status), 0x08000000u);
  Write(kSystem0 + slot.deassert_reset, 0x07FFFFFF);
  Write(kSystem0 + slot.clock_on, 0x07FFFFFF);
  EXPECT_EQ(Read(kSystem0 + slot.reset_status), 0u);
  EXPECT_EQ(Read(kSystem0 + slot.clock_status), 0x0D93FCFFu);
  // Out of reset with its registers at their reset values.
  EXPECT_EQ(Read(kBar0 + 0x068), 0u);

  Write(kSystem0 + slot.setting, 0x00350500);
  EXPECT_EQ(Read(kSystem0 + slot.setting), 0x00350500u);
}

TEST_F(SasModelTest, EngineResetOfControllerOne) {
  // Controller 1: reset at ResetBase + 0xA18, status at + 0x5A0C.
  const uint64_t reset = kSystem0 + 0xA40 + 0xA18;
  const uint64_t status = kSystem0 + 0xA40 + 0x5A0C;
  // These are the engine's lines alone. The system reset lines of the slot stay released, so the
  // controller being held shows that either mask is enough.
  Write(reset, 0x7FFFF);
  EXPECT_EQ(Read(status), 0x7FFFFu);
  EXPECT_TRUE(part<host::SasPart>().controller(1).HeldInReset());
  Write(reset + 4, 0x7FFFF);
  EXPECT_EQ(Read(status), 0u);
  EXPECT_FALSE(part<host::SasPart>().controller(1).HeldInReset());
}

class SasLaggingStatusTest : public SasModelTest {
 protected:
  // The settings cover the forms a lag can take in the board text: a number, the word never, and a
  // hexadecimal string. Row 1 is left out, so rows need not be consecutive.
  SasLaggingStatusTest()
      : SasModelTest(R"({"sas": [{"row": 0, "resetReadyAfterPolls": 2,
                                  "clockReadyAfterPolls": "never"},
                                 {"row": 2, "engineResetReadyAfterPolls": "0x1"}]})") {}
};

TEST_F(SasLaggingStatusTest, StatusFollowsAfterItsPolls) {
  const auto& slot = SasSystemController::kSlotLayout[0];
  Write(kSystem0 + slot.assert_reset, 0x07FFFFFF);
  // The two stale reads use up the two polls, and the third gets the target. An extra status read
  // anywhere before them would still be harmless, but one between them would shift the count.
  EXPECT_EQ(Read(kSystem0 + slot.reset_status), 0u);
  EXPECT_EQ(Read(kSystem0 + slot.reset_status), 0u);
  EXPECT_EQ(Read(kSystem0 + slot.reset_status), 0x0593FCFFu);
  Write(kSystem0 + slot.clock_off, 0x07FFFFFF);
  // No number of reads brings the change through. The reading stays at the value Attach gave it,
  // clock running.
  for (int poll = 0; poll < 10; ++poll) EXPECT_EQ(Read(kSystem0 + slot.clock_status), 0x0D93FCFFu);

  // Controller 2 lives on socket 1; its engine reset status lags one read.
  const uint64_t system1 = memory_map::InSocket(memory_map::kSasSystemController, 1).base;
  // 21 bits are written but the status shows the low 19: 0x1FFFFF & 0x7FFFF = 0x7FFFF. The first
  // read below uses up the single poll.
  Write(system1 + 0xA18 + 0xAE0, 0x1FFFFF);
  EXPECT_EQ(Read(system1 + 0xA18 + 0x5A70), 0u);
  EXPECT_EQ(Read(system1 + 0xA18 + 0x5A70), 0x7FFFFu);
}

// Each text must make LoadText throw, with the offending key or path in the message. A missing row
// is reported under the same path as one out of range. ADD_FAILURE is reached only if the text was
// accepted.
TEST(SasBoardFileTest, RefusesWhatTheSocHasNot) {
  struct Case {
    const char* board;
    const char* problem;
  } const cases[] = {
      {R"({"sas": [{"row": 4}]})", "sas[0].row"},
      {R"({"sas": [{"busy": true}]})", "sas[0].row"},
      {R"({"sas": [{"row": 0, "resetReadyAfterPolls": "soon"}]})", "resetReadyAfterPolls"},
      {R"({"sas": [{"row": 0, "typo": 1}]})", "typo"},
      {R"({"sas": {"row": 0}})", "sas"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.board);
    // A new board for each case keeps one refused text from affecting the next.
    host::board::Board board(host::board::MakeBoardParts({"sas"}));
    try {
      board.LoadText(c.board);
      ADD_FAILURE() << "accepted";
    } catch (const host::board::BoardError& error) {
      EXPECT_NE(std::string(error.what()).find(c.problem), std::string::npos) << error.what();
    }
  }
}

}  // namespace
