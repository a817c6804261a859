// The board's real-time clock. It keeps the time it was last set to and
// runs with virtual time from then on; the time zone and daylight fields
// are kept as they were set and never applied. GetTime and SetTime can be
// made to fail, as a clock chip that does not answer would.

#pragma once

#include <cstdint>
#include <optional>

#include <Uefi.h>

#include "Host/Machine/VirtualClock.h"

namespace host::dxe {

class RealTimeClock {
 public:
  enum class Service : uint8_t { kGetTime, kSetTime };
  // A failure count that never runs out.
  static constexpr int kEveryTime = -1;

  // The time of a clock nobody has set: 2025-01-01 00:00:00, time zone
  // unspecified, no daylight saving.
  static constexpr EFI_TIME kPowerOnTime = {2025, 1, 1, 0, 0, 0, 0, 0,
                                            EFI_UNSPECIFIED_TIMEZONE, 0, 0};
  // One count a second, 50 ppm, and a reset does not clear it.
  static constexpr EFI_TIME_CAPABILITIES kCapabilities = {1, 50'000'000, FALSE};

  explicit RealTimeClock(VirtualClock& clock);

  // True for a date that exists (years 1900 to 9999, leap days included),
  // a time of day in range, Nanosecond below 10^9, a time zone within
  // +-1440 minutes or EFI_UNSPECIFIED_TIMEZONE and only the two daylight
  // bits.
  static bool IsValid(const EFI_TIME& time);

  // Host access: the time now, and setting it (std::invalid_argument for a
  // time IsValid refuses). Pad1 and Pad2 read as 0.
  EFI_TIME Now() const;
  void Set(const EFI_TIME& time);

  // Carries the running time over to another machine's clock (the old one
  // must still be alive, or the clock detached), for a boot simulator that
  // builds a new machine for each boot.
  void MoveTo(VirtualClock& clock);
  // Stops the clock at the time it reads now, for a machine that is going
  // away; MoveTo starts it again on the next one. The DXE core detaches it
  // when its boot ends.
  void Detach();

  // The next count calls of the service fail with status (kEveryTime:
  // every call); count 0 removes the injection.
  void FailNext(Service service, EFI_STATUS status, int count = 1);
  void ClearFailures();

  // The runtime services GetTime and SetTime.
  EFI_STATUS GetTime(EFI_TIME* time, EFI_TIME_CAPABILITIES* capabilities);
  EFI_STATUS SetTime(const EFI_TIME* time);

 private:
  struct Failure {
    EFI_STATUS status = EFI_SUCCESS;
    int remaining = 0;
  };
  std::optional<EFI_STATUS> TakeFailure(Service service);

  VirtualClock* clock_;
  // The time set, as seconds and nanoseconds since 1970-01-01 00:00:00 of
  // the clock's own (local) time, and the virtual time it was set at.
  int64_t set_seconds_ = 0;
  uint32_t set_nanoseconds_ = 0;
  uint64_t set_at_ns_ = 0;
  INT16 time_zone_ = EFI_UNSPECIFIED_TIMEZONE;
  UINT8 daylight_ = 0;
  Failure failures_[2];
};

}  // namespace host::dxe
