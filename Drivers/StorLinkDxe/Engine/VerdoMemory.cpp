// The controller's DMA structures and the engine's software pools, all
// allocated once at the probe, and their release after a failed probe.

#include <Library/BaseMemoryLib.h>
#include <Library/MemoryAllocationLib.h>

#include "VerdoEngine.h"
#include "../Sal/SalDma.h"

// Zero-filled DMA pages for Size bytes; counted in the card's DMA total.
STATIC VOID *VerdoAllocDma(IN VERDO_CARD *Card, IN UINT32 Size, OUT UINT32 *Pages) {
  VOID *Address = SAL_AllocDmaMem(Size, Pages);
  if (Address == NULL) return NULL;
  // Whole pages are cleared and counted, not just Size bytes. With UEFI's 4 KB pages, 2 pages for
  // a Size of 5000 clear and add 8192.
  ZeroMem(Address, EFI_PAGES_TO_SIZE((UINTN)*Pages));
  Card->DmaMemSize += (UINT32)EFI_PAGES_TO_SIZE((UINTN)*Pages);
  return Address;
}

// Does nothing for a NULL address and leaves NULL behind, so the release routines can run over a
// partly built card and a repeated release has no effect.
STATIC VOID VerdoFreeDma(IN VERDO_CARD *Card, IN OUT VOID **Address, IN OUT UINT32 *Pages) {
  if (*Address == NULL) return;
  SAL_FreeDmaMem(*Address, *Pages);
  // Takes off the same page-rounded amount the allocation added, so the page count must be read
  // before it is reset.
  Card->DmaMemSize -= (UINT32)EFI_PAGES_TO_SIZE((UINTN)*Pages);
  *Address = NULL;
  *Pages = 0;
}

// uiSize keeps the requested size, not the page-rounded one, and is set only once the memory
// exists.
STATIC INT32 VerdoAllocArea(IN VERDO_CARD *Card, IN VERDO_DMA_AREA *Area, IN UINT32 Size) {
  Area->pvAddr = VerdoAllocDma(Card, Size, &Area->uiPages);
  if (Area->pvAddr == NULL) return -1;
  Area->uiSize = Size;
  return 0;
}

STATIC VOID VerdoFreeArea(IN VERDO_CARD *Card, IN VERDO_DMA_AREA *Area) {
  VerdoFreeDma(Card, &Area->pvAddr, &Area->uiPages);
  Area->uiSize = 0;
}

//
// The hardware structures
//
// The delivery or completion queues: Count queues of Depth entries in one
// block, queue i at i x Depth entries. Nothing is allocated for a size of 0.
template <typename Queue>
STATIC INT32 VerdoInitQueues(IN VERDO_CARD *Card, IN Queue *Queues, IN UINT32 Count,
                             IN UINT32 Depth, IN UINT32 EntrySize, OUT VERDO_DMA_PAGES *Block,
                             IN CONST CHAR8 *Caller, IN CONST CHAR8 *Name) {
  UINT32 Size = Count * Depth * EntrySize;
  // Leaving here keeps Block and the queues' addresses as they were, and the caller sees success.
  if (Size == 0) return 0;
  UINT8 *Base = (UINT8 *)VerdoAllocDma(Card, Size, &Block->uiPages);
  if (Base == NULL) {
    VERDO_PRINT(SAS_LEVEL_ALWAYS, (DEBUG_ERROR, "[%a,%d]Verdo Alloc %a MemSize[%d] fail!\n",
                                   Caller, __LINE__, Name, Size));
    return -1;
  }
  Block->pvAddr = Base;
  for (UINT32 Index = 0; Index < Count; Index++) {
    // The queues share one allocation, so Block is what gets freed, not these addresses. With 512
    // entries of 64 bytes, queue 2 would start at 2 x 512 x 64 = 65536.
    Queues[Index].pvAddr = Base + (UINTN)Index * Depth * EntrySize;
    Queues[Index].ulBusAddr = (UINT64)(UINTN)Queues[Index].pvAddr;
  }
  return 0;
}

// The queue count and the configured depth must be set in the card before this runs. If the
// allocation fails, no block is held.
INT32 EFIAPI Verdo_InitDQMem(IN VERDO_CARD *Card) {
  UINT32 Depth = Card->stCfg.Item.ibqueue_num_elements;
  if (VerdoInitQueues(Card, Card->astDQ, Card->uiVerdoCanDQ, Depth, VERDO_DQ_ENTRY_SIZE,
                      &Card->stDQBlock, __func__, "DQ") != 0) {
    return -1;
  }
  for (UINT32 Queue = 0; Queue < Card->uiVerdoCanDQ; Queue++) {
    // The depth is repeated in each queue, and the write pointer starts at entry 0 of the zeroed
    // ring.
    Card->astDQ[Queue].uiDQDepth = Depth;
    Card->astDQ[Queue].uiWptr = 0;
  }
  return 0;
}

// The counterpart of Verdo_InitDQMem for completions, with a read pointer in place of the write
// pointer.
INT32 EFIAPI Verdo_InitCQMem(IN VERDO_CARD *Card) {
  UINT32 Depth = Card->stCfg.Item.obqueue_num_elements;
  if (VerdoInitQueues(Card, Card->astCQ, Card->uiVerdoCanCQ, Depth, VERDO_CQ_ENTRY_SIZE,
                      &Card->stCQBlock, __func__, "CQ") != 0) {
    return -1;
  }
  for (UINT32 Queue = 0; Queue < Card->uiVerdoCanCQ; Queue++) {
    Card->astCQ[Queue].uiCQDepth = Depth;
    Card->astCQ[Queue].uiCqRptr = 0;
  }
  return 0;
}

// One structure of the controller's own, which the driver only zeroes and
// hands over.
#define VERDO_INIT_AREA(Function, Field, What, SizeExpression)                               \
  INT32 EFIAPI Function(IN VERDO_CARD *Card) {                                               \
    UINT32 Size = (SizeExpression);                                                          \
    if (VerdoAllocArea(Card, &Card->Field, Size) == 0) return 0;                             \
    VERDO_PRINT(SAS_LEVEL_ALWAYS, (DEBUG_ERROR, "[%a,%d]Verdo Alloc " What                   \
                                   " MemSize[%d]bytes fail!\n", __func__, __LINE__, Size));  \
    return -1;                                                                               \
  }

// IOST and BreakPoint have one entry per request, ITCT and StpBreakPoint one per device, and the
// FIS area has a fixed size. The request and device limits must therefore be final before these
// run. Each builder makes a single allocation; releasing the earlier ones after a failure is up to
// Verdo_InitHwStructMem.
VERDO_INIT_AREA(Verdo_InitIost, stIost, "IOST", Card->uiMaxReqNum * VERDO_IOST_ENTRY_SIZE)
VERDO_INIT_AREA(Verdo_InitItct, stItct, "ITCT", Card->uiMaxDevNum * VERDO_ITCT_ENTRY_SIZE)
VERDO_INIT_AREA(Verdo_InitBreakPoint, stBreakPoint, "BreakPoint",
                Card->uiMaxReqNum * VERDO_BREAKPOINT_ENTRY_SIZE)
VERDO_INIT_AREA(Verdo_InitBreakPointStp, stStpBreakPoint, "StpBreakPoint",
                Card->uiMaxDevNum * VERDO_STP_BREAKPOINT_ENTRY_SIZE)
VERDO_INIT_AREA(Verdo_SataInitFis, stSataInitFis, "SataInitialFis", VERDO_SATA_INIT_FIS_SIZE)

VOID EFIAPI Verdo_FreeHwStructMem(IN VERDO_CARD *Card) {
  // Also used halfway through a failed build: areas that were not reached still have a NULL
  // address and are skipped.
  VerdoFreeArea(Card, &Card->stSataInitFis);
  VerdoFreeArea(Card, &Card->stStpBreakPoint);
  VerdoFreeArea(Card, &Card->stBreakPoint);
  VerdoFreeArea(Card, &Card->stItct);
  VerdoFreeArea(Card, &Card->stIost);
  VerdoFreeDma(Card, &Card->stCQBlock.pvAddr, &Card->stCQBlock.uiPages);
  VerdoFreeDma(Card, &Card->stDQBlock.pvAddr, &Card->stDQBlock.uiPages);
  // The queue entries hold addresses inside the blocks just freed, so they are cleared along with
  // their depths and pointers.
  ZeroMem(Card->astDQ, sizeof(Card->astDQ));
  ZeroMem(Card->astCQ, sizeof(Card->astCQ));
}

// Builds the queues first, then the remaining structures through a table. A failure after the DQ
// step releases all that came before it.
INT32 EFIAPI Verdo_InitHwStructMem(IN VERDO_CARD *Card) {
  if (Verdo_InitDQMem(Card) != 0) {
    VERDO_PRINT(SAS_LEVEL_ALWAYS, (DEBUG_ERROR, "[%a,%d]Verdo Alloc DQ fail!\n", __func__, __LINE__));
    return -1;
  }
  if (Verdo_InitCQMem(Card) != 0) {
    VERDO_PRINT(SAS_LEVEL_ALWAYS, (DEBUG_ERROR, "[%a,%d]Verdo Alloc CQ fail!\n", __func__, __LINE__));
    Verdo_FreeHwStructMem(Card);
    return -1;
  }
  INT32(EFIAPI *CONST Builders[])(VERDO_CARD *) = {
      Verdo_InitIost, Verdo_InitItct, Verdo_InitBreakPoint, Verdo_InitBreakPointStp,
      Verdo_SataInitFis};
  // Stops at the first failure. The builder has already logged it, so there is no second message
  // here.
  for (auto Build : Builders) {
    if (Build(Card) != 0) {
      Verdo_FreeHwStructMem(Card);
      return -1;
    }
  }
  return 0;
}

//
// Command tables and SGE pages: one allocation per IPTT.
//
STATIC VOID VerdoFreePagesPool(IN VERDO_CARD *Card, IN VERDO_DMA_PAGES *Pool) {
  // Walks the whole array instead of stopping at uiMaxReqNum; entries without an allocation are
  // NULL and skipped.
  for (UINT32 Iptt = 0; Iptt < VERDO_MAX_REQ_NUM; Iptt++) {
    VerdoFreeDma(Card, &Pool[Iptt].pvAddr, &Pool[Iptt].uiPages);
  }
}

STATIC INT32 VerdoInitPagesPool(IN VERDO_CARD *Card, IN VERDO_DMA_PAGES *Pool, IN UINT32 Size) {
  for (UINT32 Iptt = 0; Iptt < Card->uiMaxReqNum; Iptt++) {
    Pool[Iptt].pvAddr = VerdoAllocDma(Card, Size, &Pool[Iptt].uiPages);
    // If IPTT 10 fails, entries 0 to 9 are released. Entry 10 has just been set to NULL, so the
    // release passes over it.
    if (Pool[Iptt].pvAddr == NULL) {
      VerdoFreePagesPool(Card, Pool);
      return -1;
    }
  }
  return 0;
}

// Gives each IPTT its own command table, which the prepare steps fill with the IU or frame.
INT32 EFIAPI Verdo_InitCmdTblPool(IN VERDO_CARD *Card) {
  Card->uiSizePerCmdTbl = VERDO_CMD_TABLE_SIZE;
  if (VerdoInitPagesPool(Card, Card->astCmdTbl, Card->uiSizePerCmdTbl) == 0) return 0;
  VERDO_PRINT(SAS_LEVEL_ALWAYS, (DEBUG_ERROR, "[%a,%d]verdo command table mem size[%d] alloc fail!\n\n",
                                 __func__, __LINE__, Card->uiSizePerCmdTbl));
  return -1;
}

// Gives each IPTT its own SGE page, which Verdo_PreparePrdSge finds by indexing astSge with the
// request's IPTT.
INT32 EFIAPI Verdo_InitSgePool(IN VERDO_CARD *Card) {
  Card->uiSizePerSge = VERDO_SGE_PAGE_SIZE;
  if (VerdoInitPagesPool(Card, Card->astSge, Card->uiSizePerSge) == 0) return 0;
  VERDO_PRINT(SAS_LEVEL_ALWAYS, (DEBUG_ERROR, "[%a,%d]verdo sge entry mem size[%d] alloc fail!\n\n",
                                 __func__, __LINE__, Card->uiSizePerSge));
  return -1;
}

VOID EFIAPI Verdo_FreeCmdTblPool(IN VERDO_CARD *Card) { VerdoFreePagesPool(Card, Card->astCmdTbl); }
VOID EFIAPI Verdo_FreeSgePool(IN VERDO_CARD *Card) { VerdoFreePagesPool(Card, Card->astSge); }

// Releases in the reverse order of Verdo_InitHwMem.
VOID EFIAPI Verdo_FreeHwMem(IN VERDO_CARD *Card) {
  Verdo_FreeSgePool(Card);
  Verdo_FreeCmdTblPool(Card);
  Verdo_FreeHwStructMem(Card);
}

// Each step undoes the earlier ones when it fails. The failing builder has already released its
// own part, so the DMA size in the log counts just what the earlier steps still hold.
INT32 EFIAPI Verdo_InitHwMem(IN VERDO_CARD *Card) {
  if (Verdo_InitHwStructMem(Card) != 0) {
    VERDO_PRINT(SAS_LEVEL_DEFAULT, (DEBUG_ERROR, "[%a,%d]Init HwStruct Fail, already DmaMemSize[%d]bytes!\n\n",
                                    __func__, __LINE__, Card->DmaMemSize));
    return -1;
  }
  if (Verdo_InitCmdTblPool(Card) != 0) {
    VERDO_PRINT(SAS_LEVEL_DEFAULT, (DEBUG_ERROR, "[%a,%d]Init CmdTblPool Fail, already DmaMemSize[%d]bytes!\n",
                                    __func__, __LINE__, Card->DmaMemSize));
    Verdo_FreeHwStructMem(Card);
    return -1;
  }
  if (Verdo_InitSgePool(Card) != 0) {
    VERDO_PRINT(SAS_LEVEL_DEFAULT, (DEBUG_ERROR, "[%a,%d]Init SgePool Fail, already DmaMemSize[%d]bytes!\n",
                                    __func__, __LINE__, Card->DmaMemSize));
    Verdo_FreeCmdTblPool(Card);
    Verdo_FreeHwStructMem(Card);
    return -1;
  }
  return 0;
}

//
// The software pools
//
INT32 EFIAPI Verdo_InitVerdoReqMem(IN VERDO_CARD *Card) {
  UINT32 Bytes = Card->uiMaxReqNum * (UINT32)sizeof(VERDO_REQ);
  // The list is made valid before the allocation, so it reads as empty even if that fails.
  InitializeListHead(&Card->stFreeReqList);
  Card->uiFreeReqNum = 0;
  // With a limit of 0, one byte is still requested, so a NULL result means a failed allocation and
  // not an empty pool.
  Card->pstReqPool = (VERDO_REQ *)AllocateZeroPool(MAX(Bytes, 1U));
  if (Card->pstReqPool == NULL) {
    VERDO_PRINT(SAS_LEVEL_ALWAYS, (DEBUG_ERROR, "[%a,%d]verdo req mem alloc fail!\n", __func__, __LINE__));
    return -1;
  }
  for (UINT32 Iptt = 0; Iptt < Card->uiMaxReqNum; Iptt++) {
    VERDO_REQ *Req = &Card->pstReqPool[Iptt];
    // The IPTT equals the pool index, which ties a request to its command table and SGE page of
    // the same number.
    Req->uiIPTT = Iptt;
    Req->uiState = VERDO_REQ_ST_FREE;
    // 0 is a valid IPTT, so the zeroed memory cannot stand for "no managed request" and the marker
    // is set explicitly.
    Req->usManagedIPTT = VERDO_NO_IPTT;
    InsertTailList(&Card->stFreeReqList, &Req->stListEntry);
    Card->uiFreeReqNum++;
  }
  Card->uiPoolMemSize += Bytes;
  return 0;
}

VOID EFIAPI Verdo_FreeVerdoReqMem(IN VERDO_CARD *Card) {
  if (Card->pstReqPool != NULL) {
    FreePool(Card->pstReqPool);
    // The amount is worked out again from uiMaxReqNum, so that limit must not change between the
    // allocation and this call.
    Card->uiPoolMemSize -= Card->uiMaxReqNum * (UINT32)sizeof(VERDO_REQ);
  }
  Card->pstReqPool = NULL;
  Card->uiFreeReqNum = 0;
  // The list head still points at requests in the freed pool, so it is made empty again; the
  // active table is cleared for the same reason.
  InitializeListHead(&Card->stFreeReqList);
  ZeroMem(Card->apstActiveReq, sizeof(Card->apstActiveReq));
}

// Follows the same pattern as the request pool. The device id equals the pool index, and it is the
// number the prepare steps put into Dw[1].
INT32 EFIAPI Verdo_InitVerdoDevMem(IN VERDO_CARD *Card) {
  UINT32 Bytes = Card->uiMaxDevNum * (UINT32)sizeof(VERDO_DEV);
  InitializeListHead(&Card->stFreeDevList);
  Card->pstDevPool = (VERDO_DEV *)AllocateZeroPool(MAX(Bytes, 1U));
  if (Card->pstDevPool == NULL) {
    VERDO_PRINT(SAS_LEVEL_ALWAYS, (DEBUG_ERROR, "[%a,%d]Card:%d alloc dev memory failed\n",
                                   __func__, __LINE__, Card->uiCardId));
    return -1;
  }
  for (UINT32 Id = 0; Id < Card->uiMaxDevNum; Id++) {
    VERDO_DEV *Dev = &Card->pstDevPool[Id];
    Dev->uiDevId = Id;
    InsertTailList(&Card->stFreeDevList, &Dev->stListEntry);
  }
  Card->uiPoolMemSize += Bytes;
  return 0;
}

// As with the requests, uiMaxDevNum must be unchanged since the allocation for the pool total to
// come out right.
VOID EFIAPI Verdo_FreeVerdoDevMem(IN VERDO_CARD *Card) {
  if (Card->pstDevPool != NULL) {
    FreePool(Card->pstDevPool);
    Card->uiPoolMemSize -= Card->uiMaxDevNum * (UINT32)sizeof(VERDO_DEV);
  }
  Card->pstDevPool = NULL;
  InitializeListHead(&Card->stFreeDevList);
}

// Builds the DMA memory first, then the request and device pools, and unwinds in reverse order on
// failure, so -1 means none of the three is still held.
INT32 EFIAPI Verdo_InitMem(IN VERDO_CARD *Card) {
  if (Verdo_InitHwMem(Card) != 0) {
    VERDO_PRINT(SAS_LEVEL_DEFAULT, (DEBUG_ERROR, "[%a,%d]Init Hw Mem fail!\n", __func__, __LINE__));
    return -1;
  }
  if (Verdo_InitVerdoReqMem(Card) != 0) {
    Verdo_FreeHwMem(Card);
    VERDO_PRINT(SAS_LEVEL_DEFAULT, (DEBUG_ERROR, "[%a,%d]Init Soft Mem fail!\n", __func__, __LINE__));
    return -1;
  }
  if (Verdo_InitVerdoDevMem(Card) != 0) {
    Verdo_FreeVerdoReqMem(Card);
    Verdo_FreeHwMem(Card);
    VERDO_PRINT(SAS_LEVEL_DEFAULT, (DEBUG_ERROR, "[%a,%d]Init Soft Mem fail!\n", __func__, __LINE__));
    return -1;
  }
  return 0;
}
