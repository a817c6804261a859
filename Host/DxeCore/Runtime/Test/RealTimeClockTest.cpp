// The real-time clock through GetTime and SetTime: it runs with virtual
// time across day, month and leap-year boundaries, keeps its time zone and
// daylight fields, refuses impossible times and fails when told to.

#include <gtest/gtest.h>

#include <ostream>

#include <cstdio>

#include "Host/DxeCore/Runtime/Test/RuntimeFixture.h"

namespace host::dxe::testing {
namespace {

// Virtual time is counted in nanoseconds, so this is one second as passed to Advance.
constexpr uint64_t kSecond = 1'000'000'000;

// Does no range check, so the refusal cases below can build times such as month 13 or hour 24 with
// it. The zone is set to EFI_UNSPECIFIED_TIMEZONE, 2047, which is why most expected strings end in
// tz=2047; fields not named here stay zero.
EFI_TIME Time(UINT16 year, UINT8 month, UINT8 day, UINT8 hour = 0, UINT8 minute = 0,
              UINT8 second = 0, UINT32 nanosecond = 0) {
  EFI_TIME time{};
  time.Year = year;
  time.Month = month;
  time.Day = day;
  time.Hour = hour;
  time.Minute = minute;
  time.Second = second;
  time.Nanosecond = nanosecond;
  time.TimeZone = EFI_UNSPECIFIED_TIMEZONE;
  return time;
}

// Prints the fraction, zone and daylight bits along with the date, so one string comparison covers
// every field the tests care about.
std::string Text(const EFI_TIME& t) {
  char text[64];
  std::snprintf(text, sizeof(text), "%04u-%02u-%02u %02u:%02u:%02u.%09u tz=%d dl=%u", t.Year,
                t.Month, t.Day, t.Hour, t.Minute, t.Second, t.Nanosecond, t.TimeZone,
                t.Daylight);
  return text;
}

class RealTimeClockTest : public RuntimeTest {
 protected:
  // Uses EXPECT because the ASSERT macros return without a value and only compile in void
  // functions. If GetTime fails, the text of the time as it was left is still returned.
  std::string Read() {
    EFI_TIME now{};
    EXPECT_EQ(rt->GetTime(&now, nullptr), EFI_SUCCESS);
    return Text(now);
  }
  void Advance(uint64_t ns) { core.machine().clock().Advance(ns); }
};

TEST_F(RealTimeClockTest, RunsWithVirtualTimeFromTheTimeSet) {
  EXPECT_EQ(Read(), "2025-01-01 00:00:00.000000000 tz=2047 dl=0") << "never set";

  EFI_TIME start = Time(2024, 2, 28, 23, 59, 59, 500'000'000);
  ASSERT_EQ(rt->SetTime(&start), EFI_SUCCESS);
  EXPECT_EQ(Read(), "2024-02-28 23:59:59.500000000 tz=2047 dl=0");
  // Half a second carries 23:59:59.5 exactly to midnight, so second, minute, hour and day all roll
  // over at once.
  Advance(kSecond / 2);
  EXPECT_EQ(Read(), "2024-02-29 00:00:00.000000000 tz=2047 dl=0") << "a leap year";
  // One day and one nanosecond: the day leaves February 29, and the odd nanosecond shows that no
  // precision is lost on the way.
  Advance(86'400 * kSecond + 1);
  EXPECT_EQ(Read(), "2024-03-01 00:00:00.000000001 tz=2047 dl=0");

  EFI_TIME new_year = Time(2023, 12, 31, 23, 59, 58);
  // A negative zone and both daylight bits (hence dl=3) must come back unchanged; they travel with
  // the time and do not shift the hours read.
  new_year.TimeZone = -480;
  new_year.Daylight = EFI_TIME_ADJUST_DAYLIGHT | EFI_TIME_IN_DAYLIGHT;
  ASSERT_EQ(rt->SetTime(&new_year), EFI_SUCCESS);
  Advance(2 * kSecond);
  EXPECT_EQ(Read(), "2024-01-01 00:00:00.000000000 tz=-480 dl=3");
  // 365 days after 2024-01-01 is still 2024-12-31, because the leap day uses one of them.
  Advance(365ull * 86'400 * kSecond);
  EXPECT_EQ(Read(), "2024-12-31 00:00:00.000000000 tz=-480 dl=3") << "366 days in 2024";

  // 2100 divides by 4 and by 100 but not by 400, so noon on February 28 plus one day must land on
  // March 1.
  EFI_TIME february = Time(2100, 2, 28, 12);
  ASSERT_EQ(rt->SetTime(&february), EFI_SUCCESS);
  Advance(86'400 * kSecond);
  EXPECT_EQ(Read(), "2100-03-01 12:00:00.000000000 tz=2047 dl=0") << "2100 is no leap year";
}

TEST_F(RealTimeClockTest, GetTimeGivesTheCapabilitiesAndNeedsABuffer) {
  EFI_TIME now{};
  EFI_TIME_CAPABILITIES capabilities{};
  ASSERT_EQ(rt->GetTime(&now, &capabilities), EFI_SUCCESS);
  EXPECT_EQ(capabilities.Resolution, 1u);
  EXPECT_EQ(capabilities.Accuracy, 50'000'000u);
  EXPECT_EQ(capabilities.SetsToZero, FALSE);
  // Only the time buffer is mandatory: Read passes a null Capabilities and succeeds, while a null
  // Time fails even with valid Capabilities.
  EXPECT_EQ(rt->GetTime(nullptr, &capabilities), EFI_INVALID_PARAMETER);
  EXPECT_EQ(rt->SetTime(nullptr), EFI_INVALID_PARAMETER);
}

struct BadTime {
  const char* what;
  EFI_TIME time;
};

// Test names and failure messages show the case by its name.
void PrintTo(const BadTime& c, std::ostream* os) { *os << c.what; }

// Takes the time by value and returns the edited copy, so a field Time has no parameter for can be
// changed inside an initializer. The lambdas passed in must capture nothing, or they would not
// convert to the function pointer.
EFI_TIME With(EFI_TIME time, void (*change)(EFI_TIME&)) {
  change(time);
  return time;
}

class SetTimeRefusedTest : public RealTimeClockTest,
                           public ::testing::WithParamInterface<BadTime> {};

// Virtual time is not advanced between the two reads, so any difference would come from the
// refused call. IsValid must give the same verdict as the service.
TEST_P(SetTimeRefusedTest, KeepsTheClockAsItWas) {
  std::string before = Read();
  EFI_TIME time = GetParam().time;
  EXPECT_EQ(rt->SetTime(&time), EFI_INVALID_PARAMETER);
  EXPECT_EQ(Read(), before);
  EXPECT_FALSE(RealTimeClock::IsValid(time));
}

// Each case breaks one field and leaves the rest plausible, so a refusal points at that field's
// check. Limits are missed by one where possible: zone 1441 against 1440, or daylight 4, the first
// bit above the two defined ones. Googletest accepts only letters, digits and underscores in these
// names, hence Minus1441 instead of a sign.
INSTANTIATE_TEST_SUITE_P(
    Fields, SetTimeRefusedTest,
    ::testing::Values(
        BadTime{"Year1899", Time(1899, 12, 31)}, BadTime{"Year10000", Time(10000, 1, 1)},
        BadTime{"Month0", Time(2024, 0, 1)}, BadTime{"Month13", Time(2024, 13, 1)},
        BadTime{"Day0", Time(2024, 1, 0)}, BadTime{"April31", Time(2024, 4, 31)},
        BadTime{"February29In2023", Time(2023, 2, 29)},
        BadTime{"February29In1900", Time(1900, 2, 29)},
        BadTime{"February30", Time(2024, 2, 30)}, BadTime{"Hour24", Time(2024, 1, 1, 24)},
        BadTime{"Minute60", Time(2024, 1, 1, 0, 60)},
        BadTime{"Second60", Time(2024, 1, 1, 0, 0, 60)},
        BadTime{"Nanosecond1e9", Time(2024, 1, 1, 0, 0, 0, 1'000'000'000)},
        BadTime{"TimeZone1441",
                With(Time(2024, 1, 1), [](EFI_TIME& t) { t.TimeZone = 1441; })},
        BadTime{"TimeZoneMinus1441",
                With(Time(2024, 1, 1), [](EFI_TIME& t) { t.TimeZone = -1441; })},
        BadTime{"DaylightBit2", With(Time(2024, 1, 1), [](EFI_TIME& t) { t.Daylight = 4; })}),
    [](const auto& info) { return std::string(info.param.what); });

// The accepting side of the refusal table: the outermost legal values, plus February 29 in 2000,
// which is a leap year because 2000 divides by 400.
TEST(RealTimeClockLimitsTest, AcceptsTheEdgesOfEachField) {
  const EFI_TIME good[] = {
      Time(1900, 1, 1),
      Time(9999, 12, 31, 23, 59, 59, 999'999'999),
      Time(2000, 2, 29),
      With(Time(2024, 6, 30), [](EFI_TIME& t) { t.TimeZone = -1440; }),
      With(Time(2024, 6, 30), [](EFI_TIME& t) { t.TimeZone = 1440; }),
  };
  for (const EFI_TIME& time : good) EXPECT_TRUE(RealTimeClock::IsValid(time)) << Text(time);
}

TEST_F(RealTimeClockTest, InjectedFailuresHitOnlyTheirService) {
  // Both failures are armed at once with different counts and codes, so a count or status shared
  // between the services would show up below.
  rtc.FailNext(RealTimeClock::Service::kGetTime, EFI_DEVICE_ERROR, 2);
  rtc.FailNext(RealTimeClock::Service::kSetTime, EFI_NOT_READY, RealTimeClock::kEveryTime);
  EFI_TIME now{};
  EXPECT_EQ(rt->GetTime(&now, nullptr), EFI_DEVICE_ERROR);
  EXPECT_EQ(rt->GetTime(&now, nullptr), EFI_DEVICE_ERROR);
  EXPECT_EQ(rt->GetTime(&now, nullptr), EFI_SUCCESS);

  EFI_TIME later = Time(2030, 5, 5);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(rt->SetTime(&later), EFI_NOT_READY);
  // GetTime has used up its two failures and works again although SetTime is still failing, and
  // the three refused calls have not moved the clock.
  EXPECT_EQ(Read(), "2025-01-01 00:00:00.000000000 tz=2047 dl=0");
  rtc.ClearFailures();
  EXPECT_EQ(rt->SetTime(&later), EFI_SUCCESS);
  EXPECT_EQ(Read(), "2030-05-05 00:00:00.000000000 tz=2047 dl=0");
}

TEST(RealTimeClockHostTest, MoveToCarriesTheTimeToAnotherClock) {
  VirtualClock first;
  VirtualClock second;
  // The target clock starts 123 seconds in, so a move that kept the first clock's raw reading
  // would give a wrong time. Expected is 08:00:00 plus 90 seconds on the first clock plus 30 on
  // the second, 08:02:00.
  second.Advance(123 * kSecond);
  RealTimeClock rtc(first);
  rtc.Set(Time(2024, 7, 1, 8));
  first.Advance(90 * kSecond);
  rtc.MoveTo(second);
  second.Advance(30 * kSecond);
  EXPECT_EQ(Text(rtc.Now()), "2024-07-01 08:02:00.000000000 tz=2047 dl=0");
  // Called directly by host code, Set reports an impossible time by throwing, where the SetTime
  // service returns EFI_INVALID_PARAMETER.
  EXPECT_THROW(rtc.Set(Time(2024, 2, 30)), std::invalid_argument);
}

}  // namespace
}  // namespace host::dxe::testing
