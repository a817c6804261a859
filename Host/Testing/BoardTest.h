// A GoogleTest fixture on a board assembled from the same board parts as
// dxe-sim. A test, or a fixture derived from this one, names the parts it
// needs and gives board-file text for their settings; SetUp reads it,
// powers the board on and builds the first boot (the machine, every named
// part's front end on it, a DXE core with the parts' contributions), then
// points the firmware's table pointers at that core (the base constructors
// of every image: boot and runtime services, DXE services, the HOB list,
// PCDs). The test fails at its end, or at a reboot, on any fault the
// machine recorded that the test did not take with
// machine().faults().Take(...).
//
//   class MyTest : public host::testing::BoardTest {
//    protected:
//     MyTest() : BoardTest({{"bootConfigBlock", "bmc", "ipmi"}, R"({"ipmi": {"pollCount": 20}})"}) {}
//   };

#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "Host/Board/Board.h"

namespace host::testing {

class BoardTest : public ::testing::Test {
 protected:
  struct Spec {
    std::vector<std::string_view> parts;  // names in the parts table
    std::string board = "{}";             // board-file text for their sections
  };
  explicit BoardTest(Spec spec);
  ~BoardTest() override;

  void SetUp() override;
  void TearDown() override;

  // Ends the boot (its faults checked) and builds the next one, started by
  // reset; the table pointers follow the new core.
  void Reboot(board::ResetKind reset);

  // Fails the test for every fault still in the log, and clears it.
  void ExpectNoFaults();

  board::Board& board() { return board_; }
  Machine& machine() { return board_.machine(); }
  dxe::DxeCore& core() { return board_.core(); }
  // The DXE core's state across boots: the variable store and the clock.
  dxe::VariableStore& variables() { return board_.variables(); }
  dxe::RealTimeClock& rtc() { return *board_.rtc(); }
  // A part of the board, by type; the test fails when the board lacks it.
  template <typename Part>
  Part& part() {
    return board_.Get<Part>("this test");
  }

 private:
  void PointFirmwareAtCore();

  std::string text_;
  board::Board board_;
};

}  // namespace host::testing
