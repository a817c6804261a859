// The DMA page allocator.

#include "SalDma.h"

#include <Library/UefiBootServicesTableLib.h>

#include "SalModule.h"

// Turns byte sizes into whole pages and gets or returns them through boot services. The page count
// reported by SAL_AllocDmaMem has to be kept by the caller, as SAL_FreeDmaMem needs it.
UINT32 EFIAPI SAL_DmaPageCount(IN UINT32 Size) {
  // Size 0 still takes one page; 4096 gives 1 and 4097 gives 2.
  return Size < EFI_PAGE_SIZE ? 1 : (UINT32)EFI_SIZE_TO_PAGES((UINTN)Size);
}

VOID *EFIAPI SAL_AllocDmaMem(IN UINT32 Size, OUT UINT32 *Pages) {
  UINT32 Count = SAL_DmaPageCount(Size);
  EFI_PHYSICAL_ADDRESS Address = 0;
  EFI_STATUS Status = gBS->AllocatePages(AllocateAnyPages, EfiBootServicesData, Count, &Address);
  if (EFI_ERROR(Status)) {
    SAL_PRINT(SAS_LEVEL_DEFAULT, (DEBUG_ERROR, "[%a,%d]Dma Alloc fail!\n", __func__, __LINE__));
    return NULL;
  }
  SAL_PRINT(SAS_LEVEL_VERBOSE, (DEBUG_ERROR, "[%a,%d]Pages:%d\n", __func__, __LINE__, Count));
  // Written on success only; a failed allocation leaves the caller's variable unchanged.
  if (Pages != NULL) *Pages = Count;
  return (VOID *)(UINTN)Address;
}

VOID EFIAPI SAL_FreeDmaMem(IN VOID *Buffer, IN UINT32 Pages) {
  if (Buffer == NULL) {
    SAL_PRINT(SAS_LEVEL_ALWAYS,
              (DEBUG_ERROR, "[%a]:[%dL] Input parameters Error!\n", __func__, __LINE__));
    return;
  }
  ASSERT(Pages != 0);
  EFI_STATUS Status = gBS->FreePages((EFI_PHYSICAL_ADDRESS)(UINTN)Buffer, Pages);
  ASSERT_EFI_ERROR(Status);
}
