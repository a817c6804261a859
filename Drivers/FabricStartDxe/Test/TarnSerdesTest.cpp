// The older generation's macro initialisation against the SerDes macro
// model: whole runs on an eight-lane and a four-lane macro, the failures
// the routine survives, macro 4's rates, the rate handlers, the lane
// polarity inversions.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "SerdesFirmwareImages.h"
#include "SerdesInitFixture.h"
#include "TarnSerdes.h"

namespace serdes_init_test {
namespace {

using TarnSerdesTest = SerdesInitTest;

// Lanes in the order of their first write to data-slice register reg.
std::vector<unsigned> LaneOrderOf(const std::vector<uint64_t>& indices, uint64_t reg) {
  // Data-slice registers lie at indices 0x4000 to 0x4FFF, 0x200 to a lane. Index 0x493C, for
  // example, is 0x93C above the base, which gives lane 4 and register 0x13C. Later writes to a
  // lane already listed are dropped, so rewriting a register does not disturb the order.
  std::vector<unsigned> lanes;
  for (uint64_t index : indices) {
    if (index < 0x4000 || index >= 0x5000 || (index - 0x4000) % 0x200 != reg) continue;
    unsigned lane = static_cast<unsigned>((index - 0x4000) / 0x200);
    if (std::find(lanes.begin(), lanes.end(), lane) == lanes.end()) lanes.push_back(lane);
  }
  return lanes;
}

struct LaneRegister {
  uint32_t reg;
  uint16_t value;
};

// One complete initialisation without failures. The lane order is checked at three stages, the
// registers on a single lane, and as whole 16-bit values, so a stray bit outside the expected
// fields fails the row too.
struct WholeRun {
  const char* name;
  unsigned macro;
  unsigned mode;
  std::vector<unsigned> lane_order;
  unsigned lane;                  // the lane whose registers are checked
  std::vector<LaneRegister> registers;
};

// The fixture's default leaves the version bit of socket 0 clear, which is why these runs expect
// image 1.
class TarnWholeRunTest : public SerdesInitTest, public ::testing::WithParamInterface<WholeRun> {};

// Macro 5 (eight lanes) in mode 2 runs its lanes at rate 5 (class 1);
// macro 7 (four lanes) in mode 1 at rate 1 (class 0).
const WholeRun kWholeRuns[] = {
    {"EightLanesAtRate5", 5, 2, {4, 5, 6, 7, 3, 2, 1, 0}, 4,
     {{0x100, 0x0180}, {0x126, 0x3B00}, {0x94, 0x3840}, {0x98, 0x0000}, {0x80, 0x0001}, {0x82, 0x7AF8},
      {0x84, 0x3A98}, {0x86, 0x2A58}, {0xD2, 0x7777}, {0x04, 0x3808}, {0x00, 0x0000}, {0x14, 0x00FF},
      {0x60, 0x5008}, {0xD4, 0x2000}, {0xD8, 0x4000}, {0xCA, 0x0002}}},
    {"FourLanesAtRate1", 7, 1, {0, 1, 2, 3}, 0,
     {{0x100, 0x0180}, {0x126, 0x4F00}, {0x94, 0x3440}, {0x98, 0x0000}, {0x82, 0x7AF8}, {0x84, 0x1A98},
      {0x86, 0x0A58}, {0xD2, 0x3777}, {0x04, 0x3408}, {0x00, 0x0340}, {0x14, 0x02FF}, {0x60, 0x4008},
      {0x0A, 63}, {0x0C, 0xF003}, {0x0E, 0xFF00}, {0x10, 0x3FF0}, {0x12, 1023}, {0xD4, 0x0000}}},
};

TEST_P(TarnWholeRunTest, CalibratesEveryLaneInOrderWithTheImageInRam) {
  const WholeRun& run = GetParam();
  // The capture has to exist before the run, since it holds just the accesses made from its
  // creation on.
  auto trace = TraceMacro(0, run.macro);
  EXPECT_EQ(tarn_quilan_init(0, run.macro, run.mode, 1, 0), 0u) << Log();

  std::string log = Log();
  EXPECT_EQ(TimesLogged("Macro " + std::to_string(run.macro) + " Download Firmware Success!!\n"), 1u) << log;
  EXPECT_EQ(TimesLogged("[tarn_serdes_ds_init] tarn_serdes_ds_init ok!\n"), 1u) << log;
  EXPECT_EQ(log.find("fail"), std::string::npos) << log;

  for (uint64_t k = 0; k < kImageCodeWords; ++k) {
    // ASSERT rather than EXPECT, because a wrong image would otherwise report up to 16226 words.
    ASSERT_EQ(Slice(0, run.macro, ImageIndex(k)), gTarnFirmwareImage1[k]) << "image word " << k;
  }
  std::vector<uint64_t> writes = SliceWriteIndices(*trace, 0, run.macro);
  // Each of the three registers stands for one stage, so a stage that walked the lanes differently
  // would show here. The stages are not compared with one another in time.
  EXPECT_EQ(LaneOrderOf(writes, 0x13C), run.lane_order) << "data-slice power";
  EXPECT_EQ(LaneOrderOf(writes, 0x98), run.lane_order) << "set-up before the calibration";
  EXPECT_EQ(LaneOrderOf(writes, 0xD4), run.lane_order) << "completion after it";

  for (const LaneRegister& expected : run.registers) {
    EXPECT_EQ(Slice(0, run.macro, D(run.lane, expected.reg)), expected.value)
        << "D(" << run.lane << ", 0x" << std::hex << expected.reg << ")";
  }
  // Bit 15 is the power request and bit 12 the status that the routine polls for; both must be set
  // for the lane to count as powered.
  EXPECT_EQ(Slice(0, run.macro, D(run.lane, 0x13C)) & 0x9000, 0x9000) << "powered";
  EXPECT_EQ(Slice(0, run.macro, mSerdesRunControl) & 1, 1) << "running after the last step";
  EXPECT_EQ(Behaviour(0, run.macro).calibrations(), 2u) << "clock slice, then data slices";
}

INSTANTIATE_TEST_SUITE_P(Macros, TarnWholeRunTest, ::testing::ValuesIn(kWholeRuns),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(TarnSerdesTest, SocketWithTheVersionBitGetsImage1OnlyWhenTheBitIsClear) {
  // Guards the comparison below: if the two images agreed at word 0x100, reading that word back
  // could not tell which was loaded.
  EXPECT_NE(gTarnFirmwareImage1[0x100], gTarnFirmwareImage2[0x100]);
  EXPECT_EQ(tarn_quilan_init(1, 5, 2, 1, 0), 0u) << Log();
  EXPECT_EQ(Slice(1, 5, ImageIndex(0x100)), gTarnFirmwareImage1[0x100]);
}

class TarnNewerSocketTest : public SerdesInitTest {
 protected:
  // Sets the version bit of socket 0, which selects the other firmware image.
  TarnNewerSocketTest() : SerdesInitTest(true) {}
};

TEST_F(TarnNewerSocketTest, SocketWithTheVersionBitGetsImage2) {
  EXPECT_EQ(tarn_quilan_init(0, 8, 2, 1, 0), 0u) << Log();
  for (uint64_t k = 0; k < kImageCodeWords; ++k) {
    ASSERT_EQ(Slice(0, 8, ImageIndex(k)), gTarnFirmwareImage2[k]) << "image word " << k;
  }
}

// A failure the routine logs, sums and survives.
struct Failure {
  const char* name;
  // May be null, as in the row where the mode itself causes the failure.
  std::function<void(SerdesInitTest&)> inject;
  unsigned mode;
  uint32_t result;
  std::vector<std::string> logged;
  std::vector<std::string> not_logged;
  // Further checks on the macro after the run; null when the result and the log say enough.
  std::function<void(SerdesInitTest&)> check;
};

class TarnFailureTest : public SerdesInitTest, public ::testing::WithParamInterface<Failure> {};

constexpr unsigned kMacro = 5;  // eight lanes, walked 4, 5, 6, 7, 3, 2, 1, 0

// Declared ahead because the lambdas in the table call it, while its definition follows the table.
bool Powered(SerdesInitTest& test, unsigned lane);

// Every row expects result 2 from a single failing stage, but how far the run gets differs. A lane
// that is not ready gives that result without the power-up message, and a data-slice calibration
// that times out keeps the routine from its closing "ok" line. Calibration 1 is the clock slice's
// and 2 the data slices', hence the first argument of StickCalibrations.
const Failure kFailures[] = {
    {"ReadBackDifference",
     [](SerdesInitTest& t) { t.Behaviour(0, kMacro).CorruptImageWord(0x1234); },
     2, 2,
     {"Macro 5 Download Firmware fail!!\n", "Address 0x1234 , Data in RAM 0x",
      "[tarn_serdes_ds_init] tarn_serdes_ds_init ok!\n"},
     {"Download Firmware Success"},
     [](SerdesInitTest& t) {
       SerdesInitTest& test = t;
       // A difference in the read-back is reported but does not stop the start: the low five bits
       // here and bits 11:10 of the next register are written all the same.
       EXPECT_EQ(test.Slice(0, kMacro, 0x3FFFE) & 0x1F, 0x0F) << "the firmware is still started";
       EXPECT_EQ(test.Slice(0, kMacro, 0x3FFF4) & 0xC00, 0xC00);
       EXPECT_EQ(test.Behaviour(0, kMacro).calibrations(), 2u) << "the rest runs";
     }},
    {"ClockSlicePowerTimeout",
     [](SerdesInitTest& t) { t.Behaviour(0, kMacro).StickClockSliceLock(1); },
     2, 2, {"clock slice Power down timeout!\n", "Macro 5 Download Firmware Success!!\n"}, {"power up failed"},
     [](SerdesInitTest& t) {
       // Without the clock slice's lock no lane is powered or even tried, so the log has no
       // power-up failure either, although the firmware is still downloaded.
       for (unsigned lane = 0; lane < 8; ++lane) EXPECT_FALSE(Powered(t, lane)) << "lane " << lane;
     }},
    {"DataSlicePowerFailure",
     [](SerdesInitTest& t) { t.Behaviour(0, kMacro).StickDataSlicePower(4); },
     2, 2, {"data slice 4 power up failed!\n", "[tarn_serdes_ds_init] tarn_serdes_ds_init ok!\n"},
     {"data slice 5 power"},
     [](SerdesInitTest& t) {
       // Lane 5 comes right after lane 4 in the walk and lane 0 comes last, so finding both
       // unpowered shows that the walk ended at lane 4.
       EXPECT_FALSE(Powered(t, 5)) << "powering stops at the first lane that fails";
       EXPECT_FALSE(Powered(t, 0));
     }},
    {"DataSliceNotReady",
     [](SerdesInitTest& t) { t.Behaviour(0, kMacro).HoldDataSliceUnready(4); },
     2, 2, {}, {"power up failed"},
     [](SerdesInitTest& t) { EXPECT_FALSE(Powered(t, 5)); }},
    {"ClockSliceCalibrationTimeout",
     [](SerdesInitTest& t) { t.Behaviour(0, kMacro).StickCalibrations(1, 1); },
     2, 2, {"clock slice calibration timeout!\n", "tarn_serdes_cs_calib_by_fw fail!\n",
            "[tarn_serdes_ds_init] tarn_serdes_ds_init ok!\n"},
     {}, nullptr},
    {"DataSliceCalibrationTimeout",
     [](SerdesInitTest& t) { t.Behaviour(0, kMacro).StickCalibrations(2, 1); },
     2, 2, {"macro5 lane8 data slice calibration timeout!\n", "[tarn_serdes_ds_init] tarn_ds_calib_by_fw fail!\n"},
     {"tarn_serdes_ds_init ok", "P/N inversion"},
     [](SerdesInitTest& t) {
       SerdesInitTest& test = t;
       for (unsigned lane = 0; lane < 8; ++lane) {
         EXPECT_EQ(test.Slice(0, kMacro, D(lane, 0x60)), 0) << "no completion of lane " << lane;
         // The mask 0x9206 holds exactly the bits that the words of the three lane classes share
         // (0xB706, 0xFF07 and 0xDA07), so the check does not depend on the class. These words are
         // present even though the calibration never finishes.
         EXPECT_EQ(test.Slice(0, kMacro, W(lane, 4)) & 0x9206, 0x9206) << "after-calibration words of lane " << lane;
       }
     }},
    {"ModeWithoutPlls", nullptr, 3, 2, {"pll select fail!\n", "[tarn_serdes_ds_init] tarn_serdes_ds_init ok!\n"},
     {}, nullptr},
};

bool Powered(SerdesInitTest& test, unsigned lane) {
  // Tests the request in bit 15, not the status in bit 12, so a lane counts as soon as the routine
  // has tried to power it.
  return (test.Slice(0, kMacro, D(lane, 0x13C)) & 0x8000) != 0;
}

TEST_P(TarnFailureTest, IsLoggedCountedAndTheRestRuns) {
  const Failure& failure = GetParam();
  // Inverts RX and TX of lane 0, so that a run reaching the polarity step prints an inversion
  // line. The row for the data-slice calibration timeout relies on this when it expects no such
  // line.
  SetLaneRecord(0, kMacro, 0, 0x01, 0x01);
  // Has to come before the run, because the model must already misbehave when the routine reaches
  // the stage.
  if (failure.inject) failure.inject(*this);
  EXPECT_EQ(tarn_quilan_init(0, kMacro, failure.mode, 1, 0), failure.result) << Log();
  std::string log = Log();
  for (const std::string& line : failure.logged) EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
  for (const std::string& line : failure.not_logged) EXPECT_EQ(log.find(line), std::string::npos) << line << "\n" << log;
  if (failure.check) failure.check(*this);
}

INSTANTIATE_TEST_SUITE_P(Stages, TarnFailureTest, ::testing::ValuesIn(kFailures),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(TarnSerdesTest, Macro4InMode2RunsPll1AtRate5AndItsLanesAt1515) {
  EXPECT_EQ(tarn_quilan_init(0, 4, 2, 0, 0), 0u) << Log();
  // PLL1 at rate 5: bits 10:9 2, 12:11 0, 8:4 11, 3:0 10, 14:13 1, bit 15
  // RefFlag 0.
  EXPECT_EQ(Slice(0, 4, 6), (1 << 13) | (2 << 9) | (11 << 4) | 10);
  // Bits 3:2 of the register after next belong to the same PLL1 set-up, and rate 5 leaves them 0.
  EXPECT_EQ(FieldOf(Slice(0, 4, 8), 3, 2), 0u);
  // PLL0 at rate 5 from the rate table.
  EXPECT_EQ(FieldOf(Slice(0, 4, 0), 8, 4), 11u);
  // Indexed by lane: the even lanes run at rate 1 and the odd ones at rate 5, so one macro has
  // both rates at once.
  const unsigned kRates[] = {1, 5, 1, 5};
  for (unsigned lane = 0; lane < 4; ++lane) {
    // Bits 14:8 tell the rates apart: 0x4F is 79 for rate 1 and 0x3B is 59 for rate 5.
    uint16_t p = FieldOf(Slice(0, 4, D(lane, 0x126)), 14, 8);
    EXPECT_EQ(p, kRates[lane] == 1 ? 79u : 59u) << "lane " << lane;
    EXPECT_EQ(FieldOf(Slice(0, 4, D(lane, 0xD4)), 13, 13), kRates[lane] == 5 ? 1u : 0u) << "lane " << lane;
    // On macro 5 the same rate leaves both bits 0, as the table of rate cases below shows.
    EXPECT_EQ(FieldOf(Slice(0, 4, D(lane, 0x100)), 13, 12), kRates[lane] == 5 ? 3u : 0u)
        << "rate 5 sets A and B on macro 4";
  }
}

// The rate handlers and what follows them in the set-up before the
// calibration, on lane 2 of macro 5, or of macro 4 where A and B follow
// the macro.
struct RateCase {
  unsigned macro;
  unsigned rate;
  // In the order of the checks: bits 13 and 12 of register 0x100, bits 14:8 of 0x126, then bits
  // 11:10 and 14:12 of 0x94. The selector named below is q.
  unsigned a, b, p, q, t;
  unsigned d98;  // bits 15:8: 32 when the selector is 0
  unsigned d14;  // bits 7:0
};

class TarnRateHandlerTest : public SerdesInitTest, public ::testing::WithParamInterface<RateCase> {};

// Covers rates 1 to 8 on macro 5, and rate 5 again on macro 4, where a and b become 1. In these
// rows p is 79 for rates 1 to 4 and 59 for 5 to 8, and d14 is 255 exactly where q is 1.
const RateCase kRateCases[] = {
    {5, 5, 0, 0, 59, 2, 3, 0, 246},  {4, 5, 1, 1, 59, 2, 3, 0, 246},  {5, 6, 0, 0, 59, 1, 3, 0, 255},
    {5, 7, 0, 0, 59, 0, 1, 32, 246}, {5, 8, 1, 0, 59, 0, 1, 32, 246}, {5, 1, 0, 0, 79, 1, 3, 0, 255},
    {5, 2, 0, 0, 79, 0, 1, 32, 246}, {5, 3, 1, 0, 79, 1, 0, 0, 255},  {5, 4, 1, 0, 79, 0, 0, 32, 246},
};

TEST_P(TarnRateHandlerTest, WritesTheHandlersFields) {
  const RateCase& c = GetParam();
  const unsigned lane = 2;
  // Called alone, without power-up, firmware or calibration, so the registers show this stage's
  // writes before a later stage can change them.
  tarn_serdes_ds_cfg_before_calib(0, c.macro, lane, c.rate);
  uint16_t d100 = Slice(0, c.macro, D(lane, 0x100));
  EXPECT_EQ(FieldOf(d100, 13, 13), c.a);
  EXPECT_EQ(FieldOf(d100, 12, 12), c.b);
  EXPECT_EQ(FieldOf(Slice(0, c.macro, D(lane, 0x126)), 14, 8), c.p);
  uint16_t d94 = Slice(0, c.macro, D(lane, 0x94));
  EXPECT_EQ(FieldOf(d94, 11, 10), c.q);
  EXPECT_EQ(FieldOf(d94, 14, 12), c.t);
  EXPECT_EQ(FieldOf(Slice(0, c.macro, D(lane, 0x98)), 15, 8), c.d98);
  EXPECT_EQ(FieldOf(Slice(0, c.macro, D(lane, 0x14)), 7, 0), c.d14);
  // This field and the next have the same value in all the rows; they depend on neither the rate
  // nor the choice between macros 4 and 5.
  EXPECT_EQ(FieldOf(Slice(0, c.macro, D(lane, 0x1E)), 10, 6), 5u);
  EXPECT_EQ(FieldOf(Slice(0, c.macro, D(lane, 0x44)), 1, 0), 2u);
  EXPECT_EQ(Log(), "");
}

INSTANTIATE_TEST_SUITE_P(Rates, TarnRateHandlerTest, ::testing::ValuesIn(kRateCases),
                         [](const auto& info) {
                           // Rate 5 occurs twice in the table, so the macro has to be part of the
                           // name to keep it unique.
                           return "Macro" + std::to_string(info.param.macro) + "Rate" +
                                  std::to_string(info.param.rate);
                         });

TEST_F(TarnSerdesTest, AnUnknownRateIsRefusedWithoutAWrite) {
  // The two values just outside the valid range of 1 to 8.
  for (unsigned rate : {0u, 9u}) {
    // A new capture for each rate, so an unexpected write is reported with the rate that caused
    // it.
    auto trace = TraceMacro(0, 5);
    tarn_serdes_ds_cfg_before_calib(0, 5, 2, rate);
    EXPECT_TRUE(trace->Writes().empty()) << "rate " << rate;
  }
  EXPECT_EQ(TimesLogged("tarn ds cfg before calib param error!\n"), 2u);
}

TEST_F(TarnSerdesTest, Socket0Macro6TakesItsOwnD44) {
  tarn_serdes_ds_cfg_before_calib(0, 6, 0, 5);
  // The same macro on the other socket keeps the usual 2, which shows that the exception depends
  // on the socket as well as the macro.
  tarn_serdes_ds_cfg_before_calib(1, 6, 0, 5);
  EXPECT_EQ(FieldOf(Slice(0, 6, D(0, 0x44)), 1, 0), 1u);
  EXPECT_EQ(FieldOf(Slice(1, 6, D(0, 0x44)), 1, 0), 2u);
}

// The equaliser fields of rates 3, 4, 7 and 8 by the socket's version bit.
struct EqualiserCase {
  bool newer;
  unsigned rate;
  uint16_t d82, d84, d86;  // bits 15:2
};

class TarnEqualiserTest : public SerdesInitTest, public ::testing::WithParamInterface<EqualiserCase> {
 protected:
  // The version bit is fixed when the board is built, so it has to come from the row in the
  // constructor.
  TarnEqualiserTest() : SerdesInitTest(GetParam().newer) {}
};

// Packs the four fields at bits 11:10, 9:8, 7:5 and 4:2, leaving bits 1:0 clear. Fields(1, 3, 7,
// 1) is 0x400 + 0x300 + 0xE0 + 0x4 = 0x7E4. The arguments are not masked, so one that is too large
// would spill into the field above.
constexpr uint16_t Fields(unsigned f1110, unsigned f98, unsigned f75, unsigned f42) {
  return static_cast<uint16_t>(f1110 << 10 | f98 << 8 | f75 << 5 | f42 << 2);
}

const EqualiserCase kEqualiserCases[] = {
    {false, 3, Fields(1, 3, 7, 1), Fields(1, 2, 2, 2), Fields(1, 2, 2, 1)},
    {false, 8, Fields(1, 3, 7, 1), Fields(1, 2, 2, 2), Fields(1, 2, 2, 1)},
    {true, 3, Fields(3, 3, 7, 7), Fields(3, 3, 7, 7), Fields(3, 3, 7, 7)},
    {true, 7, Fields(3, 3, 7, 7), Fields(3, 3, 7, 7), Fields(3, 3, 7, 7)},
    {true, 4, Fields(3, 3, 7, 3), Fields(3, 3, 6, 3), Fields(3, 3, 2, 3)},
    {true, 8, Fields(3, 3, 7, 3), Fields(3, 3, 6, 3), Fields(3, 3, 2, 3)},
};

TEST_P(TarnEqualiserTest, FollowsTheVersionBit) {
  const EqualiserCase& c = GetParam();
  const unsigned lane = 1;
  // A nonzero start value, so that the 0 expected at the end proves a write.
  SetSlice(0, 5, D(lane, 0xD2), 0x7777);
  // Bits 15:12 must be cleared and bits 1:0 must survive: on the older socket at rate 3, 0xF003
  // becomes 0x7E4 | 3 = 0x7E7.
  SetSlice(0, 5, D(lane, 0x82), 0xF003);
  tarn_serdes_ds_cfg_before_calib(0, 5, lane, c.rate);
  EXPECT_EQ(Slice(0, 5, D(lane, 0x82)), c.d82 | 0x3) << "bits 1:0 kept";
  EXPECT_EQ(Slice(0, 5, D(lane, 0x84)), c.d84);
  EXPECT_EQ(Slice(0, 5, D(lane, 0x86)), c.d86);
  EXPECT_EQ(Slice(0, 5, D(lane, 0xD2)), 0);
}

INSTANTIATE_TEST_SUITE_P(Rates, TarnEqualiserTest, ::testing::ValuesIn(kEqualiserCases),
                         [](const auto& info) {
                           return std::string(info.param.newer ? "Newer" : "Older") + "Rate" +
                                  std::to_string(info.param.rate);
                         });

TEST_F(TarnSerdesTest, PolarityInversionsFollowTheLaneRecord) {
  // TX inverted on lane 2, RX on lane 1.
  SetLaneRecord(0, 7, 1, 0x02, 0x04);
  // The bit number in the record is the lane number: 0x02 is lane 1 and 0x04 is lane 2. Walking
  // the lanes upwards therefore prints the RX line of lane 1 before the TX line of lane 2.
  for (unsigned lane = 0; lane < 4; ++lane) SerdesLanePolarityInvert(0, 7, lane, 1);
  EXPECT_EQ(Log(), "Calyte=0 macro=7 lane=1 RX P/N inversion\nCalyte=0 macro=7 lane=2 TX P/N inversion\n");
  for (unsigned lane = 0; lane < 4; ++lane) {
    EXPECT_EQ(FieldOf(Slice(0, 7, D(lane, 0x04)), 8, 8), lane == 2 ? 1u : 0u) << "TX, lane " << lane;
    EXPECT_EQ(FieldOf(Slice(0, 7, D(lane, 0x94)), 8, 8), lane == 1 ? 1u : 0u) << "RX, lane " << lane;
    // Bit 6 is set on all four lanes, inverted or not.
    EXPECT_EQ(FieldOf(Slice(0, 7, D(lane, 0x94)), 6, 6), 1u);
  }
}

TEST_F(TarnSerdesTest, AfterCalibrationWordsFollowTheLaneClass) {
  // The routine takes the class from bits 13:12 of this register. The set-up that normally fills
  // it is not run here, so the test plants one class on each lane.
  SetSlice(0, 7, D(0, 0x60), 2 << 12);  // class 2
  SetSlice(0, 7, D(1, 0x60), 1 << 12);  // class 1
  SetSlice(0, 7, D(2, 0x60), 0);        // class 0
  // The mask selects lanes 0 to 2; lane 3 is left out to show that unselected lanes are not
  // written.
  tarn_serdes_ds_cfg_after_calib(0, 7, 0x07);
  EXPECT_EQ(Slice(0, 7, W(0, 2)), 0x8070);
  EXPECT_EQ(Slice(0, 7, W(1, 2)), 0x4271);
  EXPECT_EQ(Slice(0, 7, W(0, 4)), 0xDA07);
  EXPECT_EQ(Slice(0, 7, W(1, 4)), 0xFF07);
  EXPECT_EQ(Slice(0, 7, W(2, 4)), 0xB706);
  EXPECT_EQ(Slice(0, 7, W(1, 6)), 0x0400);
  EXPECT_EQ(Slice(0, 7, W(3, 4)), 0) << "lane 3 is not in the mask";
  // The call also sets the run bit, which is the trigger for the next calibration.
  EXPECT_EQ(Slice(0, 7, mSerdesRunControl) & 1, 1);
}

}  // namespace
}  // namespace serdes_init_test
