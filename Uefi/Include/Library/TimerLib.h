// Delays and the free-running performance counter (the architectural
// generic timer on the target, the virtual clock on the host).

#pragma once

#include <Base.h>

// Stall for at least MicroSeconds; returns MicroSeconds.
UINTN EFIAPI MicroSecondDelay(IN UINTN MicroSeconds);

// Stall for at least NanoSeconds; returns NanoSeconds.
UINTN EFIAPI NanoSecondDelay(IN UINTN NanoSeconds);

// The current counter value. The counter counts up.
UINT64 EFIAPI GetPerformanceCounter(VOID);

// The counter frequency in Hz; StartValue and EndValue (either may be NULL)
// receive the first and last values of the counter before it wraps.
UINT64 EFIAPI GetPerformanceCounterProperties(OUT UINT64 *StartValue OPTIONAL,
                                              OUT UINT64 *EndValue OPTIONAL);

// Ticks of the performance counter converted to nanoseconds.
UINT64 EFIAPI GetTimeInNanoSecond(IN UINT64 Ticks);
