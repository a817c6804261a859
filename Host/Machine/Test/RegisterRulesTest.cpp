// The rule facility on a register file the firmware reaches over the bus,
// and across register sets (a rule whose effect lies in a sparse block).

#include <gtest/gtest.h>

#include "Host/Machine/RegisterFile.h"
#include "Host/Machine/RegisterRules.h"
#include "Host/Machine/SparseRegisters.h"
#include "Host/Testing/MachineTest.h"

namespace host {
namespace {

using Delay = RegisterRules::Delay;

// Maps an engine with a control and a status register, and joins them by rules. Read and Write go
// over the bus, so they count as polls and triggers; regs.Get looks at the stored content without
// the effect of read rules.
class RegisterRulesTest : public testing::MachineTest {
 protected:
  static constexpr uint64_t kBase = 0x80000000;
  static constexpr uint64_t kControl = 0x00;
  static constexpr uint64_t kStatus = 0x04;

  void SetUp() override {
    regs.Define(kControl, 4, 0, "control");
    regs.Define(kStatus, 4, 0, "status");
    machine.bus().AddDevice(kBase, 0x100, regs);
  }
  uint32_t Read(uint64_t offset) { return static_cast<uint32_t>(machine.bus().Read(kBase + offset, 4)); }
  void Write(uint64_t offset, uint32_t value) { machine.bus().Write(kBase + offset, 4, value); }

  RegisterFile regs{machine, "engine"};
  RegisterRules rules{machine.clock()};
};

// The trigger is a 1 written to control bit 0, the effect status bit 3, or 0x8. Polls(2) means two
// reads still see the old value and the third sees the new one. Writing the trigger again discards
// the poll already counted, and both rounds together fire once.
TEST_F(RegisterRulesTest, ADoneBitSetsAfterThePollsAndWritingTheTriggerAgainStartsOver) {
  auto rule = rules.After({&regs, kControl, 0}, {&regs, kStatus, 3}, Delay::Polls(2));
  Write(kControl, 0x2);  // bit 0 written as 0: not armed
  EXPECT_EQ(Read(kStatus), 0u);
  EXPECT_EQ(Read(kStatus), 0u);
  EXPECT_EQ(Read(kStatus), 0u);

  Write(kControl, 0x1);
  EXPECT_EQ(Read(kStatus), 0u);
  Write(kControl, 0x1);  // armed again: two more polls
  EXPECT_EQ(Read(kStatus), 0u);
  EXPECT_EQ(Read(kStatus), 0u);
  EXPECT_EQ(Read(kStatus), 0x8u);
  EXPECT_EQ(regs.Get(kStatus), 0x8u) << "stored, so it stays";
  EXPECT_EQ(Read(kStatus), 0x8u);
  EXPECT_EQ(rules.Fired(rule), 1u);
}

// The last argument, false, is the value the bit takes, so the rule clears it. At the second check
// over 1200 ns have passed since the first trigger but fewer than 1000 since the second, so the
// bit must still be set.
TEST_F(RegisterRulesTest, ABusyBitClearsAfterVirtualTimeFromTheLastTrigger) {
  regs.Set(kStatus, 0x1);
  rules.After({&regs, kControl, 4}, {&regs, kStatus, 0}, Delay::Time(1000), false);
  Write(kControl, 0x10);
  machine.clock().Advance(500);
  EXPECT_EQ(Read(kStatus), 0x1u);
  Write(kControl, 0x10);  // the delay starts over
  machine.clock().Advance(700);
  EXPECT_EQ(Read(kStatus), 0x1u);
  machine.clock().Advance(300);
  EXPECT_EQ(Read(kStatus), 0x0u);
}

// The rule is already armed when it ends, so End has to drop the pending effect as well as ignore
// later triggers.
TEST_F(RegisterRulesTest, AnEndedRuleNoLongerActs) {
  auto rule = rules.After({&regs, kControl, 0}, {&regs, kStatus, 0}, Delay::Time(100));
  Write(kControl, 1);
  rules.End(rule);
  machine.clock().Advance(1000);
  EXPECT_EQ(Read(kStatus), 0u);
  EXPECT_EQ(rules.Fired(rule), 0u);
}

// Bit 8 is forced to 1 and bit 0 to 0, so a stored 0x0001 reads as 0x0100. After the first rule
// ends the second still holds, which gives 0 and not 1.
TEST_F(RegisterRulesTest, AStuckBitReadsItsValueWhateverIsStored) {
  auto high = rules.StuckAt({&regs, kStatus, 8}, true);
  rules.StuckAt({&regs, kStatus, 0}, false);
  Write(kStatus, 0x0001);
  EXPECT_EQ(Read(kStatus), 0x0100u);
  EXPECT_EQ(regs.Get(kStatus), 0x0001u) << "reads are forced, the content is not";
  rules.End(high);
  EXPECT_EQ(Read(kStatus), 0x0000u);
  // One bus read was forced before End. Neither Get nor the later read counts, and the tally
  // survives the end of the rule.
  EXPECT_EQ(rules.Fired(high), 1u);
}

TEST_F(RegisterRulesTest, CorruptionFlipsTheChosenAccessesOnly) {
  regs.Set(kStatus, 0xF0);
  // The mask is flipped in the value read, 0xF0 ^ 0x0F = 0xFF; the last two arguments skip one
  // read and then corrupt two.
  auto reads = rules.CorruptReads(regs, kStatus, 0x0F, 1, 2);
  EXPECT_EQ(Read(kStatus), 0xF0u) << "skipped";
  EXPECT_EQ(Read(kStatus), 0xFFu);
  EXPECT_EQ(Read(kStatus), 0xFFu);
  EXPECT_EQ(Read(kStatus), 0xF0u) << "the count is used up";
  EXPECT_EQ(rules.Fired(reads), 2u);

  // Here the flip lands in what is stored, so Get shows it. With nothing skipped and a count of
  // one, the second write is intact.
  rules.CorruptWrites(regs, kControl, 0x80000000, 0, 1);
  Write(kControl, 0x5);
  EXPECT_EQ(regs.Get(kControl), 0x80000005u);
  Write(kControl, 0x5);
  EXPECT_EQ(regs.Get(kControl), 0x5u);
}

// The trigger sits in a register file on the bus, the effect in a block read directly. Polls are
// counted on the effect's side, so the block's own reads move the rule along: one old value, then
// bit 15.
TEST_F(RegisterRulesTest, ARuleMayJoinTwoRegisterSets) {
  SparseRegisters block;
  rules.After({&regs, kControl, 0}, {&block, 0x3FFFC, 15}, Delay::Polls(1));
  Write(kControl, 1);
  EXPECT_EQ(block.Read(0x3FFFC, 4), 0u);
  EXPECT_EQ(block.Read(0x3FFFC, 4), 0x8000u);
}

}  // namespace
}  // namespace host
