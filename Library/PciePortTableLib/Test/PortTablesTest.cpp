// The port tables chosen by Setup, and the lane records when Setup cannot
// be read, on a board's boot configuration block and variable store.

#include <Library/BootConfigBlockLib.h>
#include <Library/PciePortTableLib.h>
#include <Library/SerdesAccessLib.h>
#include <OemSetupVariables.h>

#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "Host/Testing/BoardTest.h"

namespace {

constexpr uint32_t kNvBsRt =
    EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS;
constexpr UINT32 kStride = 8;

class PortTablesTest : public host::testing::BoardTest {
 protected:
  // No Setup variable is stored here, so a test that does not call PutSetup exercises the lane
  // records.
  PortTablesTest() : BoardTest({{"bootConfigBlock"}}) {}

  void SetUp() override {
    BoardTest::SetUp();
    // The stride is written before a test asks GetSerdesLaneRecord for an address.
    BootConfigWrite(BootConfigSerdesLaneRecordStride, kStride);
  }

  // All bytes but the two lane-split ones are zero. The size can be changed to make a Setup that
  // does not fit, but must stay above both offsets, since the bytes are stored by index.
  void PutSetup(uint8_t quilan6, uint8_t quilan8, size_t size = SETUP_VARIABLE_SIZE) {
    std::vector<uint8_t> setup(size, 0);
    setup[SETUP_VAR_QUILAN6_CONFIG] = quilan6;
    setup[SETUP_VAR_QUILAN8_CONFIG] = quilan8;
    variables().Put(SETUP_VARIABLE_NAME, gSetupVariableGuid, kNvBsRt, setup);
  }

  // Every lane record of a socket.
  void SetLaneRecords(UINT32 socket, UINT8 code, UINT8 lane_split) {
    // Every macro gets the same code and mode, so one call decides all twenty ports of the socket.
    // The other fields of a record are left alone.
    for (UINT32 macro = 0; macro < SERDES_MACRO_COUNT; ++macro) {
      UINTN record = GetSerdesLaneRecord(socket, macro);
      BootConfigWriteAt<UINT8>(record + OFFSET_OF(SERDES_LANE_RECORD, FunctionCode), code);
      BootConfigWriteAt<UINT8>(record + OFFSET_OF(SERDES_LANE_RECORD, LaneSplit), lane_split);
    }
  }

  // Width code by port, for every enabled port index.
  static std::map<UINT32, UINT32> EnabledPorts() {
    std::map<UINT32, UINT32> enabled;
    for (UINT32 port = 0; port < PCIE_PORT_INDEX_COUNT; ++port) {
      // The width is asked for before the enabled state is known, so that disabled ports are
      // checked too: they must report PCIE_WIDTH_NONE.
      UINT32 width = GetPortWidthCode(port);
      if (GetPortEnabled(port) != 0) {
        enabled[port] = width;
      } else {
        EXPECT_EQ(width, PCIE_WIDTH_NONE) << "disabled port " << port;
      }
    }
    return enabled;
  }
};

// Compares the full set of enabled ports, so a port that is wrongly on fails the test just as a
// missing one does.
TEST_F(PortTablesTest, SetupLaneSplitBytesChooseThePortTables) {
  const std::map<UINT32, UINT32> common = {{0, PCIE_WIDTH_X2}, {1, PCIE_WIDTH_X2}, {2, PCIE_WIDTH_X2},
                                           {3, PCIE_WIDTH_X2}, {18, PCIE_WIDTH_X4}};
  struct Case {
    uint8_t quilan6, quilan8;
    std::map<UINT32, UINT32> more;  // besides the common ports
  };
  // The values 0, 7 and 9 stand for settings the tables do not name: with Quilan6Config 7, port 4
  // is x8 and port 6 is gone.
  const Case cases[] = {
      {1, 1, {{4, PCIE_WIDTH_X4}, {6, PCIE_WIDTH_X4}, {8, PCIE_WIDTH_X8}, {12, PCIE_WIDTH_X8}}},
      {1, 2,
       {{4, PCIE_WIDTH_X4}, {6, PCIE_WIDTH_X4}, {8, PCIE_WIDTH_X4}, {10, PCIE_WIDTH_X4},
        {12, PCIE_WIDTH_X4}, {14, PCIE_WIDTH_X4}}},
      {1, 9, {{4, PCIE_WIDTH_X4}, {6, PCIE_WIDTH_X4}, {8, PCIE_WIDTH_X16}}},
      {7, 1, {{4, PCIE_WIDTH_X8}, {8, PCIE_WIDTH_X8}, {12, PCIE_WIDTH_X8}}},
      {0, 2,
       {{4, PCIE_WIDTH_X8}, {8, PCIE_WIDTH_X4}, {10, PCIE_WIDTH_X4}, {12, PCIE_WIDTH_X4},
        {14, PCIE_WIDTH_X4}}},
      {0, 0, {{4, PCIE_WIDTH_X8}, {8, PCIE_WIDTH_X16}}},
  };
  // Lane records that would enable everything: with Setup readable they
  // are not consulted.
  SetLaneRecords(0, PCIE_LANE_RECORD_PCIE_CODE_A, 4);
  // Socket 1's records would enable ports 20 to 39. None of these is expected, which shows that a
  // port missing from the tables is not looked up in the records.
  SetLaneRecords(1, PCIE_LANE_RECORD_PCIE_CODE_A, 4);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "Quilan6Config " << int{c.quilan6} << ", Quilan8Config "
                                    << int{c.quilan8});
    PutSetup(c.quilan6, c.quilan8);
    std::map<UINT32, UINT32> expected = common;
    // insert keeps an entry that already exists, so a case must not list a common port with
    // another width.
    expected.insert(c.more.begin(), c.more.end());
    EXPECT_EQ(EnabledPorts(), expected);

    // Port 25 (socket 1, root port 5) is in no table: the lookup leaves
    // what it was given.
    UINT8 enabled = 0xA5;
    UINT32 width = 0x5A;
    // The odd starting values would show any write to the outputs.
    EXPECT_EQ(GetPciePortCfgFromSetup(25, &enabled, &width), EFI_SUCCESS);
    EXPECT_EQ(enabled, 0xA5);
    EXPECT_EQ(width, 0x5Au);
  }
}

// No Setup is stored, so each port follows the function code and lane-split mode of its macro's
// record.
TEST_F(PortTablesTest, WithoutSetupTheLaneRecordsDecide) {
  using Slots = std::vector<std::pair<UINT32, UINT32>>;  // slot, width code
  struct Case {
    const char* what;
    UINT8 code, lane_split;
    Slots slots;  // the slots with a port
  };
  // The code 0 given for each slot has to equal PCIE_WIDTH_X2 for mode 4 to match.
  const Slots x2_everywhere = {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}, {6, 0}, {7, 0}};
  const Case cases[] = {
      {"mode 0 has no port", 1, 0, {}},
      {"mode 1: one x16", 1, 1, {{0, PCIE_WIDTH_X16}}},
      {"mode 2: two x8", 1, 2, {{0, PCIE_WIDTH_X8}, {4, PCIE_WIDTH_X8}}},
      {"mode 3: four x4", 1, 3, {{0, PCIE_WIDTH_X4}, {2, PCIE_WIDTH_X4}, {4, PCIE_WIDTH_X4}, {6, PCIE_WIDTH_X4}}},
      {"mode 4: eight x2", 1, 4, x2_everywhere},
      {"mode 5: x4 and x2",
       1,
       5,
       {{0, PCIE_WIDTH_X4}, {2, PCIE_WIDTH_X2}, {3, PCIE_WIDTH_X2}, {4, PCIE_WIDTH_X4}, {6, PCIE_WIDTH_X2},
        {7, PCIE_WIDTH_X2}}},
      {"mode 6: x2 and x4",
       1,
       6,
       {{0, PCIE_WIDTH_X2}, {1, PCIE_WIDTH_X2}, {2, PCIE_WIDTH_X4}, {4, PCIE_WIDTH_X2}, {5, PCIE_WIDTH_X2},
        {6, PCIE_WIDTH_X4}}},
      {"mode 7 is beyond the tables: absent", 1, 7, {}},
      {"mode 255 is beyond the tables: absent", 1, 255, {}},
      {"function code 3 as 1", 3, 4, x2_everywhere},
      {"function code 2 carries no PCIe", 2, 4, {}},
      {"function code 0 carries no PCIe", 0, 1, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Socket 0's records are not written in this test, and no port below 20 is expected, so they
    // must enable nothing.
    SetLaneRecords(1, c.code, c.lane_split);
    std::map<UINT32, UINT32> expected;
    // Socket 1's positions 0..7 (macros 5 and 6) and 8..15 (8, 7, 10)
    // are slots 0..7 of their groups.
    for (const auto& [slot, width] : c.slots) {
      // Socket 1 starts at port 20. In mode 2, slot 4 stands for ports 24 and 32, both x8.
      expected[20 + slot] = width;
      expected[28 + slot] = width;
    }
    // Positions 16..19 (macros 4 and 9) are slots 0..3 too.
    for (const auto& [slot, width] : c.slots) {
      // These two macros have four ports between them, so slots 4 to 7 have no counterpart: mode 2
      // adds port 36 but no second x8 port.
      if (slot < 4) expected[36 + slot] = width;
    }
    EXPECT_EQ(EnabledPorts(), expected);
    UINT8 enabled = 0xA5;
    // Passing NULL for the width is allowed, and the failed read must not write the enabled byte.
    EXPECT_EQ(GetPciePortCfgFromSetup(20, &enabled, NULL), EFI_NOT_FOUND);
    EXPECT_EQ(enabled, 0xA5) << "untouched";
  }
}

// Setup and the lane records are given different answers, so the result tells which source was
// used.
TEST_F(PortTablesTest, ASetupLargerThanItsRecordCountsAsUnreadable) {
  SetLaneRecords(0, PCIE_LANE_RECORD_PCIE_CODE_A, 1);
  // One byte too many is enough for the read to fail. Had it succeeded, port 0 would be x2.
  PutSetup(1, 1, SETUP_VARIABLE_SIZE + 1);
  UINT8 enabled = 0;
  EXPECT_EQ(GetPciePortCfgFromSetup(0, &enabled, NULL), EFI_NOT_FOUND);
  // The lane records: one x16 port at position 0 of each group.
  EXPECT_EQ(GetPortWidthCode(0), PCIE_WIDTH_X16);
  // The Setup tables have port 1 enabled, while slot 1 of mode 1 is empty.
  EXPECT_EQ(GetPortEnabled(1), 0);
}

TEST_F(PortTablesTest, RootPortsMapToTheirMacros) {
  // The map is written out again here, so a changed entry in the library's own table is noticed.
  const UINT32 expected[PCIE_ROOT_PORTS_PER_SOCKET] = {5, 5, 5, 5, 6, 6, 6, 6, 8, 8, 8, 8, 7, 7, 10, 10, 4, 4, 9, 9};
  for (UINT32 port = 0; port < PCIE_PORT_INDEX_COUNT; ++port) {
    // Running over both sockets checks the wrap: port 25 must give the same macro as port 5.
    EXPECT_EQ(PcieRootPortMacro(port), expected[port % 20]) << port;
    EXPECT_EQ(GetPortLaneRecord(port), GetSerdesLaneRecord(port / 20, expected[port % 20])) << port;
  }
  // The first index past the end gets no record, although PcieRootPortMacro would wrap it round to
  // position 0.
  EXPECT_EQ(GetPortLaneRecord(PCIE_PORT_INDEX_COUNT), SERDES_LANE_RECORD_NONE);
}

}  // namespace
