// Dates as seconds since the epoch, and the real-time clock read that the
// validity checks compare with.

#include <Uefi.h>

#include <Library/CertStoreLib.h>
#include <Library/UefiRuntimeServicesTableLib.h>

namespace {

constexpr INT64 mSecondsPerDay = 86400;
constexpr INT16 mMaxTimeZoneMinutes = 1440;

}  // namespace

INT64 EFIAPI CertEpochDays(IN UINT16 Year, IN UINT8 Month, IN UINT8 Day) {
  // Days from civil: years counted from March, so that the leap day ends a
  // year.
  INT64 Y = (INT64)Year - (Month <= 2 ? 1 : 0);
  INT64 Era = (Y >= 0 ? Y : Y - 399) / 400;
  INT64 YearOfEra = Y - Era * 400;
  INT64 MonthFromMarch = (INT64)Month + (Month > 2 ? -3 : 9);
  INT64 DayOfYear = (153 * MonthFromMarch + 2) / 5 + (INT64)Day - 1;
  INT64 DayOfEra = YearOfEra * 365 + YearOfEra / 4 - YearOfEra / 100 + DayOfYear;
  return Era * 146097 + DayOfEra - 719468;
}

INT64 EFIAPI CertEfiTimeToEpochSeconds(IN CONST EFI_TIME *Time) {
  INT64 Seconds = CertEpochDays(Time->Year, Time->Month, Time->Day) * mSecondsPerDay +
                  (INT64)Time->Hour * 3600 + (INT64)Time->Minute * 60 + (INT64)Time->Second;
  if (Time->TimeZone != EFI_UNSPECIFIED_TIMEZONE && Time->TimeZone >= -mMaxTimeZoneMinutes &&
      Time->TimeZone <= mMaxTimeZoneMinutes) {
    Seconds -= (INT64)Time->TimeZone * 60;
  }
  return Seconds;
}

EFI_STATUS EFIAPI CertCurrentEpochSeconds(OUT INT64 *Seconds) {
  EFI_TIME Now;
  if (Seconds == NULL) {
    return EFI_INVALID_PARAMETER;
  }
  EFI_STATUS Status = gRT->GetTime(&Now, NULL);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  if (Now.Month < 1 || Now.Month > 12 || Now.Day < 1 || Now.Day > 31 || Now.Hour > 23 ||
      Now.Minute > 59 || Now.Second > 59) {
    return EFI_DEVICE_ERROR;
  }
  *Seconds = CertEfiTimeToEpochSeconds(&Now);
  return EFI_SUCCESS;
}
