// The card's device pool.

#include "SalDevice.h"

#include <Library/MemoryAllocationLib.h>
#include <Library/PlatformSupport/MemOps.h>

#include "SalModule.h"

// Builds and tears down a card's device records as one array whose elements are threaded onto the
// free list. SAL_DevInit sizes the array from the card's configuration, so that must be filled in
// first, and passes each element through SAL_InitDevEle, which in turn sets up the SATA part.
VOID EFIAPI SAL_SataDevInit(IN SAL_DEV *Dev) {
  Dev->stSataDev.uiSataState = 0;
  Dev->stSataDev.pstSalDev = Dev;
}

// Wipes the list links too, so the record must not be on a list when this is called.
VOID EFIAPI SAL_InitDevEle(IN SAL_DEV *Dev) {
  EFI_STATUS Status = MemSetS(Dev, sizeof(*Dev), 0, sizeof(*Dev));
  if (EFI_ERROR(Status)) {
    SAL_PRINT(SAS_LEVEL_ALWAYS, (DEBUG_ERROR, "[%a]:[%dL] MemSetS Failed! Status = %r\n", __func__,
                                 __LINE__, Status));
  }
  InitializeListHead(&Dev->stListEntry);
  Dev->uiState = SAL_DEV_ST_FREE;
  SAL_SataDevInit(Dev);
}

INT32 EFIAPI SAL_DevInit(IN SAL_CARD *Card) {
  // A configured maximum of 5000 gives 4096 records, one of 100 gives 100.
  UINT32 Count = MIN(Card->stConfig.uiMaxDevNum, (UINT32)SAL_MAX_DEV_POOL_NUM);
  UINT32 Bytes = Count * (UINT32)sizeof(SAL_DEV);
  Card->uiDevPoolNum = 0;
  Card->uiUsedDevNum = 0;
  InitializeListHead(&Card->stFreeDevList);
  InitializeListHead(&Card->stUsedDevList);
  // A maximum of zero counts as success and leaves both lists empty.
  if (Count == 0) return 0;
  SAL_DEV *Pool = (SAL_DEV *)AllocateZeroPool(Bytes);
  if (Pool == NULL) {
    SAL_PRINT(SAS_LEVEL_ALWAYS, (DEBUG_ERROR, "[%a,%d]card %d alloc dev mem fail %d byte\n",
                                 __func__, __LINE__, Card->ucCardId, Bytes));
    return -1;
  }
  for (UINT32 Index = 0; Index < Count; Index++) {
    SAL_InitDevEle(&Pool[Index]);
    InsertTailList(&Card->stFreeDevList, &Pool[Index].stListEntry);
  }
  Card->pstDevPool = Pool;
  Card->uiDevPoolNum = Count;
  SAL_PRINT(SAS_LEVEL_VERBOSE, (DEBUG_ERROR, "[%a,%d]card:%d alloc dev mem:%d byte OK\n", __func__,
                                __LINE__, Card->ucCardId, Bytes));
  return 0;
}

VOID EFIAPI SAL_DevFree(IN SAL_CARD *Card) {
  if (Card->pstDevPool != NULL) FreePool(Card->pstDevPool);
  Card->pstDevPool = NULL;
  Card->uiDevPoolNum = 0;
  Card->uiUsedDevNum = 0;
  // The old entries lay inside the freed array, so both heads are reset to empty.
  InitializeListHead(&Card->stFreeDevList);
  InitializeListHead(&Card->stUsedDevList);
}
