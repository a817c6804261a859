// SaveAndDisableInterrupts and SetInterruptState over a fake of the three
// platform primitives they use. The fake records every switch, so a restore
// that enables interrupts on the way (even briefly) shows.

#include <Library/BaseLib.h>

#include <gtest/gtest.h>

#include <string>

namespace {

BOOLEAN mInterruptsEnabled;
std::string mSwitches;  // "E" per EnableInterrupts, "D" per DisableInterrupts

}  // namespace

VOID EFIAPI EnableInterrupts(VOID) {
  mInterruptsEnabled = TRUE;
  mSwitches += "E";
}

VOID EFIAPI DisableInterrupts(VOID) {
  mInterruptsEnabled = FALSE;
  mSwitches += "D";
}

BOOLEAN EFIAPI GetInterruptState(VOID) { return mInterruptsEnabled; }

namespace {

class InterruptStateTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    mInterruptsEnabled = GetParam() ? TRUE : FALSE;
    mSwitches.clear();
  }
};

TEST_P(InterruptStateTest, SaveAndDisableReturnsThePreviousState) {
  EXPECT_EQ(SaveAndDisableInterrupts(), GetParam() ? TRUE : FALSE);
  EXPECT_FALSE(mInterruptsEnabled);
  EXPECT_EQ(mSwitches, "D");
}

TEST_P(InterruptStateTest, SetInterruptStateReturnsTheRequestedState) {
  EXPECT_EQ(SetInterruptState(TRUE), TRUE);
  EXPECT_TRUE(mInterruptsEnabled);
  EXPECT_EQ(SetInterruptState(FALSE), FALSE);
  EXPECT_FALSE(mInterruptsEnabled);
  EXPECT_EQ(mSwitches, "ED");
}

TEST_P(InterruptStateTest, SaveThenRestoreGivesTheStateBack) {
  BOOLEAN Saved = SaveAndDisableInterrupts();
  EXPECT_FALSE(mInterruptsEnabled);
  SetInterruptState(Saved);
  EXPECT_EQ(mInterruptsEnabled, GetParam() ? TRUE : FALSE);
  EXPECT_EQ(mSwitches, GetParam() ? "DE" : "DD");
}

INSTANTIATE_TEST_SUITE_P(StartingState, InterruptStateTest, ::testing::Bool(),
                         [](const auto &Info) { return Info.param ? "Enabled" : "Disabled"; });

}  // namespace
