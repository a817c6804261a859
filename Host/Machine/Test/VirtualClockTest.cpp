/*
 * Pins down a clock that moves only when told to: when scheduled actions run, what time they see,
 * and how the counter derived from it behaves at its limits.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "Host/Machine/VirtualClock.h"

namespace host {
namespace {

using ::testing::ElementsAre;

TEST(VirtualClockTest, ActionsFireInTimeOrderAtTheirDueTime) {
  VirtualClock clock;
  std::vector<std::pair<std::string, uint64_t>> fired;
  // Copies the name into the action but refers to fired and clock, so each entry holds the time at
  // which the action ran.
  auto record = [&](std::string name) {
    return [&fired, &clock, name] { fired.emplace_back(name, clock.Now()); };
  };
  clock.ScheduleAt(300, record("c"));
  clock.ScheduleAt(100, record("a"));
  clock.ScheduleAt(100, record("a2"));  // same time: scheduling order
  auto cancelled = clock.ScheduleAt(200, record("cancelled"));
  clock.ScheduleAt(250, [&] {
    fired.emplace_back("b", clock.Now());
    // Due at 260, before the 280 being advanced to, so it has to run in that same call and ahead
    // of c.
    clock.ScheduleAfter(10, record("chained"));  // due inside the same advance
  });
  EXPECT_TRUE(clock.Cancel(cancelled));
  EXPECT_FALSE(clock.Cancel(cancelled));

  clock.Advance(280);
  EXPECT_EQ(clock.Now(), 280u);
  clock.Advance(100);
  EXPECT_THAT(fired, ElementsAre(std::pair<std::string, uint64_t>{"a", 100},
                                 std::pair<std::string, uint64_t>{"a2", 100},
                                 std::pair<std::string, uint64_t>{"b", 250},
                                 std::pair<std::string, uint64_t>{"chained", 260},
                                 std::pair<std::string, uint64_t>{"c", 300}));
  EXPECT_EQ(clock.Now(), 380u);
  EXPECT_FALSE(clock.NextDue().has_value());
}

TEST(VirtualClockTest, RunNextJumpsToTheNextAction) {
  VirtualClock clock;
  int runs = 0;
  clock.ScheduleAfter(5'000'000, [&] { ++runs; });
  EXPECT_TRUE(clock.RunNext());
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(clock.Now(), 5'000'000u);
  EXPECT_FALSE(clock.RunNext());
}

// Each counter read costs a little time, so a loop that only polls still gets there. At 100 MHz, 1
// ms is 100,000 ticks; the bound on polls makes a standing counter fail instead of hang.
TEST(VirtualClockTest, CounterPollingLoopEndsWithoutAnyDelay) {
  VirtualClock clock;
  clock.SetCounterFrequency(100'000'000);
  uint64_t start = clock.ReadCounter();
  uint64_t wanted = clock.CounterFrequency() / 1000;  // 1 ms of ticks
  int polls = 0;
  while (clock.ReadCounter() - start < wanted) {
    ASSERT_LT(++polls, 1'000'000) << "the counter does not move";
  }
  EXPECT_GE(clock.Now(), 1'000'000u);
  EXPECT_EQ(clock.CounterAt(1'000'000'000), 100'000'000u);
}

// The start is 100 ticks short of the 64-bit wrap. At 10 ns a tick, 1000 ns lands on 0 and 2000 ns
// on 100.
TEST(VirtualClockTest, ACounterStartedNearTheTopWraps) {
  VirtualClock clock;
  clock.SetCounterStart(~uint64_t{0} - 99);
  EXPECT_EQ(clock.CounterAt(0), ~uint64_t{0} - 99);
  EXPECT_EQ(clock.CounterAt(1'000), 0u);  // 100 ticks at 100 MHz
  EXPECT_EQ(clock.CounterAt(2'000), 100u);
}

// The clock stops at 10, when the throwing action was due, and that action is gone. The next
// advance must still run the one due at 20; a clock that thought itself mid-advance would just
// move its time.
TEST(VirtualClockTest, AnActionThatThrowsLeavesTheClockWorking) {
  VirtualClock clock;
  int later = 0;
  clock.ScheduleAfter(10, [] { throw std::runtime_error("boot ends"); });
  clock.ScheduleAfter(20, [&] { ++later; });
  EXPECT_THROW(clock.Advance(100), std::runtime_error);
  EXPECT_EQ(clock.Now(), 10u);
  clock.Advance(100);
  EXPECT_EQ(later, 1);
}

TEST(VirtualClockTest, AdvanceSaturatesInsteadOfWrapping) {
  VirtualClock clock;
  clock.Advance(~uint64_t{0} - 10);
  clock.Advance(100);
  EXPECT_EQ(clock.Now(), ~uint64_t{0});
}

}  // namespace
}  // namespace host
