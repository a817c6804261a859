/*
 * Checks how LoadBoard turns JSON board files into a BoardProfile: the accepted value forms, the
 * defaults, inheritance through "extends", path lookup and the error texts. Each test writes its
 * small board files into a folder of its own, loads one by name and compares fields or the
 * BoardError thrown. The folder is made before the test and removed after it, so tests share no
 * files.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "Host/DxeSim/BoardProfile.h"

namespace host::sim {
namespace {

namespace fs = std::filesystem;

class BoardProfileTest : public ::testing::Test {
 protected:
  // The folder carries the running test's name, so tests of this fixture running side by side do
  // not meet.
  void SetUp() override {
    dir_ = fs::path(::testing::TempDir()) /
           ("boards-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  void Write(const std::string& name, const std::string& text) {
    // The temporary stream closes at the end of this statement, so the text is on disk before Load
    // reads it. Writing a name again replaces the old text, which the looping tests rely on.
    std::ofstream(dir_ / (name + ".json")) << text;
  }
  BoardProfile Load(const std::string& name) { return LoadBoard(name, dir_.string()); }
  fs::path dir_;
};

TEST_F(BoardProfileTest, ReadsEveryKindOfSetting) {
  Write("base", R"({
    // comments are allowed
    "drivers": ["A", "B"],
    "bootConfigBlock": [ {"offset": "0x1170", "u32": 2}, {"offset": 16, "hex": "55 aa:01"} ],
    "debugGateWord": "0x55",
    "hobs": [ {"guid": "F8870015-6994-4B98-95A2-BD56DA91C07F", "ascii": "hi"} ],
    "variables": [ {"name": "Setup", "guid": "EC87D643-EBA4-4BB5-A1E5-3F3E36B20DA9", "hex": "01"} ],
    "pcds": [ {"token": 9, "type": "bool", "value": true},
              {"token": 8, "type": "pointer", "maxSize": 8, "ascii": "Tolq"} ],
    "rtc": "2026-02-28T23:59:30",
    "bmc": {"removeAfterRead": [43, 27], "registryVersion": "V4.68"},
    "flash": {"size": "0x10000", "contents": [{"offset": "0x8000", "hex": "30 82"}]},
    "variableFaults": [ {"name": "OemConfig", "guid": "EC87D643-EBA4-4BB5-A1E5-3F3E36B20DA9",
                         "status": "writeProtected", "count": 0} ]
  })");
  BoardProfile board = Load("base");
  EXPECT_EQ(board.name, "base");
  EXPECT_EQ(board.drivers, (std::vector<std::string>{"A", "B"}));
  ASSERT_EQ(board.boot_config_block.size(), 2u);
  // A u32 of 2 is laid out low byte first in four bytes. The hex form below may separate its bytes
  // with spaces or colons.
  EXPECT_EQ(board.boot_config_block[0].bytes, (std::vector<uint8_t>{2, 0, 0, 0}));
  EXPECT_EQ(board.boot_config_block[1].offset, 16u);
  EXPECT_EQ(board.boot_config_block[1].bytes, (std::vector<uint8_t>{0x55, 0xAA, 0x01}));
  EXPECT_EQ(board.debug_gate_word, 0x55u);
  EXPECT_EQ(board.hobs[0].name.Data1, 0xF8870015u);
  // The first field and the last byte together show that the GUID was read to its end and in the
  // right order.
  EXPECT_EQ(board.hobs[0].name.Data4[7], 0x7F);
  EXPECT_EQ(board.variables[0].name, u"Setup");
  // 7 is 1 + 2 + 4, one bit for each of the three attributes.
  EXPECT_EQ(board.variables[0].attributes, 7u) << "non-volatile, boot and runtime by default";
  EXPECT_EQ(board.pcds[0].value, 1u);
  // Four letters give four bytes: no terminator is added, and maxSize 8 is a limit, not a length
  // to pad to.
  EXPECT_EQ(board.pcds[1].bytes.size(), 4u);
  EXPECT_EQ(board.rtc.Month, 2);
  EXPECT_EQ(board.rtc.Second, 30);
  EXPECT_EQ(board.rtc.TimeZone, EFI_UNSPECIFIED_TIMEZONE);
  EXPECT_EQ(board.bmc.remove_after_read, (std::vector<uint8_t>{43, 27}));
  EXPECT_EQ(board.bmc.registry_version, "V4.68");
  EXPECT_EQ(board.flash.size, 0x10000u);
  EXPECT_EQ(board.flash.contents[0].first, 0x8000u);
  ASSERT_EQ(board.variable_faults.size(), 1u);
  EXPECT_TRUE(board.variable_faults[0].write) << "writes fail unless the board says read";
  EXPECT_EQ(board.variable_faults[0].status, EFI_WRITE_PROTECTED);
  EXPECT_EQ(board.variable_faults[0].count, 0);
}

TEST_F(BoardProfileTest, TheClockTakesATimeZone) {
  // The zone is in minutes and its sign covers hours and minutes alike: -05:30 is -(5 * 60 + 30) =
  // -330. No zone and Z differ: unspecified against 0.
  const std::pair<const char*, INT16> cases[] = {
      {"2026-12-18T08:30:00", EFI_UNSPECIFIED_TIMEZONE},
      {"2026-12-18T08:30:00Z", 0},
      {"2026-12-18T08:30:00+01:00", 60},
      {"2026-12-18T08:30:00-05:30", -330},
  };
  for (const auto& [text, zone] : cases) {
    Write("clock", std::string(R"({"rtc": ")") + text + "\"}");
    EFI_TIME time = Load("clock").rtc;
    EXPECT_EQ(time.TimeZone, zone) << text;
    EXPECT_EQ(time.Hour, 8) << text << ": the clock reads local time";
  }
}

// Not every list is appended: the child's drivers replace the base's, so A is gone, while
// bootConfigBlock keeps both entries. The child's entry comes second because both write offset 0
// and the later one has to win.
TEST_F(BoardProfileTest, ExtendsAppendsListsAndReplacesTheRest) {
  Write("base", R"({"drivers": ["A"], "bootConfigBlock": [{"offset": 0, "u8": 1}],
                    "debugGateWord": 0})");
  Write("child", R"({"extends": "base", "drivers": ["B", "C"],
                     "bootConfigBlock": [{"offset": 0, "u8": 2}], "debugGateWord": 85})");
  BoardProfile board = Load("child");
  EXPECT_EQ(board.drivers, (std::vector<std::string>{"B", "C"}));
  ASSERT_EQ(board.boot_config_block.size(), 2u) << "the child's bytes are written after the base's";
  EXPECT_EQ(board.boot_config_block[1].bytes[0], 2);
  EXPECT_EQ(board.debug_gate_word, 85u);
  EXPECT_EQ(board.name, "child");
}

// The base lies only in the boards folder, so "extends" has to be looked up there and not beside
// scenarios/one.json. The .json ending is optional, and the board's name is the file name without
// folder or ending.
TEST_F(BoardProfileTest, ARelativePathIsFoundInTheBoardsFolder) {
  fs::create_directories(dir_ / "scenarios");
  Write("base", R"({"drivers": ["A"]})");
  std::ofstream(dir_ / "scenarios" / "one.json") << R"({"extends": "base", "drivers": ["B"]})";
  EXPECT_EQ(Load("scenarios/one").drivers, (std::vector<std::string>{"B"}));
  EXPECT_EQ(Load("scenarios/one.json").name, "one");
}

TEST_F(BoardProfileTest, MistakesNameTheFileAndTheKey) {
  struct Case {
    const char* text;
    const char* expected;
  };
  // Several cases sit just past a limit: 256 for a byte, and two bytes at offset 15 of a 16-byte
  // flash, which would end at 17. The expected text is a part of the message, so the wording
  // around it may change.
  const Case cases[] = {
      {R"({"driver": []})", "driver: unknown key"},
      {R"({"bootConfigBlock": [{"offset": 1}]})", "bootConfigBlock[0]: needs exactly one of"},
      {R"({"bootConfigBlock": [{"offset": 1, "u16": 70000}]})", "bootConfigBlock[0].u16: does not fit"},
      {R"({"bootConfigBlock": [{"offset": 1, "hex": "5"}]})", "odd number of hex digits"},
      {R"({"hobs": [{"guid": "not-a-guid"}]})", "hobs[0].guid: \"not-a-guid\" is not a GUID"},
      {R"({"pcds": [{"token": 1, "type": "int"}]})", "pcds[0].type: must be one of"},
      {R"({"pcds": [{"token": 1, "type": "pointer", "maxSize": 1, "ascii": "ab"}]})",
       "longer than maxSize"},
      {R"({"rtc": "yesterday"})", "rtc: must be a time"},
      {R"({"rtc": "2026-12-18T08:30:00+1"})", "rtc: must be a time"},
      {R"({"rtc": "2026-12-18T08:30:00 later"})", "rtc: must be a time"},
      {R"({"flash": {"size": 16, "contents": [{"offset": 15, "hex": "01 02"}]}})",
       "flash.contents: data at 15 runs past the flash's end"},
      {R"({"variableFaults": [{"name": "A", "guid": "EC87D643-EBA4-4BB5-A1E5-3F3E36B20DA9",
                               "access": "delete"}]})", "variableFaults[0].access: must be read or write"},
      {R"({"bmc": {"removeAfterRead": [256]}})", "bmc.removeAfterRead[0]: is too large"},
      {R"({"bmc": {"registryVersion": 4.68}})", "bmc.registryVersion: must be a text"},
      {R"({"debugGateWord": -1})", "debugGateWord: must not be negative"},
      {R"({"extends": "missing"})", "cannot read the board file"},
      {R"({"drivers": [1]})", "drivers[0]: must be a driver name"},
      {"{ not json", "parse error"},
  };
  for (const Case& c : cases) {
    Write("bad", c.text);
    try {
      // Only a BoardError is caught, so a JSON syntax error has to arrive as one too; another
      // exception type would fail the test. ADD_FAILURE lets the remaining cases run.
      Load("bad");
      ADD_FAILURE() << "accepted: " << c.text;
    } catch (const BoardError& e) {
      EXPECT_NE(std::string(e.what()).find(c.expected), std::string::npos)
          << c.text << " gave: " << e.what();
    }
  }
}

// Loading a needs b, which needs a again; the loader has to notice this and throw instead of
// recursing without end.
TEST_F(BoardProfileTest, AnExtendsLoopStops) {
  Write("a", R"({"extends": "b"})");
  Write("b", R"({"extends": "a"})");
  EXPECT_THROW(Load("a"), BoardError);
}

}  // namespace
}  // namespace host::sim
