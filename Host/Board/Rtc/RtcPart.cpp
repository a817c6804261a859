/*
 * Turns the board description's time text into the clock's starting value. Load parses and checks
 * it into time_, and AttachMachine later writes that to the board's clock at power-on.
 */
#include "Host/Board/Rtc/RtcPart.h"

#include <cstdio>

#include "Host/Board/Board.h"
#include "Host/DxeCore/Runtime/RealTimeClock.h"

namespace host::board {

EFI_TIME RtcPart::ParseTime(const Json& value, const Where& where) {
  int year, month, day, hour, minute, second, used = 0;
  const char* form =
      "must be a time like \"2026-12-18T08:30:00\", with \"Z\" or \"+01:00\" after it for a time zone";
  if (!value.is_string()) where.Fail(form);
  const std::string& text = value.get_ref<const std::string&>();
  // %n stores the characters consumed but is not counted in the result, so 6 means every field was
  // read and used marks where the zone begins.
  if (std::sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%n", &year, &month, &day, &hour, &minute,
                  &second, &used) != 6) {
    where.Fail(form);
  }
  INT16 zone = EFI_UNSPECIFIED_TIMEZONE;
  std::string rest = text.substr(used);
  if (rest == "Z") {
    zone = 0;
  } else if (!rest.empty()) {
    int zone_hours, zone_minutes, zone_used = 0;
    if ((rest[0] != '+' && rest[0] != '-') ||
        std::sscanf(rest.c_str() + 1, "%2d:%2d%n", &zone_hours, &zone_minutes, &zone_used) != 2 ||
        static_cast<size_t>(zone_used) + 1 != rest.size() || zone_hours * 60 + zone_minutes > 1440) {
      where.Fail(form);
    }
    zone = static_cast<INT16>((rest[0] == '-' ? -1 : 1) * (zone_hours * 60 + zone_minutes));
  }
  EFI_TIME time{static_cast<UINT16>(year), static_cast<UINT8>(month), static_cast<UINT8>(day),
                static_cast<UINT8>(hour),  static_cast<UINT8>(minute), static_cast<UINT8>(second),
                0, 0, zone, 0, 0};
  // The ints are checked too because the casts narrow: a month of -1 would be stored as 255.
  if (year < 1900 || year > 9999 || month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 ||
      minute > 59 || second > 59 || !dxe::RealTimeClock::IsValid(time)) {
    where.Fail("\"" + text + "\" is not a time the clock can hold");
  }
  return time;
}

void RtcPart::Load(std::string_view, const Json& value, const Where& where) {
  time_ = ParseTime(value, where);
}

void RtcPart::AttachMachine(Boot& boot) {
  // Other resets leave the clock as it is, so a reboot does not return it to the starting time.
  if (boot.reset == ResetKind::kPowerOn) board_->rtc()->Set(time_);
}

}  // namespace host::board
