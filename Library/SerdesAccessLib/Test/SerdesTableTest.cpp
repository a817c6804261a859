// The macro table's bases and built-in values, the lane records and the
// macro mode their function code gives.

#include <Library/BootConfigBlockLib.h>

#include "SerdesAccessFixture.h"

namespace serdes_test {
namespace {

using SerdesTableTest = SerdesAccessTest;

TEST_F(SerdesTableTest, BasesOfBothGenerationsOnBothSockets) {
  struct Case {
    UINT32 socket, macro;
    UINT64 cs_base, ctrl_base;
  };
  // The control bases follow a pattern: 0x200200000 plus 0x10000 for each macro, plus
  // 0x200000000000 for socket 1. Macro 4 on socket 1 therefore gives 0x200200240000.
  const Case cases[] = {
      {0, 0, 0x100200000, 0x200200000},
      {0, 10, 0x148700000, 0x2002A0000},
      {1, 4, 0x200148400000, 0x200200240000},
  };
  // The table is recomputed, not merely right from the start.
  gSerdesMacroInfo[1][4].CsBase = 0;
  gSerdesMacroInfo[0][10].CtrlBase = 0;
  InitSerdesWindowTable();
  for (const Case& c : cases) {
    const SERDES_MACRO_INFO* info = GetSerdesMacroInfo(c.socket, c.macro);
    // A null entry must end the test here, because the next lines dereference it.
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->CsBase, c.cs_base) << c.socket << "." << c.macro;
    EXPECT_EQ(info->CtrlBase, c.ctrl_base) << c.socket << "." << c.macro;
  }
  EXPECT_EQ(GetSerdesMacroInfo(4, 0), nullptr);
  EXPECT_EQ(GetSerdesMacroInfo(0, 11), nullptr);
}

// Macros 4 and 6 appear on socket 0 and on another socket: their PllSelect is 2 on socket 0 and 1
// elsewhere, while their other values stay the same.
TEST_F(SerdesTableTest, BuiltInValuesWithTheSocket0Exceptions) {
  struct Case {
    UINT32 socket, macro, pll_select, lane_count, service_slice, lane_flag;
  };
  const Case cases[] = {
      {0, 2, 3, 8, 0, 0}, {0, 3, 3, 4, 1, 0}, {0, 4, 2, 4, 1, 1},
      {0, 6, 2, 8, 0, 1}, {1, 4, 1, 4, 1, 1}, {3, 6, 1, 8, 0, 1},
  };
  for (const Case& c : cases) {
    // The array is indexed directly, so the Socket and Macro fields are checked against the
    // entry's own position.
    const SERDES_MACRO_INFO& info = gSerdesMacroInfo[c.socket][c.macro];
    EXPECT_EQ(info.Socket, c.socket);
    EXPECT_EQ(info.Macro, c.macro);
    EXPECT_EQ(info.PllSelect, c.pll_select) << c.socket << "." << c.macro;
    EXPECT_EQ(info.LaneCount, c.lane_count) << c.socket << "." << c.macro;
    EXPECT_EQ(info.ServiceSlice, c.service_slice) << c.socket << "." << c.macro;
    EXPECT_EQ(info.LaneFlag, c.lane_flag) << c.socket << "." << c.macro;
  }
}

// Records start at 0x1000 and are numbered socket by socket, eleven to a socket. Socket 1, macro 4
// is record 1 * 11 + 4 = 15, and with a stride of 0x14 it lies at 0x1000 + 0x12C = 0x112C.
TEST_F(SerdesTableTest, LaneRecordsLieByTheStrideWord) {
  SetBlockWord(BootConfigSerdesLaneRecordStride.Offset, 0x14);
  EXPECT_EQ(GetSerdesLaneRecord(0, 0), 0x1000u);
  EXPECT_EQ(GetSerdesLaneRecord(1, 4), 0x1000u + 15 * 0x14);
  // Byte 1 of a record, as the configuration service rewrites it.
  BootConfigWriteAt<UINT8>(GetSerdesLaneRecord(1, 4) + OFFSET_OF(SERDES_LANE_RECORD, LaneSplit), 3);
  EXPECT_EQ(BootConfigReadAt<UINT8>(0x1000 + 15 * 0x14 + 1), 3);

  EXPECT_EQ(GetSerdesLaneRecord(4, 0), SERDES_LANE_RECORD_NONE);
  EXPECT_EQ(GetSerdesLaneRecord(0, 11), SERDES_LANE_RECORD_NONE);
  // With this stride record 3 * 11 + 10 = 43 would start 0x2B0000 bytes after the first, so the
  // lookup must check the computed offset as well as the indices.
  SetBlockWord(BootConfigSerdesLaneRecordStride.Offset, 0x10000);
  EXPECT_EQ(GetSerdesLaneRecord(3, 10), SERDES_LANE_RECORD_NONE) << "past the block";
  // A field read through the no-record value yields 0.
  EXPECT_EQ(BootConfigReadAt<UINT8>(SERDES_LANE_RECORD_NONE + OFFSET_OF(SERDES_LANE_RECORD, TxInvert)), 0);
}

// The mapping is not one to one: codes 0 and 2 share mode 0, 3 and 4 share mode 2, 5 and 7 share
// mode 5, and 255 gives mode 4.
TEST_F(SerdesTableTest, MacroModeFromTheFunctionCode) {
  const struct {
    UINT8 code;
    UINT32 mode;
  } cases[] = {{0, 0}, {1, 1}, {2, 0}, {3, 2}, {4, 2}, {5, 5}, {6, 3}, {7, 5}, {255, 4}};
  SetBlockWord(BootConfigSerdesLaneRecordStride.Offset, 8);
  for (const auto& c : cases) {
    // The function code is byte 0 of the record. The stride must be set before this, since the
    // record's place is computed from it.
    SetBlockByte(GetSerdesLaneRecord(1, 7), c.code);
    EXPECT_EQ(GetSerdesMacroMode(1, 7), c.mode) << "code " << unsigned{c.code};
  }
}

}  // namespace
}  // namespace serdes_test
