// Delays and the performance counter on the machine's virtual clock.

#include <Library/TimerLib.h>

#include "Host/Machine/Machine.h"

namespace {

host::VirtualClock& Clock() { return host::Machine::Current().clock(); }

}  // namespace

UINTN EFIAPI MicroSecondDelay(IN UINTN MicroSeconds) {
  // Saturates, since a product wrapped at 64 bits would turn a huge delay into a short one.
  UINT64 ns = MicroSeconds > ~0ULL / 1000 ? ~0ULL : MicroSeconds * 1000;
  Clock().Advance(ns);
  return MicroSeconds;
}

UINTN EFIAPI NanoSecondDelay(IN UINTN NanoSeconds) {
  Clock().Advance(NanoSeconds);
  return NanoSeconds;
}

UINT64 EFIAPI GetPerformanceCounter(VOID) { return Clock().ReadCounter(); }

UINT64 EFIAPI GetPerformanceCounterProperties(OUT UINT64 *StartValue OPTIONAL,
                                              OUT UINT64 *EndValue OPTIONAL) {
  // The full 64-bit range lets callers take a difference across the wrap with plain unsigned
  // subtraction.
  if (StartValue != NULL) *StartValue = 0;
  if (EndValue != NULL) *EndValue = ~0ULL;
  return Clock().CounterFrequency();
}

UINT64 EFIAPI GetTimeInNanoSecond(IN UINT64 Ticks) {
  // In 64 bits the product would overflow after about 18.4 billion ticks, 184 seconds at 100 MHz.
  unsigned __int128 ns = static_cast<unsigned __int128>(Ticks) * 1'000'000'000u;
  return static_cast<UINT64>(ns / Clock().CounterFrequency());
}
