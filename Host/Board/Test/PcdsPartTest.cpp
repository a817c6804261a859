// The PCDs a boot starts with: every declared one at its default, the
// board's values by name or token, a later value replacing an earlier one,
// what the boot changed in the report, and every mistake refused with its
// key.

#include <gtest/gtest.h>

#include <PlatformPcdTable.h>

#include "Host/Board/Board.h"
#include "Host/Board/PartsTable.h"

namespace host::board {
namespace {

// The entries are loaded before StartBoot so that the power-on boot finds them. The board comes
// back with that boot still running, which is what lets the tests reach board->core().
std::unique_ptr<Board> Boot(const std::string& text) {
  auto board = std::make_unique<Board>(MakeBoardParts({"pcds"}));
  board->LoadText(text);
  board->StartBoot(ResetKind::kPowerOn);
  return board;
}

TEST(PcdsPartTest, EveryDeclaredPcdStartsAtItsDefault) {
  std::unique_ptr<Board> board = Boot("{}");
  for (const pcd::PlatformPcd& declared : pcd::kPlatformPcds) {
    // ASSERT leaves the test at the first missing token, before its value is asked for.
    ASSERT_TRUE(board->core().pcds().IsDefined(declared.token)) << declared.name;
    // A pointer PCD holds bytes rather than a number, so for these only being defined is checked.
    if (declared.type != pcd::PlatformPcdType::kPointer) {
      EXPECT_EQ(board->core().pcds().Value(declared.token), declared.default_value) << declared.name;
    }
  }
  // The 2 is written out here on purpose: the loop compares against the table itself and would
  // still pass if the table's default changed.
  EXPECT_EQ(board->core().pcds().Value(4), 2u) << "the TPM hash mask asks for SHA-256";
}

TEST(PcdsPartTest, TheBoardSetsValuesByNameOrTokenAndTheLastOneHolds) {
  std::unique_ptr<Board> board = Boot(R"({"pcds": [
    {"pcd": "NicPortBitmap", "value": "0x3F"},
    {"token": 9, "value": true},
    {"pcd": "CustomBmcName", "ascii": "Tolq"},
    {"token": 200, "type": "uint16", "value": 7},
    {"pcd": "NicPortBitmap", "value": 15}
  ]})");
  dxe::PcdDatabase& pcds = board->core().pcds();
  EXPECT_EQ(pcds.Value(16), 15u) << "the later entry replaces the earlier one";
  EXPECT_EQ(pcds.Value(9), 1u);
  // An "ascii" entry gives the characters alone: four letters make four bytes, with no terminating
  // zero.
  EXPECT_EQ(pcds.Bytes(8), (std::vector<uint8_t>{'T', 'o', 'l', 'q'}));
  EXPECT_EQ(pcds.Value(200), 7u) << "an undeclared token with its type";
}

TEST(PcdsPartTest, TheReportNamesThePcdsTheBootChanged) {
  std::unique_ptr<Board> board = Boot(R"({"pcds": [{"pcd": "NicPortBitmap", "value": 3}]})");
  dxe::PcdDatabase& pcds = board->core().pcds();
  // These writes go straight to the running boot's database, in the place of firmware.
  pcds.SetValue(73, 1);
  pcds.SetValue(16, 3);  // as the board set it: not a change
  pcds.SetBytes(8, std::vector<uint8_t>{0x41, 0x0A});
  board->ReleaseCore();
  BootRecord record = board->EndBoot();
  // The comparison is on the dumped text, so it also fixes the form: token 8 comes before 73
  // although 73 was set first, bytes are upper-case hex with spaces, and the 1 written to token 73
  // shows as true.
  EXPECT_EQ(record.report["pcdsSet"].dump(),
            R"([{"pcd":"CustomBmcName","token":8,"value":"41 0A"},)"
            R"({"pcd":"CertWarningFlag","token":73,"value":true}])");
}

TEST(PcdsPartTest, MistakesAreRefusedWithTheirKey) {
  struct Case {
    // A fragment of the message is enough; it is searched for in what(), not compared whole.
    const char* entry;
    const char* expected;
  };
  const Case cases[] = {
      {R"({"pcd": "NoSuchPcd", "value": 1})", "pcds[0].pcd: \"NoSuchPcd\" is not a declared PCD"},
      {R"({"pcd": "WarmBoot", "token": 23})", "not both"},
      {R"({"pcd": "WarmBoot", "type": "uint8"})", "pcds[0].type: PCD WarmBoot is declared with another type"},
      {R"({"pcd": "NicPortBitmap", "value": 256})", "pcds[0].value: does not fit"},
      {R"({"pcd": "NicPortBitmap", "value": true})", "pcds[0].value: must be a number"},
      {R"({"token": 300, "value": 1})", "token 300 is not declared: give its type"},
      {R"({"pcd": "CustomBmcName", "value": 1})", "takes data, not a value"},
      {R"({"pcd": "WarmBoot", "hex": "01"})", "takes a value, not data"},
      {R"({"pcd": "CustomBmcName", "maxSize": 2, "ascii": "abc"})", "longer than maxSize"},
      {R"({"pcd": "WarmBoot", "vlaue": 1})", "pcds[0].vlaue: unknown key"},
  };
  for (const Case& c : cases) {
    // Each case gets a new board, so its entry is at index 0 and nothing from an earlier case
    // remains.
    Board board(MakeBoardParts({"pcds"}));
    try {
      board.LoadText(std::string(R"({"pcds": [)") + c.entry + "]}");
      // Reached only when LoadText did not throw. The failure is recorded without leaving the
      // loop, so one run reports every case that goes wrong.
      ADD_FAILURE() << "accepted: " << c.entry;
    } catch (const BoardError& e) {
      EXPECT_NE(std::string(e.what()).find(c.expected), std::string::npos) << c.entry << " gave: " << e.what();
    }
  }
}

}  // namespace
}  // namespace host::board
