// The DMA page allocator every data-moving structure of the driver uses:
// boot-services-data pages at any address, the physical address serving as
// the bus address. The pages are not cleared here.

#pragma once

#include <Uefi.h>

// 1 page for sizes up to 4095 bytes, else Size / 4096 rounded up.
UINT32 EFIAPI SAL_DmaPageCount(IN UINT32 Size);

// Pages for Size bytes; their count in *Pages. NULL when none are left.
VOID *EFIAPI SAL_AllocDmaMem(IN UINT32 Size, OUT UINT32 *Pages);

// Frees what SAL_AllocDmaMem gave.
VOID EFIAPI SAL_FreeDmaMem(IN VOID *Buffer, IN UINT32 Pages);
