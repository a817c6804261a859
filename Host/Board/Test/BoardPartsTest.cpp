// What the parts framework itself promises: a family is added by a part
// alone, and a boot's kind of reset decides in one place what survives.

#include <gtest/gtest.h>

#include <BootConfigBlock.h>

#include "Host/Board/Board.h"
#include "Host/Board/PartsTable.h"
#include "Host/Devices/Bmc/BmcPart.h"
#include "Host/Devices/Bmc/Services/StandardBmcServices.h"
#include "Host/Devices/Cpld/Cpld.h"
#include "Host/Devices/Cpld/CpldPart.h"
#include "Host/Devices/Flash/FlashImage.h"
#include "Host/Devices/Flash/FlashPart.h"
#include "Host/Devices/I2c/I2cPart.h"
#include "Host/Devices/I2c/I2cTarget.h"
#include "Host/Machine/Machine.h"
#include "Host/Machine/MemoryMap.h"
#include "Host/Machine/RegisterFile.h"

namespace host::board {
namespace {

// A family the table does not know: one register that counts the boots
// it has seen since the last power loss (state kept by the part), set from
// its own board section, a PCD it defines in the core, and a file per boot.
class CounterPart : public BoardPart {
 public:
  static constexpr uint64_t kBase = 0x7E000000;
  static constexpr UINTN kPcd = 0x7E;

  std::string_view Name() const override { return "counter"; }
  std::vector<std::string_view> Sections() const override { return {"counter"}; }
  // Only stores the starting value; it takes effect at the next power-on or power loss. Without
  // the key the count starts from 0. The section name is ignored because this part has just one
  // section.
  void Load(std::string_view, const Json& value, const Where& where) override {
    CheckKeys(value, where, {"start"});
    start_ = Narrow<uint32_t>(value.value("start", Json(0)), where.At("start"));
  }
  // Has to run before the attach steps, since they copy the count into the register and the PCD.
  // Cold and warm resets leave the count alone and only add one.
  void BeginBoot(ResetKind reset) override {
    resets.push_back(reset);
    if (reset == ResetKind::kPowerOn || reset == ResetKind::kPowerLoss) seen_ = start_;
    ++seen_;
  }
  void AttachMachine(Boot& boot) override {
    auto& regs = boot.machine.Add<RegisterFile>(boot.machine, "counter");
    // No bit is writable, so a write over the bus cannot change the count. The register belongs to
    // the boot's machine and goes with it, while the count itself stays in the part.
    regs.Define(0, 4, seen_, "boots seen").writable = 0;
    boot.machine.bus().AddDevice(kBase, 4, regs);
  }
  void AttachCore(Boot& boot) override { boot.core->pcds().Define(kPcd, dxe::PcdType::kUint32, seen_); }
  // Reports from the part's own count, so the file and the report do not depend on the register or
  // the PCD.
  void EndBoot(Boot& boot, BootRecord& record) override {
    record.files.Add("counter.txt", "boot " + std::to_string(boot.number) + " saw " + std::to_string(seen_));
    record.report["counterBoots"] = seen_;
  }

  // Public so that the test can check that each boot passed its kind of reset on, once and in
  // order.
  std::vector<ResetKind> resets;

 private:
  uint32_t start_ = 0;
  uint32_t seen_ = 0;
};

TEST(BoardPartsTest, AFamilyIsAddedByItsOwnPartAlone) {
  std::vector<std::unique_ptr<BoardPart>> parts = MakeBoardParts({"bootConfigBlock"});
  // Adding the part to the list is the whole registration: the board learns the section name, the
  // hooks and the keys from the part itself.
  parts.push_back(std::make_unique<CounterPart>());
  Board board(std::move(parts));
  board.LoadText(R"({"counter": {"start": 40}, "bootConfigBlock": [{"offset": 0, "u8": 1}]})");
  CounterPart& counter = board.Get<CounterPart>("test");

  const ResetKind resets[] = {ResetKind::kPowerOn, ResetKind::kWarm, ResetKind::kPowerLoss};
  // With a start of 40, power-on sets 40 and adds one, giving 41; the warm reset goes on to 42;
  // the power loss goes back to 40 and gives 41 again.
  const uint32_t expected[] = {41, 42, 41};
  for (int i = 0; i < 3; ++i) {
    board.StartBoot(resets[i]);
    EXPECT_EQ(board.machine().bus().Read(CounterPart::kBase, 4), expected[i]);
    EXPECT_EQ(board.core().pcds().Value(CounterPart::kPcd), expected[i]);
    BootRecord record = board.EndBoot();
    // One file in each round shows that a boot's record starts empty and does not collect the
    // files of earlier boots.
    ASSERT_EQ(record.files.files().size(), 1u);
    EXPECT_EQ(record.files.files()[0].path, "counter.txt");
    EXPECT_EQ(record.report["counterBoots"], expected[i]);
  }
  EXPECT_EQ(counter.resets, std::vector<ResetKind>(std::begin(resets), std::end(resets)));
  EXPECT_THROW(board.LoadText(R"({"counterr": {}})"), BoardError) << "its keys are its own";
}

// Boot 1 leaves state in every persistent family through the bus or the
// host side; boot 2, started by each kind of reset, finds what survives it.
struct SurvivalCase {
  ResetKind reset;
  // The one outcome that differs between the resets; the other checks expect the same result in
  // each case.
  bool cpld_register_kept;
};

// GoogleTest finds this by argument lookup and prints the reset's name for a failing case instead
// of the raw bytes of the struct.
void PrintTo(const SurvivalCase& c, std::ostream* os) { *os << ResetKindName(c.reset); }

class ResetSurvivalTest : public ::testing::TestWithParam<SurvivalCase> {};

TEST_P(ResetSurvivalTest, EachResetKeepsWhatItShould) {
  constexpr EFI_GUID kVendor = {0x11111111, 0x2222, 0x3333, {0x44, 0x44, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55}};
  Board board(MakeBoardParts({"cpld", "bmc", "i2c", "flash", "variables"}));
  board.LoadText(R"({
    "cpld": {"registers": [{"register": "0xF0", "u8": "0x11"}]},
    "i2c": {"targets": [{"socket": 0, "port": 4, "address": "0x52", "kind": "eeprom", "size": 256}]},
    "flash": {"size": 4096}
  })");
  board.StartBoot(ResetKind::kPowerOn);
  Machine& first = board.machine();
  // 0x5A differs from the board's 0x11, so the second boot can tell a kept value from a reloaded
  // one.
  first.bus().Write(memory_map::kCpld.base + 0xF0, 1, 0x5A);
  board.Get<FlashPart>("test").flash().Program(0x100, std::vector<uint8_t>{0xC0, 0xDE});
  board.Get<I2cPart>("test").devices()[0].eeprom->Load(0x10, {0x99});
  board.Get<BmcPart>("test").bmc().Service<BmcFileStore>().SetFile(42, std::string_view("kept"));
  board.variables().Put(u"Volatile", kVendor, EFI_VARIABLE_BOOTSERVICE_ACCESS, {1});
  board.variables().Put(u"Stored", kVendor, EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS, {2});
  // The first boot has to end before the next one starts, and the reference to its machine is not
  // used after this.
  board.EndBoot();

  const SurvivalCase& c = GetParam();
  board.StartBoot(c.reset);
  Machine& second = board.machine();
  EXPECT_EQ(second.bus().Read(memory_map::kCpld.base + 0xF0, 1), c.cpld_register_kept ? 0x5Au : 0x11u)
      << "the CPLD runs on standby power; a power loss brings back the board's values";
  // The bytes C0 DE were programmed from the host side and are read here over the bus,
  // little-endian, as 0xDEC0.
  EXPECT_EQ(second.bus().Read(memory_map::kSpiFlash.base + 0x100, 2), 0xDEC0u) << "flash keeps what was written";
  EXPECT_EQ(board.Get<I2cPart>("test").devices()[0].eeprom->Peek(0x10, 1), std::vector<uint8_t>{0x99});
  EXPECT_NE(board.Get<BmcPart>("test").bmc().Service<BmcFileStore>().File(42), nullptr) << "the BMC keeps its files";
  // The two variables differ only in name, value and the non-volatile attribute, so the attribute
  // decides which one stays. Even a warm reset drops the volatile one.
  EXPECT_EQ(board.variables().Find(u"Volatile", kVendor), nullptr);
  EXPECT_NE(board.variables().Find(u"Stored", kVendor), nullptr);
  // The reads above must not have left a fault on the new machine, for example from an address
  // that no device answers.
  EXPECT_TRUE(second.faults().Empty());
  board.EndBoot();
}

INSTANTIATE_TEST_SUITE_P(Resets, ResetSurvivalTest,
                         ::testing::Values(SurvivalCase{ResetKind::kCold, true},
                                           SurvivalCase{ResetKind::kWarm, true},
                                           SurvivalCase{ResetKind::kPowerLoss, false}),
                         [](const auto& info) {
                           // Test names must be unique within the suite. A further kind of reset
                           // added to the values needs its own case here, or it would also be
                           // called PowerLoss and clash.
                           switch (info.param.reset) {
                             case ResetKind::kCold: return std::string("Cold");
                             case ResetKind::kWarm: return std::string("Warm");
                             default: return std::string("PowerLoss");
                           }
                         });

}  // namespace
}  // namespace host::board
