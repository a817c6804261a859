// A macro's own behaviour seen from the bus: the lock after the power
// writes, a calibration that finishes only when asked for and waits again
// after the run bit clears, and the faults, by board file too.

#include <gtest/gtest.h>

#include "Host/Board/Board.h"
#include "Host/Board/PartsTable.h"
#include "Host/Devices/Serdes/SerdesMacros.h"
#include "Host/Devices/Serdes/SerdesPart.h"
#include "Host/Machine/MemoryMap.h"
#include "Host/Testing/MachineTest.h"

namespace host {
namespace {

namespace mm = memory_map;
using B = SerdesBehaviour;

// Drives the macros of socket 0 through bus accesses, so the window mapping and access rules are
// exercised along with the behaviour. Faults are set directly on the macro's behaviour object.
class SerdesBehaviourTest : public testing::MachineTest {
 protected:
  uint16_t Read(unsigned m, uint64_t index) {
    // A slice register's index is doubled to get its byte offset, and the access is a full 32-bit
    // word because the slice window refuses other widths.
    return static_cast<uint16_t>(machine.bus().Read(mm::SerdesSliceBlock(m).base + 2 * index, 4));
  }
  void Write(unsigned m, uint64_t index, uint16_t value) {
    machine.bus().Write(mm::SerdesSliceBlock(m).base + 2 * index, 4, value);
  }
  void Control(unsigned m, uint64_t offset, uint32_t value) {
    machine.bus().Write(mm::SerdesControlBlock(m).base + offset, 4, value);
  }
  // Reads until the bit shows, at most `limit` reads; the reads it took.
  uint64_t ReadsUntil(unsigned m, uint64_t index, unsigned bit, uint64_t limit = 10) {
    // Counting starts at 1, which leaves 0 free to mean that the bit never showed.
    for (uint64_t read = 1; read <= limit; ++read) {
      if ((Read(m, index) >> bit) & 1) return read;
    }
    return 0;
  }
  bool Done(unsigned m) { return (Read(m, B::kDone) >> B::kDoneBit) & 1; }
  // Makes the request and then sets the run bit. Callers clear the run bit before using it again,
  // so that each call starts a new run.
  void AskAndRun(unsigned m) {
    Write(m, 0x1FFE6, 0x8000);
    Write(m, B::kRunControl, 1);
  }

  SerdesMacros macros{machine, {0}};
};

TEST_F(SerdesBehaviourTest, ClockSliceLocksAfterThePowerWritesOfEachGeneration) {
  // Macro 5 stands for the older generation and macro 0 for the newer one; their power registers
  // differ, 0x2A18 and 0x2A1C.
  for (auto [macro, power] : {std::pair{5u, 0x2A18u}, std::pair{0u, 0x2A1Cu}}) {
    Control(macro, power, 0);
    EXPECT_EQ(Read(macro, B::kClockStatus), 0);
    Control(macro, power, 3);
    // The first kStatusPolls reads still show the bit clear and the next one shows it set.
    EXPECT_EQ(ReadsUntil(macro, B::kClockStatus, B::kClockStatusLockBit), B::kStatusPolls + 1) << macro;
    // The alternate status keeps its own count: the polls just made on the other register do not
    // shorten the wait here.
    EXPECT_EQ(ReadsUntil(macro, B::kClockStatusAlternate, B::kClockStatusAlternateLockBit), B::kStatusPolls + 1)
        << macro;
    Control(macro, power, 0);
    EXPECT_EQ(Read(macro, B::kClockStatus), 0) << "power removed";
  }
}

TEST_F(SerdesBehaviourTest, LockStuckForThePowerUpsItIsGiven) {
  // One power-up is to fail. The control write below uses it up, and the PLL0 power write counts
  // as the next power-up, which locks.
  macros.At(0, 5).behaviour().StickClockSliceLock(1);
  Control(5, 0x2A18, 3);
  // A limit of 100 reads, far above the usual wait, tells a stuck lock from a slow one.
  EXPECT_EQ(ReadsUntil(5, B::kClockStatus, B::kClockStatusLockBit, 100), 0u);
  Write(5, 16, 0x8000);  // PLL0 power
  EXPECT_NE(ReadsUntil(5, B::kClockStatus, B::kClockStatusLockBit), 0u);
}

TEST_F(SerdesBehaviourTest, DataSlicesPowerUpPerGeneration) {
  EXPECT_EQ((Read(5, B::DataSlice(3, 0x13E)) >> 6) & 1, 1) << "older slices are ready";
  // The older slices take power and show status in register 0x13C, at bit 12; the newer ones use
  // 0x100, at bit 7.
  Write(5, B::DataSlice(3, 0x13C), 0x8000);
  EXPECT_EQ(ReadsUntil(5, B::DataSlice(3, 0x13C), 12), B::kStatusPolls + 1);
  Write(0, B::DataSlice(3, 0x100), 0x8000);
  EXPECT_EQ(ReadsUntil(0, B::DataSlice(3, 0x100), 7), B::kStatusPolls + 1);
  // Sticks lane 2 only; lane 3 of the same macro powered up just above.
  macros.At(0, 0).behaviour().StickDataSlicePower(2);
  Write(0, B::DataSlice(2, 0x100), 0x8000);
  EXPECT_EQ(ReadsUntil(0, B::DataSlice(2, 0x100), 7, 100), 0u);
  macros.At(0, 5).behaviour().HoldDataSliceUnready(1);
  EXPECT_EQ((Read(5, B::DataSlice(1, 0x13E)) >> 6) & 1, 0);
}

TEST_F(SerdesBehaviourTest, TxFfeFollowsItsStartPulse) {
  Write(0, B::DataSlice(6, 0x1A), 0x0080);
  // One read shows the bit clear and the second shows it set.
  EXPECT_EQ(ReadsUntil(0, B::DataSlice(6, 0x36), 14), 2u);
  Write(0, B::DataSlice(6, 0x1A), 0);
  EXPECT_EQ(Read(0, B::DataSlice(6, 0x36)), 0);
}

// Walks through a run with no request, a requested run and a run asked for by a lane, with the run
// bit cleared between them.
TEST_F(SerdesBehaviourTest, CalibrationFinishesWhenAskedForAndWaitsAgainAfterTheRunBitClears) {
  Write(0, B::kRunControl, 1);
  machine.clock().Advance(B::kCalibrationNs);
  EXPECT_FALSE(Done(0)) << "nothing asked for";
  // Ends the run that had no request, so AskAndRun raises the run bit afresh.
  Write(0, B::kRunControl, 0);
  AskAndRun(0);
  machine.clock().Advance(B::kCalibrationNs / 2);
  EXPECT_FALSE(Done(0));
  // The two halves add up to kCalibrationNs, so the calibration must be done exactly at that time
  // and not before.
  machine.clock().Advance(B::kCalibrationNs / 2);
  EXPECT_TRUE(Done(0));
  Write(0, B::kRunControl, 0);
  EXPECT_FALSE(Done(0));
  // A lane's request (bit 7 of W(3, 0)) asks too.
  Write(0, 0x1FFE6, 0);
  Write(0, B::ApiWord(3, 0), 0x0080);
  Write(0, B::kRunControl, 1);
  machine.clock().Advance(B::kCalibrationNs);
  EXPECT_TRUE(Done(0));
  // The run bit was set three times, but the run nobody asked for does not count.
  EXPECT_EQ(macros.At(0, 0).behaviour().calibrations(), 2u);
}

TEST_F(SerdesBehaviourTest, StuckCalibrationsAreCountedFromTheFirstGiven) {
  // First 2, count 1: only the second calibration sticks, hence true, false, true below.
  macros.At(0, 1).behaviour().StickCalibrations(2, 1);
  for (bool finishes : {true, false, true}) {
    AskAndRun(1);
    machine.clock().Advance(B::kCalibrationNs);
    EXPECT_EQ(Done(1), finishes);
    Write(1, B::kRunControl, 0);
  }
}

TEST_F(SerdesBehaviourTest, SramErrorHoldsCalibrationsUntilAPartialReload) {
  macros.At(0, 2).behaviour().FailWithSramEcc(0x0456);
  AskAndRun(2);
  machine.clock().Advance(B::kCalibrationNs);
  EXPECT_FALSE(Done(2));
  EXPECT_EQ((Read(2, B::kErrorStatus) >> B::kSramEccBit) & 1, 1);
  EXPECT_EQ(Read(2, B::kErrorAddress), 0x0456);
  // Running again without a reload must not clear the error, which the next check shows.
  Write(2, B::kRunControl, 0);
  AskAndRun(2);
  machine.clock().Advance(B::kCalibrationNs);
  EXPECT_FALSE(Done(2)) << "no reload yet";
  Write(2, B::kRunControl, 0);
  // Writes the first kPartialReloadWords image words while the run bit is clear; zeros are enough
  // to count as a reload.
  for (uint64_t k = 0; k < B::kPartialReloadWords; ++k) Write(2, B::ImageWord(k), 0);
  AskAndRun(2);
  machine.clock().Advance(B::kCalibrationNs);
  EXPECT_TRUE(Done(2));
}

TEST_F(SerdesBehaviourTest, RomParityAndCorruptCellsAndWords) {
  macros.At(0, 3).behaviour().FailWithRomParity();
  AskAndRun(3);
  // Read without advancing the clock: the parity error shows as soon as the run starts.
  EXPECT_EQ((Read(3, B::kErrorStatus) >> B::kRomParityBit) & 1, 1);
  macros.At(0, 4).behaviour().FailWithSramEcc(0x1235, false);
  // Microcontroller RAM starts at index 0x10000 and has a 16-bit word at each even index, so the
  // byte at 0x1235 lies in the word at 0x11234.
  Write(4, 0x11234, 0xA5A5);
  EXPECT_NE(Read(4, 0x11234), 0xA5A5) << "the cell holding an odd address does not keep the pattern";
  macros.At(0, 6).behaviour().CorruptImageWord(0x1234);
  Write(6, B::ImageWord(0x1234), 0x1111);
  // The corrupted word differs from the 0x1111 written in bit 8 alone.
  EXPECT_EQ(Read(6, B::ImageWord(0x1234)), 0x1011);
}

// Loads faults from board text and checks the TX FFE one on the bus. The entries without a socket
// apply to socket 0.
TEST(SerdesPartFaultsTest, BoardFileFaultsReachTheirMacro) {
  board::Board board(board::MakeBoardParts({"serdes"}));
  board.LoadText(R"({"serdes": {"sockets": [0, 1], "faults": [
      {"socket": 1, "macro": 4, "fault": "calibration", "first": 2, "count": 1},
      {"macro": 0, "fault": "txFfe", "lane": 3},
      {"macro": 2, "fault": "sramEcc", "address": "0xFEC5", "keeps": false}]}})",
                 "faults.json");
  board.StartBoot(board::ResetKind::kPowerOn);
  uint64_t slice = mm::InSocket(mm::SerdesSliceBlock(0), 0).base;
  board.machine().bus().Write(slice + 2 * B::DataSlice(3, 0x1A), 4, 0x80);
  // The first read is discarded because a healthy lane shows the bit only on the second; the check
  // below is therefore made where the bit would be set.
  board.machine().bus().Read(slice + 2 * B::DataSlice(3, 0x36), 4);
  EXPECT_EQ(board.machine().bus().Read(slice + 2 * B::DataSlice(3, 0x36), 4), 0u) << "TX FFE stuck";
  board.ReleaseCore();
  board.EndBoot();
}

TEST(SerdesPartFaultsTest, BadFaultsAreRefusedWithTheirKey) {
  // Each entry breaks one rule: a macro past 10, a kind of the wrong generation, a missing or
  // excessive lane, an index past 0x3FFF, a key of another kind, an unknown kind, and a socket
  // missing from the default list.
  const char* bad[] = {
      R"({"macro": 11, "fault": "calibration"})",
      R"({"macro": 5, "fault": "txFfe", "lane": 1})",
      R"({"macro": 1, "fault": "dataSliceReady", "lane": 1})",
      R"({"macro": 5, "fault": "dataSlicePower"})",
      R"({"macro": 5, "fault": "dataSlicePower", "lane": 8})",
      R"({"macro": 5, "fault": "ramWord", "index": "0x4000"})",
      R"({"macro": 5, "fault": "calibration", "lane": 2})",
      R"({"macro": 5, "fault": "melted"})",
      R"({"socket": 1, "macro": 5, "fault": "romParity"})",
  };
  for (const char* fault : bad) {
    // A new board for each text, since faults append and would otherwise carry over between cases.
    board::Board board(board::MakeBoardParts({"serdes"}));
    std::string text = std::string(R"({"serdes": {"faults": [)") + fault + "]}}";
    EXPECT_THROW(board.LoadText(text, "bad.json"), board::BoardError) << fault;
  }
}

}  // namespace
}  // namespace host
