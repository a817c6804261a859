// Requests and their pool, the command tables and the delivery queue slots.

#include <Library/BaseMemoryLib.h>
#include <Library/IoLib.h>

#include "VerdoCommand.h"
#include "VerdoOperations.h"
#include "VerdoRegisters.h"

// A request as the pool hands it out: of Kind, managing no IPTT, carrying
// nothing. It keeps its IPTT, its state and its card.
STATIC VOID VerdoResetReq(IN VERDO_REQ *Req, IN UINT32 Kind) {
  Req->pfnCompletion = NULL;
  ZeroMem(&Req->stCmplEntry, sizeof(Req->stCmplEntry));
  Req->pstSalMsg = NULL;
  Req->pstProtocolOps = NULL;
  Req->pstDev = NULL;
  Req->uiQueueId = 0;
  Req->pstDQEntry = NULL;
  Req->ulCmdTableBus = 0;
  Req->pstCmdTable = NULL;
  Req->uiKind = Kind;
  Req->uiAbortFlag = 0;
  // Tag 0 is a valid IPTT, so "none" needs its own value.
  Req->usManagedIPTT = VERDO_NO_IPTT;
  Req->usAbortDevId = 0;
  Req->ucTmFunc = 0;
  Req->ulSuspectSasAddr = 0;
}

// Takes the request at the head of the free list, or returns NULL when the list is empty. The
// caller gets it active and listed under its tag in apstActiveReq.
VERDO_REQ *EFIAPI Verdo_GetVerdoReq(IN VERDO_CARD *Card, IN UINT32 Kind) {
  if (IsListEmpty(&Card->stFreeReqList)) return NULL;
  VERDO_REQ *Req = BASE_CR(GetFirstNode(&Card->stFreeReqList), VERDO_REQ, stListEntry);
  RemoveEntryList(&Req->stListEntry);
  // Makes the removed node point to itself, so it keeps no links into the free list.
  InitializeListHead(&Req->stListEntry);
  Card->uiFreeReqNum--;
  VerdoResetReq(Req, Kind);
  // The card must be set before the GET event, because Verdo_ReqStateChg rejects a request without
  // one.
  Req->pstCard = Card;
  Card->apstActiveReq[Req->uiIPTT] = Req;
  Verdo_ReqStateChg(Req, VERDO_REQ_EVENT_GET);
  return Req;
}

INT32 EFIAPI Verdo_GetReqWithTable(IN VERDO_CARD *Card, IN UINT32 Kind, OUT VERDO_REQ **Request) {
  VERDO_REQ *Req = Verdo_GetVerdoReq(Card, Kind);
  *Request = Req;
  if (Req == NULL) {
    VERDO_PRINT(SAS_LEVEL_DEFAULT, (DEBUG_ERROR, "[%a,%d]Card[%d]Get Verdo Req Failed!\n", __func__,
                                    __LINE__, Card->uiCardId));
    return 1;
  }
  Req->pstCmdTable = Verdo_GetCommandTable(Card, Req->uiIPTT, &Req->ulCmdTableBus);
  if (Req->pstCmdTable == NULL) {
    VERDO_PRINT(SAS_LEVEL_DEFAULT, (DEBUG_ERROR, "[%a,%d]IPTT[0x%x] CommandTable Get Error!\n",
                                    __func__, __LINE__, Req->uiIPTT));
    // DONE puts the active request back into the pool, so the caller is given NULL and must not
    // free anything.
    Verdo_ReqStateChg(Req, VERDO_REQ_EVENT_DONE);
    *Request = NULL;
    return 2;
  }
  return 0;
}

// Reached through the state machine, which has already set the state to FREE. The request joins
// the tail while new ones come from the head, so a freed tag waits behind the others already free.
VOID EFIAPI Verdo_FreeReq(IN VERDO_REQ *Req) {
  VERDO_CARD *Card = Req->pstCard;
  Card->apstActiveReq[Req->uiIPTT] = NULL;
  InsertTailList(&Card->stFreeReqList, &Req->stListEntry);
  Card->uiFreeReqNum++;
  VerdoResetReq(Req, VERDO_REQ_KIND_NORMAL);
}

VERDO_CMD_TABLE *EFIAPI Verdo_GetCommandTable(IN VERDO_CARD *Card, IN UINT32 Iptt,
                                              OUT UINT64 *BusAddr) {
  // With a limit of 64, tags 0 to 63 can have a table and 64 gets NULL.
  if (Iptt >= Card->uiMaxReqNum || Card->astCmdTbl[Iptt].pvAddr == NULL) return NULL;
  VERDO_CMD_TABLE *Table = (VERDO_CMD_TABLE *)Card->astCmdTbl[Iptt].pvAddr;
  // The command frame area is the prepare step's.
  ZeroMem(Table, VERDO_CMD_TABLE_FRAME);
  *BusAddr = (UINT64)(UINTN)Table;
  return Table;
}

VERDO_DQ_ENTRY *EFIAPI Verdo_GetDQInfo(IN VERDO_CARD *Card, IN UINT32 Queue) {
  if (Queue >= VERDO_MAX_DQ_NUM) return NULL;
  VERDO_DQ *DQueue = &Card->astDQ[Queue];
  // A queue without depth has no slots: its block was never allocated.
  if (DQueue->uiDQDepth == 0 || DQueue->pvAddr == NULL) {
    VERDO_PRINT(SAS_LEVEL_DEFAULT,
                (DEBUG_ERROR, "[%a,%d]Error:pstDQueue->uiDQDepth == 0!\n", __func__, __LINE__));
    return NULL;
  }
  UINT32 ReadPointer = MmioRead32(Card->ulRegBase + VERDO_DQ_RPTR_REG(Queue));
  // One slot always stays unused so that equal pointers can mean empty. With depth 8 and write
  // pointer 7, (7 + 1) % 8 = 0, so a read pointer of 0 means full. The depth check above also
  // keeps this from dividing by zero.
  if (ReadPointer == (DQueue->uiWptr + 1) % DQueue->uiDQDepth) {
    VERDO_PRINT(SAS_LEVEL_DEFAULT, (DEBUG_ERROR, "[%a,%d]Card[%d]DQ[%d]is Full pi %d\n", __func__,
                                    __LINE__, Card->uiCardId, Queue, DQueue->uiWptr));
    VERDO_PRINT(SAS_LEVEL_DEFAULT, (DEBUG_ERROR, "[%a,%d]Card[%d]DQ[%d]is Full!\n", __func__,
                                    __LINE__, Card->uiCardId, Queue));
    return NULL;
  }
  // The write pointer is not advanced here, so a second call before it moves returns the same
  // slot, cleared again.
  VERDO_DQ_ENTRY *Slot = (VERDO_DQ_ENTRY *)DQueue->pvAddr + DQueue->uiWptr;
  ZeroMem(Slot, sizeof(*Slot));
  return Slot;
}
