// The engine's reset after a failed probe: the idle checks only log, the
// reset records of controllers 0 to 2, a status that never comes, and the
// zero records of controllers 3 to 5.

#include <gtest/gtest.h>

#include <memory>

#include "Engine/VerdoRegisters.h"
#include "Host/Machine/MemoryMap.h"
#include "Test/SasBoardTest.h"

namespace storlink_test {
namespace {

namespace memory_map = host::memory_map;

const uint64_t kSystem0 = memory_map::kSasSystemController.base;
const uint64_t kSystem1 = memory_map::InSocket(memory_map::kSasSystemController, 1).base;

class EngineResetTest : public SasBoardTest {
 protected:
  // An engine card of a controller as the probe binds it.
  std::unique_ptr<VERDO_CARD> CardOf(unsigned id, unsigned row) {
    auto card = std::make_unique<VERDO_CARD>();
    card->uiCardId = id;
    card->ulRegBase = memory_map::SasControllerWindow(row).base;
    card->ulResetBase = gSasCtrlCfgBuiltIn[row].ResetBase;
    return card;
  }
  std::unique_ptr<host::TraceCapture> SystemJournal(unsigned socket) {
    uint64_t base = socket == 0 ? kSystem0 : kSystem1;
    return Journal(base, base + host::SasSystemController::kWindowSize - 1);
  }
};

TEST_F(EngineResetTest, TheRecordOfEachControllerResetsIt) {
  struct Case {
    unsigned row;
    uint64_t system, reset, clock_disable, clock_enable;
    uint32_t mask;
  } const cases[] = {
      {0, kSystem0, 0xA18 + 0xA60, 0xA18 + 0x33C, 0xA18 + 0x338, 0x7FFFF},
      {1, kSystem0, 0xA40 + 0xA18, 0xA40 + 0x31C, 0xA40 + 0x318, 0x7FFFF},
      {2, kSystem1, 0xA18 + 0xAE0, 0xA18 + 0x3AC, 0xA18 + 0x3A8, 0x1FFFFF},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.row);
    auto card = CardOf(c.row, c.row);
    auto journal = SystemJournal(c.row / 2);
    EXPECT_EQ(Verdo_ExecuteResetHW(card.get()), 0);
    std::vector<Write> expected = {{c.system + c.reset, c.mask},
                                   {c.system + c.clock_disable, c.mask},
                                   {c.system + c.reset + 4, c.mask},
                                   {c.system + c.clock_enable, c.mask}};
    EXPECT_EQ(WritesOf(*journal), expected);
    EXPECT_FALSE(controller(c.row).HeldInReset());
  }
}

TEST_F(EngineResetTest, ABusyControllerIsLoggedAndStillReset) {
  auto card = CardOf(1, 1);  // the board's busy controller
  auto journal = SystemJournal(0);
  Verdo_ResetHW(card.get());
  EXPECT_TRUE(Logged("]Card:1 phy 0 DMA not idle, DmaTxSts(0x0), DmaRxSts(0x0)\n"));
  EXPECT_TRUE(Logged("]Card:1 prepare reset hw failed, but still reset hw!\n"));
  EXPECT_FALSE(Logged("execute reset hw failed"));
  EXPECT_EQ(WritesOf(*journal).size(), 4u);
  EXPECT_EQ(card->ulRegBase, 0u);  // forgotten

  // Each idle check on its own: the processor and the AXI bus read busy too.
  card = CardOf(1, 1);
  ClearLog();
  EXPECT_EQ(Verdo_WaitAxiBusIdle(card.get()), -1);
  EXPECT_TRUE(Logged("]Card:1 axi master bus not idle 0x1 \n"));
  for (unsigned phy = 0; phy < 4; ++phy) {
    controller(1).Set(host::SasController::PhyRegister(phy, 0x2200), host::SasController::kDmaTxIdle);
    controller(1).Set(host::SasController::PhyRegister(phy, 0x2224), host::SasController::kDmaRxIdle);
  }
  ClearLog();
  EXPECT_EQ(Verdo_WaitDmaTxRxIdle(card.get()), -1);
  EXPECT_EQ(Log().substr(Log().find(']') + 1), "Card:1 ulIombProc1Status =0x80000\n");

  // An idle controller passes both.
  card = CardOf(0, 0);
  ClearLog();
  EXPECT_EQ(Verdo_PrepareResetHW(card.get()), 0);
  EXPECT_EQ(Log(), "");
}

TEST_F(EngineResetTest, AStatusThatDoesNotComeFailsWithItsLine) {
  struct Case {
    const char* what;
    uint32_t status;  // what the engine reset status keeps reading
    const char* line;
  } const cases[] = {
      {"never asserted", 0, "]Card:0 sas reset failed\n"},
      {"never released", 0x7FFFF, "]Card:0 sas dereset failed\n"},
  };
  const uint64_t reset = kSystem0 + 0xA18 + 0xA60;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ClearLog();
    systemController(0).At(0xA18 + 0x5A30).on_read = [&c](uint64_t) -> uint64_t { return c.status; };
    auto card = CardOf(0, 0);
    Verdo_ResetHW(card.get());
    EXPECT_TRUE(Logged(c.line));
    EXPECT_TRUE(Logged("]Card:0 execute reset hw failed!\n"));
    EXPECT_EQ(card->ulRegBase, 0u);
    // A reset that failed its check stops there: the controller may stay
    // held, and the failed probe gives it up.
    machine().bus().Write(reset + 4, 4, 0x7FFFF);
  }
}

TEST_F(EngineResetTest, ControllersThreeToFivePassOnZeroRecords) {
  // Controller 3's reset base, borrowed by 4 and 5, whose rows have none.
  const uint64_t reset_base = gSasCtrlCfgBuiltIn[3].ResetBase;
  for (unsigned id = 3; id <= 5; ++id) {
    SCOPED_TRACE(id);
    auto card = CardOf(id, 3);
    auto journal = SystemJournal(1);
    EXPECT_EQ(Verdo_ExecuteResetHW(card.get()), 0);
    std::vector<Write> expected = {{reset_base, 0}, {reset_base, 0}, {reset_base + 4, 0}, {reset_base, 0}};
    EXPECT_EQ(WritesOf(*journal), expected);
  }
  EXPECT_EQ(Log(), "");
}

}  // namespace
}  // namespace storlink_test
