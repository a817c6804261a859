// Dates to epoch seconds, the clock's time zone, and a clock that cannot be
// read.

#include <Library/CertStoreLib.h>

#include <gtest/gtest.h>

#include "CertFixtures.h"
#include "CertStoreFixture.h"

namespace cert_store_test {
namespace {

TEST(CertTime, EpochDaysFollowTheGregorianCalendar) {
  struct Case {
    UINT16 year;
    UINT8 month;
    UINT8 day;
  };
  // The dates sit beside the end of February because 2000 is a leap year while 1900 and 2100 are
  // not. 1969-12-31 has to give day -1, so -86400 seconds, which needs a signed result.
  const Case cases[] = {{1970, 1, 1},  {1969, 12, 31}, {1950, 1, 1}, {2000, 2, 29},
                        {2000, 3, 1},  {2024, 2, 29},  {2049, 12, 31}, {2100, 3, 1},
                        {1900, 3, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.year << "-" << int(c.month) << "-" << int(c.day));
    EXPECT_EQ(CertEpochDays(c.year, c.month, c.day) * 86400,
              cert_fixtures::EpochSeconds(c.year, c.month, c.day));
  }
}

TEST(CertTime, TheTimeZoneIsAppliedWhenGiven) {
  EFI_TIME local = {2026, 6, 15, 20, 0, 0, 0, 0, 480, 0, 0};  // UTC+8
  // The zone is in minutes and is subtracted: 20:00 less 480 minutes is 12:00 UTC, and below,
  // 20:00 less -60 is 21:00.
  EXPECT_EQ(CertEfiTimeToEpochSeconds(&local), cert_fixtures::EpochSeconds(2026, 6, 15, 12));
  local.TimeZone = -60;
  EXPECT_EQ(CertEfiTimeToEpochSeconds(&local), cert_fixtures::EpochSeconds(2026, 6, 15, 21));
  // This value is a marker, not an offset: the time is then taken as UTC and 20:00 stays 20:00.
  local.TimeZone = EFI_UNSPECIFIED_TIMEZONE;
  EXPECT_EQ(CertEfiTimeToEpochSeconds(&local), cert_fixtures::EpochSeconds(2026, 6, 15, 20));
}

TEST_F(CertStoreTest, CurrentTimeComesFromTheClock) {
  rtc().Set({2026, 6, 15, 12, 30, 0, 0, 0, EFI_UNSPECIFIED_TIMEZONE, 0, 0});
  INT64 seconds = 0;
  ASSERT_EQ(CertCurrentEpochSeconds(&seconds), EFI_SUCCESS);
  EXPECT_EQ(seconds, cert_fixtures::EpochSeconds(2026, 6, 15, 12, 30));

  // A failed read must hand back the clock's own status and leave the caller's variable alone.
  rtc().FailNext(host::dxe::RealTimeClock::Service::kGetTime, EFI_DEVICE_ERROR);
  INT64 untouched = 42;
  EXPECT_EQ(CertCurrentEpochSeconds(&untouched), EFI_DEVICE_ERROR);
  EXPECT_EQ(untouched, 42);
}

}  // namespace
}  // namespace cert_store_test
