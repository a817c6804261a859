// Pool and page allocation through the boot services.
//
// The plain forms allocate boot services data, the Runtime forms runtime
// services data and the Reserved forms reserved memory. Every allocating
// function returns NULL when the memory cannot be had. Pages are
// EFI_PAGE_SIZE (4 KiB) each; a request for 0 pages returns NULL.

#pragma once

#include <Uefi.h>

//
// Pages
//
VOID *EFIAPI AllocatePages(IN UINTN Pages);
VOID *EFIAPI AllocateRuntimePages(IN UINTN Pages);
VOID *EFIAPI AllocateReservedPages(IN UINTN Pages);
// Frees Pages pages at Buffer, which came from one of the page forms.
VOID EFIAPI FreePages(IN VOID *Buffer, IN UINTN Pages);

// Pages pages whose address is a multiple of Alignment, a power of two (0
// means page alignment). Only the aligned pages stay allocated.
VOID *EFIAPI AllocateAlignedPages(IN UINTN Pages, IN UINTN Alignment);
VOID *EFIAPI AllocateAlignedRuntimePages(IN UINTN Pages, IN UINTN Alignment);
VOID *EFIAPI AllocateAlignedReservedPages(IN UINTN Pages, IN UINTN Alignment);
// Frees Pages pages at Buffer, which came from one of the aligned forms.
VOID EFIAPI FreeAlignedPages(IN VOID *Buffer, IN UINTN Pages);

//
// Pool
//
VOID *EFIAPI AllocatePool(IN UINTN AllocationSize);
VOID *EFIAPI AllocateRuntimePool(IN UINTN AllocationSize);
VOID *EFIAPI AllocateReservedPool(IN UINTN AllocationSize);

// The same, filled with zeros.
VOID *EFIAPI AllocateZeroPool(IN UINTN AllocationSize);
VOID *EFIAPI AllocateRuntimeZeroPool(IN UINTN AllocationSize);
VOID *EFIAPI AllocateReservedZeroPool(IN UINTN AllocationSize);

// The same, holding a copy of AllocationSize bytes at Buffer (not NULL).
VOID *EFIAPI AllocateCopyPool(IN UINTN AllocationSize, IN CONST VOID *Buffer);
VOID *EFIAPI AllocateRuntimeCopyPool(IN UINTN AllocationSize, IN CONST VOID *Buffer);
VOID *EFIAPI AllocateReservedCopyPool(IN UINTN AllocationSize, IN CONST VOID *Buffer);

// A zeroed buffer of NewSize bytes holding the first MIN (OldSize, NewSize)
// bytes of OldBuffer, which is then freed. OldBuffer may be NULL. When the
// new buffer cannot be had, NULL is returned and OldBuffer is left as it
// was.
VOID *EFIAPI ReallocatePool(IN UINTN OldSize, IN UINTN NewSize, IN VOID *OldBuffer OPTIONAL);
VOID *EFIAPI ReallocateRuntimePool(IN UINTN OldSize, IN UINTN NewSize,
                                   IN VOID *OldBuffer OPTIONAL);
VOID *EFIAPI ReallocateReservedPool(IN UINTN OldSize, IN UINTN NewSize,
                                    IN VOID *OldBuffer OPTIONAL);

// Frees a buffer that came from one of the pool forms.
VOID EFIAPI FreePool(IN VOID *Buffer);
