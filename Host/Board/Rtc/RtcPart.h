// The real-time clock at power-on. Board key "rtc": "2026-12-18T08:30:00"
// (time zone unspecified), with "Z" (UTC) or "+01:00" (local time at that
// offset from UTC) after it; 2026-01-01T00:00:00 when absent. A later file
// of an extends chain replaces it. The clock is battery-backed: it runs on
// across every reset, power loss included.

#pragma once

#include "Host/Board/BoardPart.h"

namespace host::board {

class RtcPart : public BoardPart {
 public:
  std::string_view Name() const override { return "rtc"; }
  std::vector<std::string_view> Sections() const override { return {"rtc"}; }
  void Load(std::string_view key, const Json& value, const Where& where) override;
  void PowerOn(Board& board) override { board_ = &board; }
  void AttachMachine(Boot& boot) override;

  // Reads the board's time form.
  static EFI_TIME ParseTime(const Json& value, const Where& where);

 private:
  EFI_TIME time_{2026, 1, 1, 0, 0, 0, 0, 0, EFI_UNSPECIFIED_TIMEZONE, 0, 0};
  Board* board_ = nullptr;
};

}  // namespace host::board
