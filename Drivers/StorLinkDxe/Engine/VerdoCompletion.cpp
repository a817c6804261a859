// Polling the controller: the interrupt inquiry (completions pending, or
// what a phy reports) and the completion queue walk that hands each entry
// to its request.

#include <Library/BaseMemoryLib.h>
#include <Library/IoLib.h>
#include <Library/TimerLib.h>

#include "VerdoCommand.h"
#include "VerdoOperations.h"
#include "VerdoRegisters.h"

// Polls the controller instead of taking interrupts. An inquiry first tells whether completions
// are pending or what a phy reports. The queue service then walks the completion queue from the
// software read pointer to the controller's write pointer, and each entry's IPTT picks the active
// request whose callback runs the protocol's response step. A failing entry ends the walk, and -1
// passes up through every level. The inquiry should come first, because walking an empty queue
// counts as a failure.
#define VERDO_COMPLETION_POLLS 5000
#define VERDO_COMPLETION_POLL_US 10
#define VERDO_PHY_INT_UP BIT2
#define VERDO_PHY_INT_DOWN BIT4
#define VERDO_RX_IDENTIFY_TYPE_EXPANDER 2

// Waits at least 5000 x 10 us = 50 ms before it reports nothing. Any non-zero status ends the
// wait, whichever queue raised it.
STATIC INT32 VerdoInquireCompletions(IN VERDO_CARD *Card) {
  for (UINT32 Poll = 0; Poll < VERDO_COMPLETION_POLLS; Poll++) {
    UINT32 Pending = MmioRead32(Card->ulRegBase + VERDO_OQ_INT_STATUS_REG);
    if (Pending != 0) {
      VERDO_PRINT(SAS_LEVEL_TRACE, (DEBUG_INFO, "[%a,%d]OQ:uiIrqVal:0x%x\n", __func__, __LINE__, Pending));
      return VERDO_INQUIRY_COMPLETION_PENDING;
    }
    MicroSecondDelay(VERDO_COMPLETION_POLL_US);
  }
  return VERDO_INQUIRY_NOTHING;
}

STATIC INT32 VerdoInquirePhy(IN VERDO_CARD *Card, IN UINT32 PhyId) {
  UINT64 Base = Card->ulRegBase;
  UINT32 Summary = MmioRead32(Base + VERDO_PHY_INT_SUMMARY_REG) >> (4 * PhyId);
  UINT64 StatusReg = Base + VERDO_PHY_REG(PhyId, VERDO_PHY_INT_STATUS_REG);
  UINT32 Status = MmioRead32(StatusReg);
  if ((Status & VERDO_PHY_INT_UP) != 0 && (Status & VERDO_PHY_INT_DOWN) != 0) {
    // Status keeps the value read before this write, so a phy showing both bits is handled below
    // as up.
    MmioWrite32(StatusReg, VERDO_PHY_INT_DOWN);  // the down event is over
  }
  // Without an up event, a down phy gives the same result 0 as an up phy that is neither direct
  // SATA nor an expander, so the result alone does not tell them apart.
  if ((Status & VERDO_PHY_INT_UP) == 0) {
    return (Status & VERDO_PHY_INT_DOWN) != 0 && Summary != 0 ? VERDO_INQUIRY_SAS_OR_DOWN
                                                               : VERDO_INQUIRY_NOTHING;
  }
  UINT32 SataDirect = MmioRead32(Base + VERDO_SATA_DIRECT_REG);
  UINT32 Identify = MmioRead32(Base + VERDO_PHY_REG(PhyId, VERDO_PHY_RX_IDENTIFY_REG));
  INT32 Type = VERDO_INQUIRY_SAS_OR_DOWN;
  // The direct-SATA bit wins over the identify word: phy 3 tests 0x8. Only when it is clear do the
  // top four bits of the identify word count, so 0x20000000 gives 2, an expander.
  if ((SataDirect & (1U << PhyId)) != 0) {
    Type = VERDO_INQUIRY_SATA_DIRECT;
  } else if (Identify >> 28 == VERDO_RX_IDENTIFY_TYPE_EXPANDER) {
    Type = VERDO_INQUIRY_EXPANDER;
  }
  VERDO_PRINT(SAS_LEVEL_DETAIL, (DEBUG_INFO, "[%a,%d]SAS[%x] DevType=%x IntSts[G148]=%x Int0[P1B4]=%x G-20=%x P-C4=%x\n\n",
                                 __func__, __LINE__, Card->uiCardId, Type, Summary, Status,
                                 SataDirect, Identify));
  return Type;
}

// PhyId matters only for the phy inquiry, where it is bounded before it forms shifts and register
// offsets. A missing card, an unknown kind or a phy above 7 reads no register and gives the
// nothing result.
INT32 EFIAPI Verdo_IntrInquiryOperation(SAL_CARD *SalCard, UINT32 Kind, UINT32 PhyId) {
  VERDO_CARD *Card = SalCard != NULL ? VERDO_CARD_OF(SalCard) : NULL;
  if (Card == NULL) return VERDO_INQUIRY_NOTHING;
  if (Kind == VERDO_INQUIRY_COMPLETION) return VerdoInquireCompletions(Card);
  if (Kind == VERDO_INQUIRY_PHY && PhyId < VERDO_MAX_PHY_NUM) return VerdoInquirePhy(Card, PhyId);
  return VERDO_INQUIRY_NOTHING;
}

INT32 EFIAPI Verdo_ReqCallBack(IN VERDO_REQ *Req, IN VERDO_CQ_ENTRY *Entry) {
  // The response step receives only the request, so this copy is how the entry reaches it; Entry
  // itself points to a local of the queue walk.
  CopyMem(&Req->stCmplEntry, Entry, sizeof(*Entry));
  if (Req->pstDev == NULL || Req->pstProtocolOps == NULL) {
    VERDO_PRINT(SAS_LEVEL_DEFAULT, (DEBUG_ERROR, "[%a,%d]VerdoReqIPTT[0x%x]Dev is NULL!\n", __func__,
                                    __LINE__, Req->uiIPTT));
    return -1;
  }
  return Req->pstProtocolOps->pfnResponse(Req);
}

// One entry of the walk: 0 to go on, -1 to stop it with failure.
STATIC INT32 VerdoCompleteEntry(IN VERDO_CARD *Card, IN UINT32 Queue, IN VERDO_CQ_ENTRY *Entry,
                                IN UINT32 WritePointer) {
  VERDO_CQ *CQueue = &Card->astCQ[Queue];
  UINT32 Iptt = Entry->Iptt;
  // The IPTT comes from the controller and can be as high as 65535, so it is bounded before it
  // indexes the active-request table.
  if (Iptt >= Card->uiMaxReqNum) {
    VERDO_PRINT(SAS_LEVEL_DEFAULT, (DEBUG_ERROR, "[%a,%d]cq %d, uiCqWptr %d , CmplEntry 0x%08x ,IPTT in cq dw is %d\n",
                                    __func__, __LINE__, Queue, WritePointer, Entry->Dw0, Iptt));
    return -1;
  }
  VERDO_REQ *Req = Card->apstActiveReq[Iptt];
  if (Req == NULL) {
    VERDO_PRINT(SAS_LEVEL_DEFAULT, (DEBUG_ERROR, "[%a,%d]Req in[0x%x]is NULL, iptt %d CQ: %d uiCqWptr:%d, RPreg:%d, uiCqRptr %d\n",
                                    __func__, __LINE__, Iptt, Iptt, Queue, WritePointer,
                                    MmioRead32(Card->ulRegBase + VERDO_CQ_RPTR_REG(Queue)),
                                    CQueue->uiCqRptr));
    // An entry without a request is dropped, not failed, so the entries behind it are still
    // served.
    return 0;
  }
  if (Req->uiIPTT != Iptt) {
    VERDO_PRINT(SAS_LEVEL_DEFAULT, (DEBUG_ERROR, "[%a,%d]The pstReq IPTT[0x%x]is not equal to cmpl[0x%x]\n",
                                    __func__, __LINE__, Req->uiIPTT, Iptt));
    return 0;
  }
  if (Req->pfnCompletion == NULL) {
    VERDO_PRINT(SAS_LEVEL_DEFAULT, (DEBUG_ERROR, "[%a,%d]iptt pfnCompletion is null!\n", __func__, __LINE__));
    return -1;
  }
  if (Req->pfnCompletion != Verdo_ReqCallBack) return 0;
  if (Req->pfnCompletion(Req, Entry) != 0) return -1;
  // Reached only after a successful callback. If the request is still in the table and has no new
  // callback, a second entry for its IPTT meets the null check above and stops the walk.
  Req->pfnCompletion = NULL;
  return 0;
}

INT32 EFIAPI Verdo_OQIntProcess(IN VERDO_CARD *Card, IN UINT32 Queue) {
  if (Queue >= VERDO_MAX_CQ_NUM) return -1;
  VERDO_CQ *CQueue = &Card->astCQ[Queue];
  // The write pointer is sampled once; entries the controller adds during the walk wait for the
  // next call.
  UINT32 WritePointer = MmioRead32(Card->ulRegBase + VERDO_CQ_WPTR_REG(Queue));
  if (WritePointer == CQueue->uiCqRptr) {
    VERDO_PRINT(SAS_LEVEL_DEFAULT, (DEBUG_ERROR, "[%a,%d]Error:uiCqWptr == uiCqRptr!\n", __func__, __LINE__));
    return -1;
  }
  if (CQueue->uiCQDepth == 0 || CQueue->pvAddr == NULL) {
    VERDO_PRINT(SAS_LEVEL_DEFAULT, (DEBUG_ERROR, "[%a,%d]Error:pstCmplQueue->uiCQDepth == 0!\n",
                                    __func__, __LINE__));
    return -1;
  }
  if (WritePointer >= CQueue->uiCQDepth) {
    VERDO_PRINT(SAS_LEVEL_DEFAULT, (DEBUG_ERROR, "[%a,%d]Strange CQ PI %d, QueueDepth %d\n", __func__,
                                    __LINE__, WritePointer, CQueue->uiCQDepth));
    // The depth is known to be non-zero here. The loop needs a write pointer below the depth,
    // since the read pointer wraps to 0 there and would never meet a larger value. With depth
    // 4096, 4100 becomes 4.
    WritePointer %= CQueue->uiCQDepth;
  }

  INT32 Result = 0;
  while (CQueue->uiCqRptr != WritePointer) {
    VERDO_CQ_ENTRY Entry;
    CopyMem(&Entry, (VERDO_CQ_ENTRY *)CQueue->pvAddr + CQueue->uiCqRptr, sizeof(Entry));
    // Moves on before the entry is handled, so a failing entry is consumed and not met again by
    // the next walk. With depth 4096, 4095 is followed by 0.
    CQueue->uiCqRptr = CQueue->uiCqRptr + 1 >= CQueue->uiCQDepth ? 0 : CQueue->uiCqRptr + 1;
    if (VerdoCompleteEntry(Card, Queue, &Entry, WritePointer) != 0) {
      Result = -1;
      break;
    }
  }

  UINT64 ReadPointerReg = Card->ulRegBase + VERDO_CQ_RPTR_REG(Queue);
  // Written once, and also after a failure, so the controller sees how far the queue was consumed.
  // Entries behind a failing one stay queued.
  MmioWrite32(ReadPointerReg, CQueue->uiCqRptr);
  VERDO_PRINT(SAS_LEVEL_TRACE, (DEBUG_INFO, "[%a,%d]After:CQ: %d WptrReg:%d,RdPreg:%d,uiCqRptr %d\n",
                                __func__, __LINE__, Queue,
                                MmioRead32(Card->ulRegBase + VERDO_CQ_WPTR_REG(Queue)),
                                MmioRead32(ReadPointerReg), CQueue->uiCqRptr));
  return Result;
}

INT32 EFIAPI Verdo_CQCoreInt(IN VERDO_CARD *Card, IN UINT32 Queue) {
  // Only this queue's bit is written, 0x8 for queue 3, and before the walk samples the write
  // pointer. The shift precedes the range check in Verdo_OQIntProcess, so the caller must bound
  // Queue.
  MmioWrite32(Card->ulRegBase + VERDO_OQ_INT_STATUS_REG, 1U << Queue);
  if (Verdo_OQIntProcess(Card, Queue) != 0) {
    VERDO_PRINT(SAS_LEVEL_DEFAULT, (DEBUG_ERROR, "[%a,%d]OQIntProcess Fail\n", __func__, __LINE__));
    return -1;
  }
  return 0;
}

// Serves just the one queue the driver-wide record names. The tests run left to right, so the
// queue number is bounded before Verdo_CQCoreInt uses it.
INT32 EFIAPI Verdo_CQIntrSer(SAL_CARD *SalCard) {
  VERDO_CARD *Card = SalCard != NULL ? VERDO_CARD_OF(SalCard) : NULL;
  if (Card == NULL || gVerdoGlobal.uiQueueId >= VERDO_MAX_CQ_NUM ||
      Verdo_CQCoreInt(Card, gVerdoGlobal.uiQueueId) != 0) {
    VERDO_PRINT(SAS_LEVEL_DEFAULT, (DEBUG_ERROR, "[%a,%d]CQ Intr fail\n", __func__, __LINE__));
    return -1;
  }
  return 0;
}
