// Data and instruction cache maintenance by address range, for buffers that
// a device reads or writes by DMA and for code written into memory.

#pragma once

#include <Base.h>

VOID EFIAPI InvalidateInstructionCache(VOID);
VOID *EFIAPI InvalidateInstructionCacheRange(IN VOID *Address, IN UINTN Length);
VOID *EFIAPI WriteBackDataCacheRange(IN VOID *Address, IN UINTN Length);
VOID *EFIAPI WriteBackInvalidateDataCacheRange(IN VOID *Address, IN UINTN Length);
VOID *EFIAPI InvalidateDataCacheRange(IN VOID *Address, IN UINTN Length);
