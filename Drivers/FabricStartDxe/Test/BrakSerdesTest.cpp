// The newer generation's macro initialisation against the SerDes macro
// model: the refusals, a whole run, the service slice, the recovery from
// SRAM and ROM errors, the clock-slice register dump, the transmit
// equaliser and swing, and the adaptation image that comes last whatever
// failed.

#include <gtest/gtest.h>

#include <functional>
#include <regex>

#include "BrakSerdes.h"
#include "TarnSerdes.h"
#include "Host/Devices/Pcie/PcieController.h"
#include "Host/Devices/Pcie/PcieControllerPart.h"
#include "Host/Machine/MemoryMap.h"
#include "Host/Machine/RegisterRules.h"
#include "SerdesFirmwareImages.h"
#include "SerdesInitFixture.h"

namespace serdes_init_test {
namespace {

using BrakSerdesTest = SerdesInitTest;

// Stays 0 when a call is refused and reads 0xF0F on the socket's own controller after a run, so it
// tells the two apart and shows which socket was touched.
constexpr uint64_t kPcieSerdesWord = 0x110;  // in the subsystem control block

// Counts matches that do not overlap. The dump patterns passed in begin with a newline and stop
// before the next one, so adjacent log lines each count once.
size_t Count(const std::string& text, const std::string& pattern) {
  std::regex re(pattern);
  return std::distance(std::sregex_iterator(text.begin(), text.end(), re), std::sregex_iterator());
}

// Reads socket 0 only. An ASSERT in a void helper returns from the helper alone: the first wrong
// word ends the comparison, and the calling test goes on with its later checks.
void ExpectAdaptationImage(SerdesInitTest& test, unsigned macro) {
  for (uint64_t k = 0; k < kImageCodeWords; ++k) {
    ASSERT_EQ(test.Slice(0, macro, ImageIndex(k)), gBrakAdaptationImage[k]) << "image word " << k;
  }
}

// One refused call. The name becomes the suffix of the test's name, where GoogleTest accepts only
// letters, digits and underscores and needs every name to be unique.
struct Refusal {
  const char* name;
  unsigned macro, mode, rate;
  std::string logged;
};

class BrakRefusalTest : public SerdesInitTest, public ::testing::WithParamInterface<Refusal> {};

// The mode 0 rows use rates 0, 8 and 16; the last two lie just outside the rates 9 and 15 that
// other tests run successfully in that mode. Mode 3 is refused on macro 1, though macros 2 and 3
// accept it below.
const Refusal kRefusals[] = {
    {"Macro0Mode4Rate15", 0, 4, 15, ""},
    {"Macro1Mode3", 1, 3, 0, ""},
    {"Mode0Rate0", 1, 0, 0, "brak_quilan_init not supported 0\n"},
    {"Mode0Rate16", 0, 0, 16, "brak_quilan_init not supported 16\n"},
    {"Mode0Rate8", 2, 0, 8, "brak_quilan_init not supported 8\n"},
};

// The trace has to start before the call, or early writes would go unseen. The log is compared
// whole rather than searched, so an additional message fails the test too.
TEST_P(BrakRefusalTest, ReturnsTwoWithoutAWrite) {
  const Refusal& r = GetParam();
  auto macro = TraceMacro(0, r.macro);
  auto& pcie = part<host::PcieControllerPart>().controller(0);
  EXPECT_EQ(brak_quilan_init(0, r.macro, r.mode, r.rate), 2u);
  EXPECT_TRUE(macro->Writes().empty());
  EXPECT_EQ(pcie.registers().Get(kPcieSerdesWord), 0u);
  EXPECT_EQ(Log(), r.logged);
}

INSTANTIATE_TEST_SUITE_P(Calls, BrakRefusalTest, ::testing::ValuesIn(kRefusals),
                         [](const auto& info) { return std::string(info.param.name); });

// The log shows the firmware download message twice because the run loads two images into the same
// macro: the calibration image first, the adaptation image after the lanes are done. The
// comparison is exact, so it also fixes the order of the stages.
TEST_F(BrakSerdesTest, Macro0AtRate15CalibratesAndEndsWithTheAdaptationImage) {
  EXPECT_EQ(brak_quilan_init(0, 0, 0, 15), 0u);
  EXPECT_EQ(Log(),
            "Macro 0 Download Firmware Success!!\n"
            "brak serdes cs init ok!\n"
            "brak_serdes_ds_init ok!\n"
            "Macro 0 Download Firmware Success!!\n");
  ExpectAdaptationImage(*this, 0);
  EXPECT_EQ(part<host::PcieControllerPart>().controller(0).registers().Get(kPcieSerdesWord), 0xF0Fu);
  EXPECT_EQ(Behaviour(0, 0).calibrations(), 2u) << "clock slice and data slices; no service slice";
  for (unsigned lane = 0; lane < 8; ++lane) {
    uint16_t d100 = Slice(0, 0, D(lane, 0x100));
    // Bits 15 and 7 must both be set; the mask leaves the other bits to the field checks that
    // follow.
    EXPECT_EQ(d100 & 0x8080, 0x8080) << "lane " << lane << " powered";
    EXPECT_EQ(FieldOf(d100, 13, 13), 1u) << "rate 15 sets the rate flag";
    EXPECT_EQ(FieldOf(d100, 3, 2), 2u) << "PLL0 only: bit 3 set, bit 2 clear";
    EXPECT_EQ(FieldOf(Slice(0, 0, W(lane, 0)), 7, 7), 0u);
  }
  // PLL0 at rate 15: R(0) 8:4 14, 3:0 13, 12:11 1; R(2) bit 9 1, 1:0 1.
  EXPECT_EQ(Slice(0, 0, 0), (1 << 11) | (14 << 4) | 13);
  // The whole word is compared, so the fields not named above must be 0 as well: bit 9 and bit 0
  // alone make 0x201.
  EXPECT_EQ(Slice(0, 0, 2), (1 << 9) | 1);
  EXPECT_EQ(Slice(0, 0, 6), 0) << "PLL1 is not configured";
}

// Looks at both sockets: the word and the calibrations must show on socket 1, and socket 0 must
// stay untouched. A register address worked out without the socket would show up as a change on
// socket 0.
TEST_F(BrakSerdesTest, Socket1IsWrittenAtItsOwnAddresses) {
  EXPECT_EQ(brak_quilan_init(1, 1, 0, 9), 0u);
  EXPECT_EQ(part<host::PcieControllerPart>().controller(1).registers().Get(kPcieSerdesWord), 0xF0Fu);
  EXPECT_EQ(part<host::PcieControllerPart>().controller(0).registers().Get(kPcieSerdesWord), 0u);
  EXPECT_EQ(Behaviour(1, 1).calibrations(), 2u);
  EXPECT_EQ(Behaviour(0, 1).calibrations(), 0u);
}

// Macro 3 alone has the service slice.
struct ServiceSliceCase {
  unsigned macro;
  bool service_slice;
  // Expected bits 7:4 of the last write to the API control register that has bit 11 set: 0 on
  // macro 3, 4 on macro 2.
  unsigned api_bits_7_4;
};

class BrakServiceSliceTest : public SerdesInitTest, public ::testing::WithParamInterface<ServiceSliceCase> {};

// The service slice adds one calibration to those of the clock slice and the data slices, hence 3
// against 2. The register itself cannot be read at the end, so the control values come from the
// trace.
TEST_P(BrakServiceSliceTest, RunsOnlyOnMacro3) {
  const ServiceSliceCase& c = GetParam();
  auto trace = TraceMacro(0, c.macro);
  EXPECT_EQ(brak_quilan_init(0, c.macro, 3, 0), 0u);
  EXPECT_EQ(TimesLogged("service slice calibration success!\n"), c.service_slice ? 1u : 0u) << Log();
  EXPECT_EQ(TimesLogged("brak_serdes_ds_init ok!\n"), 1u) << Log();
  EXPECT_EQ(Behaviour(0, c.macro).calibrations(), c.service_slice ? 3u : 2u);
  // What the data-slice calibration left in bits 7:4 before the adaptation
  // image overwrote the API area.
  std::vector<uint16_t> values = SliceWritesTo(*trace, 0, c.macro, mSerdesCsApiControl);
  std::vector<unsigned> fields;
  for (uint16_t value : values) {
    if (FieldOf(value, 11, 11) == 1) fields.push_back(FieldOf(value, 7, 4));
  }
  // back() on an empty vector is undefined behaviour, so the test has to stop here if no write had
  // bit 11 set.
  ASSERT_FALSE(fields.empty());
  EXPECT_EQ(fields.back(), c.api_bits_7_4);
}

INSTANTIATE_TEST_SUITE_P(Macros, BrakServiceSliceTest,
                         ::testing::Values(ServiceSliceCase{3, true, 0}, ServiceSliceCase{2, false, 4}),
                         [](const auto& info) { return "Macro" + std::to_string(info.param.macro); });

// Searches all values written to each block instead of reading the block afterwards, because the
// adaptation image overwrites the API area. A block takes several writes in a run, so the value
// only has to appear among them.
TEST_F(BrakSerdesTest, Macro3WritesAllEightApiLaneBlocks) {
  auto trace = TraceMacro(0, 3);
  EXPECT_EQ(brak_quilan_init(0, 3, 3, 0), 0u);
  for (unsigned lane = 0; lane < 8; ++lane) {
    std::vector<uint16_t> w0 = SliceWritesTo(*trace, 0, 3, W(lane, 0));
    EXPECT_NE(std::find(w0.begin(), w0.end(), 0x0083), w0.end()) << "lane block " << lane << " asked to calibrate";
    std::vector<uint16_t> w3 = SliceWritesTo(*trace, 0, 3, W(lane, 3));
    EXPECT_NE(std::find(w3.begin(), w3.end(), 0x3200), w3.end()) << "lane block " << lane;
  }
}

// The A set (rate 18 on every lane) on sockets 0 and 1 when the socket's
// choice word is 2, 3, 7 or 9; the B set (rate 16) otherwise.
struct SetChoice {
  unsigned socket;
  uint16_t choice;
  // 18 stands for the A set and 16 for the B set; the test turns it into the expected register
  // fields.
  unsigned lane_rate;
};

class BrakSetChoiceTest : public SerdesInitTest, public ::testing::WithParamInterface<SetChoice> {};

TEST_P(BrakSetChoiceTest, PicksTheSetByTheSocketsWord) {
  const SetChoice& c = GetParam();
  // Each socket has its own 16-bit choice word, so socket 1's lies 2 bytes after socket 0's.
  SetBlockHalf(BootConfigBrakParameterChoice.Offset + 2 * c.socket, c.choice);
  EXPECT_EQ(brak_quilan_init(c.socket, 2, 3, 0), 0u);
  uint16_t d80 = Slice(c.socket, 2, D(0, 0x80));
  EXPECT_EQ(FieldOf(d80, 14, 14), c.lane_rate == 18 ? 1u : 0u) << "rates 17 and 18 set bit 14";
  EXPECT_EQ(FieldOf(Slice(c.socket, 2, D(0, 0x100)), 14, 14), c.lane_rate == 18 ? 1u : 0u) << "the set's flag";
  // The same field as the equaliser's tens digit further down, where rate 16 also gives 5.
  EXPECT_EQ(FieldOf(Slice(c.socket, 2, D(0, 0x84)), 7, 5), c.lane_rate == 18 ? 2u : 5u);
}

// The word 0x12 ends in the digit 2 yet picks the B set, so the whole 16 bits decide and not the
// low digit. The name prints the word in decimal, which makes that row Socket0Word18.
INSTANTIATE_TEST_SUITE_P(Words, BrakSetChoiceTest,
                         ::testing::Values(SetChoice{0, 2, 18}, SetChoice{0, 9, 18}, SetChoice{1, 7, 18},
                                           SetChoice{0, 4, 16}, SetChoice{0, 0x12, 16}, SetChoice{1, 3, 18}),
                         [](const auto& info) {
                           return "Socket" + std::to_string(info.param.socket) + "Word" +
                                  std::to_string(info.param.choice);
                         });

// What the recovery after the first calibration's time-out makes of the
// microcontroller's error.
struct RecoveryCase {
  const char* name;
  // Applied to the macro's model before brak_quilan_init runs, so that the first calibration meets
  // the error.
  std::function<void(host::SerdesBehaviour&)> inject;
  // True when the recovery reloads the firmware and the clock slice's calibration then succeeds on
  // its second start.
  bool repaired;
  std::string logged;
  // An SRAM error left unrepaired keeps the microcontroller from
  // finishing any later calibration.
  bool data_slices_calibrate = true;
  // The cell the recovery tests is image word 0x3F62's register.
  bool tests_word_3f62 = false;
};

class BrakRecoveryTest : public SerdesInitTest, public ::testing::WithParamInterface<RecoveryCase> {};

// 0xFEC5 and 0xFEC6 sit on either side of the limit: the first is repaired, the second is refused
// as an API address. The ROM parity row is not repaired either, but it keeps the default for the
// data slices, which still calibrate.
const RecoveryCase kRecoveries[] = {
    {"CorrectableSramError", [](host::SerdesBehaviour& b) { b.FailWithSramEcc(0x1234); }, true,
     "SRAM 2bit ECC error detect and FW have been reload!\n"},
    {"LastRepairableAddress", [](host::SerdesBehaviour& b) { b.FailWithSramEcc(0xFEC5); }, true,
     "SRAM 2bit ECC error detect and FW have been reload!\n", true, true},
    {"ApiAreaAddress", [](host::SerdesBehaviour& b) { b.FailWithSramEcc(0xFEC6); }, false,
     "ERROR: SRAM 2bit ECC error detect on API address, errAddr is 0xFEC6!\n", false},
    {"CellDoesNotKeepThePattern", [](host::SerdesBehaviour& b) { b.FailWithSramEcc(0x1234, false); }, false,
     "FATAL: SRAM 2bit ECC error detect and can't recover, errAddr is 0x1234!\n", false},
    {"RomParity", [](host::SerdesBehaviour& b) { b.FailWithRomParity(); }, false,
     "FATAL: ROM parity error detect, please change device!\n"},
};

// brak_quilan_init returns 0 in every row, repaired or not, so the outcome can be read only from
// the log, the number of calibrations and the writes in the trace.
TEST_P(BrakRecoveryTest, DecidesTheClockSliceCalibration) {
  const RecoveryCase& c = GetParam();
  c.inject(Behaviour(0, 0));
  auto trace = TraceMacro(0, 0);
  EXPECT_EQ(brak_quilan_init(0, 0, 0, 15), 0u);
  std::string log = Log();
  EXPECT_NE(log.find(c.logged), std::string::npos) << log;
  EXPECT_EQ(TimesLogged("Clockslice calibration success!\n"), c.repaired ? 1u : 0u) << log;
  EXPECT_EQ(TimesLogged("brak serdes cs init ok!\n"), c.repaired ? 1u : 0u) << log;
  EXPECT_EQ(TimesLogged("XXXXClockslice calibration timeout!\n"), c.repaired ? 0u : 1u) << log;
  EXPECT_EQ(TimesLogged("brak_serdes_ds_init ok!\n"), c.data_slices_calibrate ? 1u : 0u) << log;
  EXPECT_EQ(TimesLogged("data slice calibration timeout!\n"), c.data_slices_calibrate ? 0u : 1u) << log;

  // The calibration image, a partial reload of its first 0x3F62 words
  // when the error was repaired, then the adaptation image.
  std::vector<uint64_t> writes = SliceWriteIndices(*trace, 0, 0);
  // Counts how often one slice register was written in the run; for an image word this is the
  // number of times it was loaded, plus any write by the memory test.
  auto writes_of = [&](uint64_t index) { return std::count(writes.begin(), writes.end(), index); };
  unsigned loads = c.repaired ? 3 : 2;
  EXPECT_EQ(writes_of(ImageIndex(0)), loads);
  EXPECT_EQ(writes_of(ImageIndex(kImageCodeWords - 1)), loads);
  // This is the first word past the partial reload, so only the two full downloads write it, which
  // gives 2. In the LastRepairableAddress row the recovery's pattern test writes the same cell
  // once more, which gives 3.
  EXPECT_EQ(writes_of(ImageIndex(kImageCodeWords)), c.tests_word_3f62 ? 3 : 2)
      << "the partial reload stops below word 0x3F62";
  // Calibrations started: the clock slice, again after a repair, the data
  // slices.
  EXPECT_EQ(Behaviour(0, 0).calibrations(), c.repaired ? 3u : 2u);
  ExpectAdaptationImage(*this, 0);
}

INSTANTIATE_TEST_SUITE_P(Errors, BrakRecoveryTest, ::testing::ValuesIn(kRecoveries),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(BrakSerdesTest, ClockSliceTimeoutDumpsFourSectionsAndTheLanesFollow) {
  // Only the first calibration hangs, which is the clock slice's; the later one for the data
  // slices can finish.
  Behaviour(0, 0).StickCalibrations(1, 1);
  EXPECT_EQ(brak_quilan_init(0, 0, 0, 15), 0u);
  std::string log = Log();
  size_t dump = log.find("XXXXClockslice calibration timeout!\nmacro0 :CS:\nCS00: 0x");
  ASSERT_NE(dump, std::string::npos) << log;
  // Searched from the dump's start, so the text between the two positions is the dump alone. Both
  // positions are asserted, because npos would make the substr below meaningless.
  size_t end = log.find("\nClockslice calibration timeout!\nbrak_serdes_cs_calib_by_fw fail!\n", dump);
  ASSERT_NE(end, std::string::npos) << log;
  std::string text = log.substr(dump, end - dump);
  // Each row holds four registers, so 16 rows are 64 registers, and the CP and CSAPI sections have
  // 16 and 12. The optional space lets a row end with or without one.
  EXPECT_EQ(Count(text, R"(\nCS\d\d: (0x[0-9A-F]{4} ?){4})"), 16u) << text;
  EXPECT_EQ(Count(text, R"(\nCSDBG\d\d: (0x[0-9A-F]{4} ?){4})"), 16u) << text;
  EXPECT_EQ(Count(text, R"(\nCP\d\d: (0x[0-9A-F]{4} ?){4})"), 4u) << text;
  EXPECT_EQ(Count(text, R"(\nCSAPI\d\d: (0x[0-9A-F]{4} ?){4})"), 3u) << text;
  EXPECT_NE(text.find("CSDBG:\nCSDBG00: "), std::string::npos);
  // The ordinal rises by four from row to row, so the three CSAPI rows are 00, 04 and 08.
  EXPECT_NE(text.find("\nCSAPI08: "), std::string::npos) << "ordinals count registers";
  // The text takes 20 characters and a terminator, well within 40. Slice indices 0 and 2 are the
  // row's first two registers, and reading them after the run works only while the later stages
  // leave them unchanged.
  char first[40];
  std::snprintf(first, sizeof(first), "\nCS00: 0x%04X 0x%04X", Slice(0, 0, 0), Slice(0, 0, 2));
  EXPECT_NE(text.find(first), std::string::npos) << text;
  EXPECT_EQ(TimesLogged("brak_serdes_ds_init ok!\n"), 1u) << "the lane set-up and calibration still follow";
}

// A failed stage skips what depends on it; the adaptation image is
// downloaded last whatever happened.
struct FailedStage {
  const char* name;
  std::function<void(host::SerdesBehaviour&)> inject;
  std::string logged;
  // Calibrations started, whether or not they finish.
  uint64_t calibrations;
};

class BrakFailedStageTest : public SerdesInitTest, public ::testing::WithParamInterface<FailedStage> {};

// Two calibrations mean that both the clock slice's and the data slices' were started. Without a
// PLL lock the clock slice's is skipped, and with a TX FFE time-out on lane 6 the data slices' is,
// so those rows have 1. A data slice that fails to power up stops neither.
const FailedStage kFailedStages[] = {
    {"ClockSlicePower", [](host::SerdesBehaviour& b) { b.StickClockSliceLock(1); },
     "clock slice Power down timeout!\n", 2},
    {"PllLock", [](host::SerdesBehaviour& b) { b.StickClockSliceLock(); },
     "[serdes_cs_cfg_before_calib]:pll0 power up fail!\nbrak_serdes_cs_cfg_before_calib fail!\n", 1},
    {"DataSlicePower", [](host::SerdesBehaviour& b) { b.StickDataSlicePower(5); },
     "data slice 5 power up failed!\nmacro0 brak_serdes_ds_power fail i = 5\n", 2},
    {"TxFfe", [](host::SerdesBehaviour& b) { b.StickTxFfe(6); },
     "tx ffe set timeout!\nbrak_serdes_ds_init ds[6] cfg before calib fail!\n", 1},
    {"EveryCalibration", [](host::SerdesBehaviour& b) { b.StickCalibrations(1); },
     "data slice calibration timeout!\n[brak_serdes_ds_calib_by_fw] fail!\n", 2},
};

TEST_P(BrakFailedStageTest, EndsWithTheAdaptationImage) {
  const FailedStage& c = GetParam();
  c.inject(Behaviour(0, 0));
  EXPECT_EQ(brak_quilan_init(0, 0, 0, 15), 0u);
  std::string log = Log();
  EXPECT_NE(log.find(c.logged), std::string::npos) << log;
  const std::string last = "Macro 0 Download Firmware Success!!\n";
  // Without this check a log shorter than the message would make the unsigned subtraction below
  // wrap, and substr would throw.
  ASSERT_GE(log.size(), last.size());
  EXPECT_EQ(log.substr(log.size() - last.size()), last) << log;
  EXPECT_EQ(Behaviour(0, 0).calibrations(), c.calibrations);
  ExpectAdaptationImage(*this, 0);
}

INSTANTIATE_TEST_SUITE_P(Stages, BrakFailedStageTest, ::testing::ValuesIn(kFailedStages),
                         [](const auto& info) { return std::string(info.param.name); });

// The clock mode words 0x21 and 0x20 differ in bit 0 alone. The usual lock bit is held at 0 both
// times, so a run without a time-out must have found the lock in the other register; with 0x20 the
// usual bit is still the one that counts.
TEST_F(BrakSerdesTest, TheLockShowsInR476WhenTheClockModeReads1) {
  host::RegisterRules rules(machine().clock());
  rules.StuckAt({&Macro(0, 0).slice(), host::SerdesMacro::SliceOffset(mSerdesCsStatus), mSerdesCsStatusLockBit},
                false);
  SetSlice(0, 0, mSerdesClockModeIndex, 0x21);
  EXPECT_EQ(brak_quilan_init(0, 0, 0, 15), 0u);
  EXPECT_EQ(Log().find("timeout"), std::string::npos) << Log();

  ClearLog();
  // The second half uses macro 1, so nothing the first run left in macro 0 can affect it.
  SetSlice(0, 1, mSerdesClockModeIndex, 0x20);
  rules.StuckAt({&Macro(0, 1).slice(), host::SerdesMacro::SliceOffset(mSerdesCsStatus), mSerdesCsStatusLockBit},
                false);
  EXPECT_EQ(brak_quilan_init(0, 1, 0, 15), 0u);
  EXPECT_NE(Log().find("clock slice Power down timeout!\n"), std::string::npos) << Log();
}

// The transmit equaliser of one lane by rate (T), board, CPU kind and
// macro: pre and post taps in D(L, 0x00), main in D(L, 0x02), the tap
// flags in D(L, 0x16), and the code's digits in D(L, 0x84) and D(L, 0x86).
struct EqualiserCase {
  const char* name;
  unsigned macro;
  unsigned rate;
  uint32_t board;
  uint32_t cpu_kind;
  unsigned pre_field, post_field, main, flags;
  // Rate 10's code 52 is stored as 5 and 2. Each digit has a three-bit field, so none can exceed
  // 7.
  unsigned tens, units;
};

class BrakEqualiserTest : public SerdesInitTest, public ::testing::WithParamInterface<EqualiserCase> {};

// The lowest flag bit is set in exactly the rows with a post tap. Board 0x8534 changes the taps
// from 26 and 53 to 24 and 55 on macros 0 and 1 but not on 2. CpuKind4Macro1 shows the CPU kind
// winning over the board: it has board 0x8534 and still gets 26 and 53.
const EqualiserCase kEqualisers[] = {
    {"Rate9", 0, 9, 0, 0, 0, 0, 63, 0xF0, 5, 5},
    {"Rate16", 0, 16, 0, 0, 0, 0, 63, 0xF0, 5, 5},
    {"Rate10", 1, 10, 0, 0, 0, 26, 53, 0xF1, 5, 2},
    {"Rate12", 1, 12, 0, 0, 0, 26, 53, 0xF1, 2, 0},
    {"Rate15", 0, 15, 0, 0, 0, 26, 53, 0xF1, 1, 0},
    {"Board8534Macro0", 0, 15, 0x8534, 0, 0, 24, 55, 0xF1, 1, 0},
    {"Board8534Macro1", 1, 15, 0x8534, 0, 0, 24, 55, 0xF1, 1, 0},
    {"Board8534Macro2", 2, 15, 0x8534, 0, 0, 26, 53, 0xF1, 1, 0},
    {"CpuKind4Macro0", 0, 15, 0, 4, 0, 24, 55, 0xF1, 1, 0},
    {"CpuKind4Macro1", 1, 15, 0x8534, 4, 0, 26, 53, 0xF1, 1, 0},
    {"CpuKind1Macro0", 0, 11, 0, 1, 0, 24, 55, 0xF1, 5, 2},
};

TEST_P(BrakEqualiserTest, SetsTheTaps) {
  const EqualiserCase& c = GetParam();
  SetBoardIdentity(c.board);
  SetCpuKind(c.cpu_kind);
  // A lane other than 0, so that a register address that leaves out the lane cannot pass.
  const unsigned lane = 3;
  EXPECT_EQ(brak_serdes_get_zero_squelch(0, c.macro, lane, c.rate, 0), 0u) << Log();
  uint16_t d00 = Slice(0, c.macro, D(lane, 0x00));
  EXPECT_EQ(FieldOf(d00, 9, 5), c.pre_field);
  EXPECT_EQ(FieldOf(d00, 4, 0), c.post_field);
  uint16_t d02 = Slice(0, c.macro, D(lane, 0x02));
  // The main tap has six bits, so the 63 of rates 9 and 16 is the largest value it can hold.
  EXPECT_EQ(FieldOf(d02, 15, 10), c.main);
  EXPECT_EQ(FieldOf(d02, 9, 0), 0u);
  EXPECT_EQ(FieldOf(Slice(0, c.macro, D(lane, 0x16)), 7, 0), c.flags);
  EXPECT_EQ(FieldOf(Slice(0, c.macro, D(lane, 0x84)), 7, 5), c.tens);
  EXPECT_EQ(FieldOf(Slice(0, c.macro, D(lane, 0x86)), 7, 5), c.units);
  EXPECT_EQ(FieldOf(Slice(0, c.macro, D(lane, 0x36)), 14, 14), 1u) << "the TX FFE set-up finished";
}

INSTANTIATE_TEST_SUITE_P(Lanes, BrakEqualiserTest, ::testing::ValuesIn(kEqualisers),
                         [](const auto& info) { return std::string(info.param.name); });

// 19 and 8 lie one step beyond the highest and lowest rates this file runs through the routine, 18
// and 9. One trace covers both calls, and each must log its own refusal.
TEST_F(BrakSerdesTest, AnUnknownRateIsRefusedBeforeAnyWrite) {
  auto trace = TraceMacro(0, 0);
  EXPECT_EQ(brak_serdes_get_zero_squelch(0, 0, 0, 19, 0), 2u);
  EXPECT_EQ(brak_serdes_get_zero_squelch(0, 0, 0, 8, 0), 2u);
  EXPECT_TRUE(trace->Writes().empty());
  EXPECT_EQ(TimesLogged("brak_serdes_get_zero_squelch param fail!\n"), 2u);
}

struct SwingCase {
  uint32_t board;
  unsigned socket, macro, lane;
  unsigned swing;
};

class LaneTxSwingTest : public SerdesInitTest, public ::testing::WithParamInterface<SwingCase> {};

TEST_P(LaneTxSwingTest, HasTheBoardsExceptions) {
  const SwingCase& c = GetParam();
  SetBoardIdentity(c.board);
  EXPECT_EQ(GetLaneTxSwing(c.socket, c.macro, c.lane), c.swing);
}

// On board 0x8534 only socket 0 has exceptions here: macro 9 lanes 0 and 2 get 6, macro 2 lanes 4
// and 5 get 3. The other rows change one of board, socket, macro or lane and must fall back to 7.
INSTANTIATE_TEST_SUITE_P(
    Lanes, LaneTxSwingTest,
    ::testing::Values(SwingCase{0x8534, 0, 9, 0, 6}, SwingCase{0x8534, 0, 9, 2, 6}, SwingCase{0x8534, 0, 9, 1, 7},
                      SwingCase{0x8534, 1, 9, 0, 7}, SwingCase{0x8534, 0, 2, 4, 3}, SwingCase{0x8534, 0, 2, 5, 3},
                      SwingCase{0x8534, 0, 2, 6, 7}, SwingCase{0x8534, 0, 3, 4, 7}, SwingCase{0, 0, 9, 0, 7},
                      SwingCase{0, 0, 2, 4, 7}),
    [](const auto& info) {
      // The board number is printed in decimal, so 0x8534 appears as Board34100.
      return "Board" + std::to_string(info.param.board) + "Socket" + std::to_string(info.param.socket) + "Macro" +
             std::to_string(info.param.macro) + "Lane" + std::to_string(info.param.lane);
    });

// The expected swings 3 and 6 are those of the same lanes in LaneTxSwingTest. Both lane routines
// are called directly, with no macro initialisation before them.
TEST_F(BrakSerdesTest, TheSwingReachesBothGenerationsLanes) {
  SetBoardIdentity(0x8534);
  EXPECT_EQ(brak_serdes_get_zero_squelch(0, 2, 4, 16, 0), 0u);
  EXPECT_EQ(FieldOf(Slice(0, 2, D(4, 0x82)), 14, 12), 3u);
  // The older generation's lanes at rates 1 to 4 take it in bits 15:12.
  SerdesLanePolarityInvert(0, 9, 2, 3);
  // The field is four bits wide here and three in the newer generation, so bit 15 must be 0 as
  // well.
  EXPECT_EQ(FieldOf(Slice(0, 9, D(2, 0x82)), 15, 12), 6u);
}

}  // namespace
}  // namespace serdes_init_test
