/*
 * Turns a stored set point plus the virtual nanoseconds elapsed since then into an EFI_TIME on
 * each read, so nothing has to tick. Set converts a date to seconds since 1970 and notes the
 * clock's count; Now adds the difference and converts back. Detach and MoveTo read the time before
 * they switch clocks, then set it again against the new one. GetTime and SetTime check their
 * arguments first, then let an injected failure take its turn, and only then touch the time.
 */
#include "Host/DxeCore/Runtime/RealTimeClock.h"

#include <stdexcept>

namespace host::dxe {
namespace {

constexpr uint64_t kNanosecondsPerSecond = 1'000'000'000;
constexpr int64_t kSecondsPerDay = 86'400;

bool IsLeapYear(unsigned year) {
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

unsigned DaysInMonth(unsigned year, unsigned month) {
  static constexpr unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

// Days since 1970-01-01 of a proleptic Gregorian date, and back. The year
// is counted from March so that the leap day falls at the end of it.
int64_t DaysFromDate(int64_t year, unsigned month, unsigned day) {
  // January and February belong to the year before: 1970-01-01 becomes year 1969, era 4, day 306
  // of the year and day 135080 of the era, which gives 4 * 146097 + 135080 - 719468 = 0.
  year -= month <= 2 ? 1 : 0;
  int64_t era = (year >= 0 ? year : year - 399) / 400;
  int64_t year_of_era = year - era * 400;
  int64_t day_of_year = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
  int64_t day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
  return era * 146'097 + day_of_era - 719'468;
}

void DateFromDays(int64_t days, int64_t& year, unsigned& month, unsigned& day) {
  days += 719'468;
  int64_t era = (days >= 0 ? days : days - 146'096) / 146'097;
  int64_t day_of_era = days - era * 146'097;
  // Takes the leap days out before dividing by 365. The last day of an era, 146096, gives 145999 /
  // 365 = 399; without the correction it would give year 400.
  int64_t year_of_era =
      (day_of_era - day_of_era / 1460 + day_of_era / 36'524 - day_of_era / 146'096) / 365;
  int64_t day_of_year = day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
  int64_t shifted_month = (5 * day_of_year + 2) / 153;
  day = static_cast<unsigned>(day_of_year - (153 * shifted_month + 2) / 5 + 1);
  month = static_cast<unsigned>(shifted_month < 10 ? shifted_month + 3 : shifted_month - 9);
  year = year_of_era + era * 400 + (month <= 2 ? 1 : 0);
}

// Rounds down for a positive divisor, where plain division rounds towards zero. Second -1 must
// fall on day -1, leaving second 86399 of that day (23:59:59), not a negative time of day.
int64_t FloorDiv(int64_t value, int64_t divisor) {
  int64_t quotient = value / divisor;
  return (value % divisor != 0 && value < 0) ? quotient - 1 : quotient;
}

}  // namespace

RealTimeClock::RealTimeClock(VirtualClock& clock) : clock_(&clock) { Set(kPowerOnTime); }

bool RealTimeClock::IsValid(const EFI_TIME& time) {
  if (time.Year < 1900 || time.Year > 9999) return false;
  if (time.Month < 1 || time.Month > 12) return false;
  // The month has to be checked before this, as DaysInMonth uses it as an array index.
  if (time.Day < 1 || time.Day > DaysInMonth(time.Year, time.Month)) return false;
  if (time.Hour > 23 || time.Minute > 59 || time.Second > 59) return false;
  if (time.Nanosecond >= kNanosecondsPerSecond) return false;
  if (time.TimeZone != EFI_UNSPECIFIED_TIMEZONE &&
      (time.TimeZone < -1440 || time.TimeZone > 1440)) {
    return false;
  }
  return (time.Daylight & ~(EFI_TIME_ADJUST_DAYLIGHT | EFI_TIME_IN_DAYLIGHT)) == 0;
}

EFI_TIME RealTimeClock::Now() const {
  uint64_t now_ns = clock_ != nullptr ? clock_->Now() : set_at_ns_;
  // The set nanoseconds join the elapsed time so that they carry: 900,000,000 set plus 200,000,000
  // elapsed is one second and 100,000,000 ns. When detached, the difference is 0.
  uint64_t elapsed = now_ns - set_at_ns_ + set_nanoseconds_;
  int64_t seconds = set_seconds_ + static_cast<int64_t>(elapsed / kNanosecondsPerSecond);
  int64_t days = FloorDiv(seconds, kSecondsPerDay);
  int64_t second_of_day = seconds - days * kSecondsPerDay;
  int64_t year = 0;
  unsigned month = 0;
  unsigned day = 0;
  DateFromDays(days, year, month, day);

  EFI_TIME time{};
  time.Year = static_cast<UINT16>(year);
  time.Month = static_cast<UINT8>(month);
  time.Day = static_cast<UINT8>(day);
  time.Hour = static_cast<UINT8>(second_of_day / 3600);
  time.Minute = static_cast<UINT8>(second_of_day / 60 % 60);
  time.Second = static_cast<UINT8>(second_of_day % 60);
  time.Nanosecond = static_cast<UINT32>(elapsed % kNanosecondsPerSecond);
  time.TimeZone = time_zone_;
  time.Daylight = daylight_;
  return time;
}

void RealTimeClock::Set(const EFI_TIME& time) {
  // Throws before any field changes, so a refused time leaves the clock running as it was.
  if (!IsValid(time)) throw std::invalid_argument("the real-time clock cannot hold that time");
  set_seconds_ = DaysFromDate(time.Year, time.Month, time.Day) * kSecondsPerDay +
                 time.Hour * 3600 + time.Minute * 60 + time.Second;
  set_nanoseconds_ = time.Nanosecond;
  set_at_ns_ = clock_ != nullptr ? clock_->Now() : 0;
  time_zone_ = time.TimeZone;
  daylight_ = time.Daylight;
}

void RealTimeClock::Detach() {
  // Must be read while clock_ is still set; afterwards Now would return the old set point without
  // the time elapsed since.
  EFI_TIME now = Now();
  clock_ = nullptr;
  Set(now);
}

void RealTimeClock::MoveTo(VirtualClock& clock) {
  EFI_TIME now = Now();
  clock_ = &clock;
  // Takes a new starting count from the new clock, since counts of two clocks cannot be subtracted
  // from each other.
  Set(now);
}

void RealTimeClock::FailNext(Service service, EFI_STATUS status, int count) {
  failures_[static_cast<size_t>(service)] = Failure{status, count < 0 ? kEveryTime : count};
}

void RealTimeClock::ClearFailures() {
  for (Failure& failure : failures_) failure = Failure{};
}

std::optional<EFI_STATUS> RealTimeClock::TakeFailure(Service service) {
  Failure& failure = failures_[static_cast<size_t>(service)];
  if (failure.remaining == 0) return std::nullopt;
  // A count of 2 fails two calls and then reads 0, which means no failure; kEveryTime is left
  // alone.
  if (failure.remaining != kEveryTime) --failure.remaining;
  return failure.status;
}

EFI_STATUS RealTimeClock::GetTime(EFI_TIME* time, EFI_TIME_CAPABILITIES* capabilities) {
  if (time == nullptr) return EFI_INVALID_PARAMETER;
  if (auto failure = TakeFailure(Service::kGetTime)) return *failure;
  *time = Now();
  if (capabilities != nullptr) *capabilities = kCapabilities;
  return EFI_SUCCESS;
}

EFI_STATUS RealTimeClock::SetTime(const EFI_TIME* time) {
  // Refused arguments do not use up an injected failure, and Set cannot throw on a time that
  // passed here.
  if (time == nullptr || !IsValid(*time)) return EFI_INVALID_PARAMETER;
  if (auto failure = TakeFailure(Service::kSetTime)) return *failure;
  Set(*time);
  return EFI_SUCCESS;
}

}  // namespace host::dxe
