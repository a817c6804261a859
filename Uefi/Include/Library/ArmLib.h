// AArch64 memory barriers.

#pragma once

#include <Base.h>

// DMB SY: orders memory accesses before and after it.
VOID EFIAPI ArmDataMemoryBarrier(VOID);

// DSB SY: completes every memory access before it.
VOID EFIAPI ArmDataSynchronizationBarrier(VOID);

// ISB: refetches the instructions after it.
VOID EFIAPI ArmInstructionSynchronizationBarrier(VOID);
