// MemoryAllocationLib on the boot services of the image (gBS).

#include <Uefi.h>

#include <Library/BaseMemoryLib.h>
#include <Library/DebugLib.h>
#include <Library/MemoryAllocationLib.h>
#include <Library/UefiBootServicesTableLib.h>

namespace {

// A request for 0 pages is answered here and never reaches the boot services. A failing status
// becomes NULL, so callers of the library cannot tell the reasons apart.
VOID *InternalAllocatePages(EFI_MEMORY_TYPE MemoryType, UINTN Pages) {
  if (Pages == 0) {
    return NULL;
  }
  EFI_PHYSICAL_ADDRESS Memory = 0;
  EFI_STATUS Status = gBS->AllocatePages(AllocateAnyPages, MemoryType, Pages, &Memory);
  if (EFI_ERROR(Status)) {
    return NULL;
  }
  return reinterpret_cast<VOID *>(static_cast<UINTN>(Memory));
}

// Allocates enough pages to hold an aligned run of Pages pages, then gives
// back the unaligned head and the tail, so only the aligned run stays
// allocated and FreeAlignedPages frees exactly what it is given.
VOID *InternalAllocateAlignedPages(EFI_MEMORY_TYPE MemoryType, UINTN Pages, UINTN Alignment) {
  // True for powers of two and also for 0, which the next branches treat as no special alignment.
  // The test is repeated below because ASSERT may be compiled out or may return.
  ASSERT((Alignment & (Alignment - 1)) == 0);
  if (Pages == 0 || (Alignment & (Alignment - 1)) != 0) {
    return NULL;
  }
  // Pages from the boot services are aligned to EFI_PAGE_SIZE already, so smaller alignments need
  // no extra pages.
  if (Alignment <= EFI_PAGE_SIZE) {
    return InternalAllocatePages(MemoryType, Pages);
  }
  UINTN AlignmentMask = Alignment - 1;
  // The extra pages ensure that an aligned run fits wherever the block starts. For 3 pages at 64
  // KiB this asks for 3 + 16 = 19; at most 15 pages can precede the aligned address.
  UINTN RealPages = Pages + EFI_SIZE_TO_PAGES(Alignment);
  ASSERT(RealPages > Pages);
  // The sum is not larger than Pages only when it wrapped around. Going on would allocate a block
  // too small for the run.
  if (RealPages <= Pages) {
    return NULL;
  }
  EFI_PHYSICAL_ADDRESS Memory = 0;
  EFI_STATUS Status = gBS->AllocatePages(AllocateAnyPages, MemoryType, RealPages, &Memory);
  if (EFI_ERROR(Status)) {
    return NULL;
  }
  // Rounds up to the next multiple of Alignment. A block of 19 pages at 0x1000 gives 0x10000, so
  // the head is 15 pages and the tail 19 - 3 - 15 = 1.
  UINTN AlignedMemory = (static_cast<UINTN>(Memory) + AlignmentMask) & ~AlignmentMask;
  UINTN HeadPages = EFI_SIZE_TO_PAGES(AlignedMemory - static_cast<UINTN>(Memory));
  if (HeadPages > 0) {
    Status = gBS->FreePages(Memory, HeadPages);
    // A failed release is asserted but does not fail the call: the aligned run is still allocated
    // and is returned.
    ASSERT_EFI_ERROR(Status);
  }
  UINTN TailPages = RealPages - Pages - HeadPages;
  if (TailPages > 0) {
    Status = gBS->FreePages(AlignedMemory + EFI_PAGES_TO_SIZE(Pages), TailPages);
    ASSERT_EFI_ERROR(Status);
  }
  return reinterpret_cast<VOID *>(AlignedMemory);
}

// The size goes to the boot services as it is, including 0. Memory comes back with whatever
// content it had.
VOID *InternalAllocatePool(EFI_MEMORY_TYPE MemoryType, UINTN AllocationSize) {
  VOID *Memory = NULL;
  EFI_STATUS Status = gBS->AllocatePool(MemoryType, AllocationSize, &Memory);
  if (EFI_ERROR(Status)) {
    return NULL;
  }
  return Memory;
}

VOID *InternalAllocateZeroPool(EFI_MEMORY_TYPE MemoryType, UINTN AllocationSize) {
  VOID *Memory = InternalAllocatePool(MemoryType, AllocationSize);
  if (Memory != NULL) {
    ZeroMem(Memory, AllocationSize);
  }
  return Memory;
}

// A null source is refused before allocating, so nothing leaks. The second assertion checks that
// the source range does not run past the top of the address space; it has no run-time check beside
// it.
VOID *InternalAllocateCopyPool(EFI_MEMORY_TYPE MemoryType, UINTN AllocationSize,
                               CONST VOID *Buffer) {
  ASSERT(Buffer != NULL);
  ASSERT(AllocationSize <= MAX_ADDRESS - reinterpret_cast<UINTN>(Buffer) + 1);
  if (Buffer == NULL) {
    return NULL;
  }
  VOID *Memory = InternalAllocatePool(MemoryType, AllocationSize);
  if (Memory != NULL) {
    CopyMem(Memory, Buffer, AllocationSize);
  }
  return Memory;
}

// The new buffer is zeroed first, so the part beyond the copied bytes reads as 0. The old one is
// freed only after the copy; if the allocation fails it stays valid and still belongs to the
// caller. A null OldBuffer makes this a plain zeroed allocation.
VOID *InternalReallocatePool(EFI_MEMORY_TYPE MemoryType, UINTN OldSize, UINTN NewSize,
                             VOID *OldBuffer) {
  VOID *NewBuffer = InternalAllocateZeroPool(MemoryType, NewSize);
  if (NewBuffer != NULL && OldBuffer != NULL) {
    // Taking the smaller size keeps the copy inside both buffers, provided OldSize is not larger
    // than the old allocation. Growing from 4 to 8 bytes copies 4; shrinking from 8 to 2 copies 2.
    CopyMem(NewBuffer, OldBuffer, MIN(OldSize, NewSize));
    FreePool(OldBuffer);
  }
  return NewBuffer;
}

}  // namespace

// The public forms differ just in the memory type they pass. Boot services data like this can be
// reclaimed by the operating system after ExitBootServices, while the runtime forms below allocate
// memory that stays in place for runtime services.
VOID *EFIAPI AllocatePages(IN UINTN Pages) {
  return InternalAllocatePages(EfiBootServicesData, Pages);
}

VOID *EFIAPI AllocateRuntimePages(IN UINTN Pages) {
  return InternalAllocatePages(EfiRuntimeServicesData, Pages);
}

VOID *EFIAPI AllocateReservedPages(IN UINTN Pages) {
  return InternalAllocatePages(EfiReservedMemoryType, Pages);
}

// Pages must be the count that is to be released, since no size is stored with the buffer. Errors
// from the boot services show up as an assertion, not as a return value.
VOID EFIAPI FreePages(IN VOID *Buffer, IN UINTN Pages) {
  ASSERT(Pages != 0);
  EFI_STATUS Status =
      gBS->FreePages(static_cast<EFI_PHYSICAL_ADDRESS>(reinterpret_cast<UINTN>(Buffer)), Pages);
  ASSERT_EFI_ERROR(Status);
}

VOID *EFIAPI AllocateAlignedPages(IN UINTN Pages, IN UINTN Alignment) {
  return InternalAllocateAlignedPages(EfiBootServicesData, Pages, Alignment);
}

VOID *EFIAPI AllocateAlignedRuntimePages(IN UINTN Pages, IN UINTN Alignment) {
  return InternalAllocateAlignedPages(EfiRuntimeServicesData, Pages, Alignment);
}

VOID *EFIAPI AllocateAlignedReservedPages(IN UINTN Pages, IN UINTN Alignment) {
  return InternalAllocateAlignedPages(EfiReservedMemoryType, Pages, Alignment);
}

// No alignment is needed here: head and tail were released during allocation, so Buffer is the
// start of exactly Pages pages.
VOID EFIAPI FreeAlignedPages(IN VOID *Buffer, IN UINTN Pages) { FreePages(Buffer, Pages); }

VOID *EFIAPI AllocatePool(IN UINTN AllocationSize) {
  return InternalAllocatePool(EfiBootServicesData, AllocationSize);
}

VOID *EFIAPI AllocateRuntimePool(IN UINTN AllocationSize) {
  return InternalAllocatePool(EfiRuntimeServicesData, AllocationSize);
}

VOID *EFIAPI AllocateReservedPool(IN UINTN AllocationSize) {
  return InternalAllocatePool(EfiReservedMemoryType, AllocationSize);
}

VOID *EFIAPI AllocateZeroPool(IN UINTN AllocationSize) {
  return InternalAllocateZeroPool(EfiBootServicesData, AllocationSize);
}

VOID *EFIAPI AllocateRuntimeZeroPool(IN UINTN AllocationSize) {
  return InternalAllocateZeroPool(EfiRuntimeServicesData, AllocationSize);
}

VOID *EFIAPI AllocateReservedZeroPool(IN UINTN AllocationSize) {
  return InternalAllocateZeroPool(EfiReservedMemoryType, AllocationSize);
}

VOID *EFIAPI AllocateCopyPool(IN UINTN AllocationSize, IN CONST VOID *Buffer) {
  return InternalAllocateCopyPool(EfiBootServicesData, AllocationSize, Buffer);
}

VOID *EFIAPI AllocateRuntimeCopyPool(IN UINTN AllocationSize, IN CONST VOID *Buffer) {
  return InternalAllocateCopyPool(EfiRuntimeServicesData, AllocationSize, Buffer);
}

VOID *EFIAPI AllocateReservedCopyPool(IN UINTN AllocationSize, IN CONST VOID *Buffer) {
  return InternalAllocateCopyPool(EfiReservedMemoryType, AllocationSize, Buffer);
}

// A null result with a non-null OldBuffer means the old buffer is still owned by the caller, so
// the caller should not overwrite its only pointer with the result.
VOID *EFIAPI ReallocatePool(IN UINTN OldSize, IN UINTN NewSize, IN VOID *OldBuffer OPTIONAL) {
  return InternalReallocatePool(EfiBootServicesData, OldSize, NewSize, OldBuffer);
}

VOID *EFIAPI ReallocateRuntimePool(IN UINTN OldSize, IN UINTN NewSize,
                                   IN VOID *OldBuffer OPTIONAL) {
  return InternalReallocatePool(EfiRuntimeServicesData, OldSize, NewSize, OldBuffer);
}

VOID *EFIAPI ReallocateReservedPool(IN UINTN OldSize, IN UINTN NewSize,
                                    IN VOID *OldBuffer OPTIONAL) {
  return InternalReallocatePool(EfiReservedMemoryType, OldSize, NewSize, OldBuffer);
}

// Serves the pool of all three memory types, as the boot services find the type from the buffer.
VOID EFIAPI FreePool(IN VOID *Buffer) {
  EFI_STATUS Status = gBS->FreePool(Buffer);
  ASSERT_EFI_ERROR(Status);
}
