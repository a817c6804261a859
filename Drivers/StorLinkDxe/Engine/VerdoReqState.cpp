// The request state machine, which decides when a request returns to the
// pool, and the controller's internal abort of all I/O of a device.

#include "../Sal/SalAbort.h"
#include "VerdoCommand.h"
#include "VerdoOperations.h"

namespace {

// What follows a state change. None leaves the request in the active table, and the other three
// return it to the pool through Verdo_FreeReq, differing only in the log line. An active request
// that gets DONE is thus freed at once, while a suspect one has no DONE row and stays until TM_OK
// or ABORTCHIP_OK arrives.
enum class ReqAction : UINT8 { None, Free, FreeAfterTm, FreeAfterAbort };

// One row of the table: in State, Event leads to Next, and then Action runs.
struct ReqTransition {
  UINT32 State;
  UINT32 Event;
  UINT32 Next;
  ReqAction Action;
};

// Every pair not listed leaves the state as it is.
constexpr ReqTransition kTransitions[] = {
    {VERDO_REQ_ST_FREE, VERDO_REQ_EVENT_GET, VERDO_REQ_ST_ACTIVE, ReqAction::None},
    {VERDO_REQ_ST_ACTIVE, VERDO_REQ_EVENT_DONE, VERDO_REQ_ST_FREE, ReqAction::Free},
    {VERDO_REQ_ST_ACTIVE, VERDO_REQ_EVENT_RECYCLE, VERDO_REQ_ST_SUSPECT, ReqAction::None},
    {VERDO_REQ_ST_ACTIVE, VERDO_REQ_EVENT_SUSPECT, VERDO_REQ_ST_SUSPECT, ReqAction::None},
    {VERDO_REQ_ST_SUSPECT, VERDO_REQ_EVENT_TM_OK, VERDO_REQ_ST_FREE, ReqAction::FreeAfterTm},
    {VERDO_REQ_ST_SUSPECT, VERDO_REQ_EVENT_ABORTCHIP_OK, VERDO_REQ_ST_FREE, ReqAction::FreeAfterAbort},
};

// Returns the first matching row, or NULL for an unlisted pair, which the caller treats as no
// change rather than as an error.
const ReqTransition *FindTransition(UINT32 State, UINT32 Event) {
  for (const ReqTransition &Row : kTransitions) {
    if (Row.State == State && Row.Event == Event) return &Row;
  }
  return NULL;
}

VOID ApplyTransition(VERDO_REQ *Req, UINT32 Event) {
  const ReqTransition *Row = FindTransition(Req->uiState, Event);
  if (Row == NULL) {
    VERDO_PRINT(SAS_LEVEL_DETAIL, (DEBUG_INFO, "[%a,%d]Verdo Req %d cur state %d , event %d, no st change.\n",
                                   __func__, __LINE__, Req->uiIPTT, Req->uiState, Event));
    return;
  }
  // Both values are copied before the request can go back to the pool, so the log lines below need
  // not read it afterwards.
  UINT32 CardId = Req->pstCard->uiCardId;
  UINT32 Iptt = Req->uiIPTT;
  // The state is set before Verdo_FreeReq because the free step does not touch it. A request must
  // be in the pool as FREE, or the GET event of its next user would find no row.
  Req->uiState = Row->Next;
  if (Row->Action == ReqAction::None) return;
  Verdo_FreeReq(Req);
  if (Row->Action == ReqAction::FreeAfterTm) {
    VERDO_PRINT(SAS_LEVEL_TRACE, (DEBUG_INFO, "[%a,%d]card %d, tm cmd release mange iptt %d, success!!!\n",
                                  __func__, __LINE__, CardId, Iptt));
  } else if (Row->Action == ReqAction::FreeAfterAbort) {
    VERDO_PRINT(SAS_LEVEL_TRACE, (DEBUG_INFO, "[%a,%d]card %d, abort cmd release mange iptt %d, success!!!\n",
                                  __func__, __LINE__, CardId, Iptt));
  }
}

}  // namespace

VOID EFIAPI Verdo_ReqSuspectProc(IN VERDO_REQ *Req, IN UINT32 Event) { ApplyTransition(Req, Event); }

// The entry point for request events. It needs the card pointer, which the free path uses to find
// the pool. Both branches below end in the same table lookup, so the table alone decides the
// result.
VOID EFIAPI Verdo_ReqStateChg(VERDO_REQ *Req, UINT32 Event) {
  if (Req == NULL || Req->pstCard == NULL) {
    VERDO_PRINT(SAS_LEVEL_ALWAYS, (DEBUG_ERROR, "[%a,%d]Error, Verdo_ReqStateChg()'s input para is invalid!\n\n",
                                   __func__, __LINE__));
    return;
  }
  if (Req->uiState > VERDO_REQ_ST_ACTIVE || Event == VERDO_REQ_EVENT_SUSPECT) {
    VERDO_PRINT(SAS_LEVEL_TRACE, (DEBUG_INFO, "[%a,%d]Verdo Req %d cur state %d, event %d\n", __func__,
                                  __LINE__, Req->uiIPTT, Req->uiState, Event));
  }
  if (Req->uiState == VERDO_REQ_ST_SUSPECT) {
    Verdo_ReqSuspectProc(Req, Event);
  } else {
    ApplyTransition(Req, Event);
  }
}

// The device's ordinary requests, one after another.
template <typename Visit>
STATIC VOID VerdoForEachDevReq(IN VERDO_CARD *Card, IN VERDO_DEV *Dev, IN Visit Action) {
  // Walks the whole table by tag, so Action may free the request it is given: that empties only
  // the current slot and does not disturb the loop.
  for (UINT32 Iptt = 0; Iptt < VERDO_MAX_REQ_NUM; Iptt++) {
    VERDO_REQ *Req = Card->apstActiveReq[Iptt];
    // The kind check leaves out the abort request itself, which also points at Dev and sits in the
    // same table.
    if (Req != NULL && Req->uiKind == VERDO_REQ_KIND_NORMAL && Req->pstDev == Dev) Action(Req);
  }
}

// Parks the device's requests before an abort is sent. Once suspect, a request is no longer freed
// by a DONE event, so its tag cannot be handed out again while the abort is under way. The address
// is kept with the request, 0 when there is no SAL device.
VOID EFIAPI Verdo_AbortDevReqChg(IN VERDO_CARD *Card, IN VERDO_DEV *Dev) {
  UINT64 Address = Dev->pstSalDev != NULL ? Dev->pstSalDev->ulSasAddr : 0;
  VerdoForEachDevReq(Card, Dev, [&](VERDO_REQ *Req) {
    VERDO_PRINT(SAS_LEVEL_DETAIL, (DEBUG_INFO, "[%a,%d]card %d, devid = %d, orq iptt %d change to suspect!\n",
                                   __func__, __LINE__, Card->uiCardId, Dev->uiDevId, Req->uiIPTT));
    Req->ulSuspectSasAddr = Address;
    Verdo_ReqStateChg(Req, VERDO_REQ_EVENT_SUSPECT);
  });
}

// Releases the device's suspect requests after a successful abort. ABORTCHIP_OK has a row only for
// the suspect state, so a request that is still active keeps its state and its slot.
VOID EFIAPI Verdo_AbortDevNotFound(IN VERDO_CARD *Card, IN VERDO_DEV *Dev) {
  VerdoForEachDevReq(Card, Dev, [&](VERDO_REQ *Req) {
    // The tag is read first because the event below may return the request to the pool.
    UINT32 Iptt = Req->uiIPTT;
    Req->pstSalMsg = NULL;
    Verdo_ReqStateChg(Req, VERDO_REQ_EVENT_ABORTCHIP_OK);
    VERDO_PRINT(SAS_LEVEL_DETAIL, (DEBUG_INFO, "[%a,%d]card %d, dev %d, iptt %d dev abort sccess! send event = VERDO_REQ_EVENT_ABORTCHIP_OK\n",
                                   __func__, __LINE__, Card->uiCardId, Dev->uiDevId, Iptt));
  });
}

// An abort that did not complete leaves the device's suspect requests in
// the pool's active table for the rest of the boot: say which.
STATIC VOID VerdoLogStrandedSuspects(IN VERDO_CARD *Card, IN VERDO_DEV *Dev) {
  VerdoForEachDevReq(Card, Dev, [&](VERDO_REQ *Req) {
    if (Req->uiState != VERDO_REQ_ST_SUSPECT) return;
    VERDO_PRINT(SAS_LEVEL_DEFAULT, (DEBUG_WARN, "[%a,%d]card %d, dev %d, iptt %d stays suspect: its abort failed\n",
                                    __func__, __LINE__, Card->uiCardId, Dev->uiDevId, Req->uiIPTT));
  });
}

// Gives back the abort's own request and passes Result through. Dev comes as a parameter because
// freeing the request clears its pstDev.
STATIC INT32 VerdoAbortFailed(IN VERDO_REQ *Req, IN VERDO_DEV *Dev, IN INT32 Result) {
  VERDO_CARD *Card = Req->pstCard;
  Verdo_ReqStateChg(Req, VERDO_REQ_EVENT_DONE);
  VerdoLogStrandedSuspects(Card, Dev);
  return Result;
}

// Sends one abort covering the device's requests. It returns 0 once the send step succeeds, 1 when
// the pool is empty, 2 when there is no command table or queue slot, 3 for a missing device or
// card, and otherwise the code of the prepare or send step. The suspects are released in
// Verdo_ProcessRspAbort, not here.
INT32 EFIAPI Verdo_InternalAbort(IN VERDO_CARD *Card, IN SAL_DEV *SalDev) {
  VERDO_DEV *Dev = (VERDO_DEV *)SalDev->pvDrvData;
  if (Dev == NULL || Card == NULL) {
    VERDO_PRINT(SAS_LEVEL_DEFAULT, (DEBUG_ERROR, "[%a,%d]pstVerdoDev value was error!\n", __func__, __LINE__));
    return 3;
  }
  VERDO_REQ *Req = NULL;
  // The request is taken before any other is made suspect, so an empty pool leaves the device's
  // requests as they were.
  INT32 Taken = Verdo_GetReqWithTable(Card, VERDO_REQ_KIND_ABORT, &Req);
  if (Taken != 0) return Taken;

  Verdo_AbortDevReqChg(Card, Dev);

  Req->usAbortDevId = (UINT16)Dev->uiDevId;
  Req->pstCard = Card;
  // Selects a device abort; Verdo_ProcessRspAbort releases the suspects only for this value.
  Req->uiAbortFlag = 1;
  Req->uiQueueId = gVerdoGlobal.uiQueueId;
  Req->pstProtocolOps = &gVerdoGlobal.astProtocolOps[VERDO_PROTOCOL_ABORT];
  Req->pstDev = Dev;
  Req->pfnCompletion = Verdo_ReqCallBack;
  VERDO_PRINT(SAS_LEVEL_TRACE, (DEBUG_INFO, "[%a,%d]IPTT[0x%x] abort type %d (single:0, dev:1)\n",
                                __func__, __LINE__, Req->uiIPTT, Req->uiAbortFlag));

  // The slot must be in place before the prepare step runs. NULL covers a full queue as well as a
  // bad or unallocated one.
  Req->pstDQEntry = Verdo_GetDQInfo(Card, Req->uiQueueId);
  if (Req->pstDQEntry == NULL) {
    VERDO_PRINT(SAS_LEVEL_DEFAULT, (DEBUG_ERROR, "[%a,%d]ITPP[0x%x] DQ Get Error!\n", __func__,
                                    __LINE__, Req->uiIPTT));
    return VerdoAbortFailed(Req, Dev, 2);
  }
  INT32 Result = Req->pstProtocolOps->pfnPrepare(Req);
  if (Result != 0) {
    VERDO_PRINT(SAS_LEVEL_DEFAULT, (DEBUG_ERROR, "[%a,%d]Card[%d]Prepare failed!\n", __func__,
                                    __LINE__, Card->uiCardId));
    return VerdoAbortFailed(Req, Dev, Result);
  }
  VERDO_PRINT(SAS_LEVEL_DETAIL, (DEBUG_INFO, "[%a,%d]Begin Send Abort info,Dev[%d]\n", __func__,
                                 __LINE__, Dev->uiDevId));
  Result = Req->pstProtocolOps->pfnSend(Card, Req);
  VERDO_PRINT(SAS_LEVEL_DETAIL, (DEBUG_INFO, "[%a,%d]Complete Send Abort info,Dev[%d]\n", __func__,
                                 __LINE__, Dev->uiDevId));
  if (Result != 0) {
    VERDO_PRINT(SAS_LEVEL_DEFAULT, (DEBUG_ERROR, "[%a,%d]Card[%d]Dev[%d]Send failed!\n", __func__,
                                    __LINE__, Card->uiCardId, Dev->uiDevId));
    return VerdoAbortFailed(Req, Dev, Result);
  }
  return 0;
}

INT32 EFIAPI Verdo_EhAbortOperation(UINT32 Option, SAL_DEV *Dev) {
  if (Dev == NULL) {
    VERDO_PRINT(SAS_LEVEL_DEFAULT, (DEBUG_ERROR, "[%a,%d]v_pArgcIn value was error!\n", __func__, __LINE__));
    return 3;
  }
  if (Option != VERDO_EH_ABORT_DEVICE) {
    VERDO_PRINT(SAS_LEVEL_DEFAULT, (DEBUG_ERROR, "[%a,%d]Unknown Ehoption[0x%x]\n", __func__, __LINE__, Option));
    return 1;
  }
  // A missing card is passed on as NULL, which Verdo_InternalAbort answers with 3.
  return Verdo_InternalAbort(Dev->pstCard != NULL ? VERDO_CARD_OF(Dev->pstCard) : NULL, Dev);
}

INT32 EFIAPI Verdo_ProcessRspAbort(VERDO_REQ *Req) {
  // The status is three bits wide, and the mask drops what lies above it: a shifted value of 0x1A
  // gives 2.
  UINT32 Status = (Req->stCmplEntry.Dw0 >> VERDO_CQ_DW0_ABORT_STATUS_SHIFT) & 7;
  VERDO_PRINT(SAS_LEVEL_TRACE, (DEBUG_INFO, "[%a,%d]Abort Rsp Tag:%d,status:0x%X\n", __func__,
                                __LINE__, Req->uiIPTT, Status));
  VERDO_CARD *Card = Req->pstCard;
  VERDO_DEV *Dev = Req->pstDev;
  // Nothing outstanding counts as success too, since the controller then holds no command of the
  // device and the suspects can be released.
  if (Status != VERDO_ABORT_STATUS_ABORTED && Status != VERDO_ABORT_STATUS_NONE_OUTSTANDING) {
    VERDO_PRINT(SAS_LEVEL_DEFAULT, (DEBUG_ERROR, "[%a,%d]Abort Rsp Tag:%d,status:0x%X is abnormal(AbortDev should not exist)\n",
                                    __func__, __LINE__, Req->uiIPTT, Status));
    return VerdoAbortFailed(Req, Dev, -1);
  }
  if (Req->uiAbortFlag == 1) {
    // The engine's requests are released before the SAL layer is told of the abort.
    Verdo_AbortDevNotFound(Card, Dev);
    SAL_AbortDevIOCB(Dev->pstSalDev, Status);
  } else {
    VERDO_PRINT(SAS_LEVEL_DEFAULT, (DEBUG_ERROR, "[%a,%d]Abort Rsp Tag:%d,AbortFlag:0x%X is abnormal\n",
                                    __func__, __LINE__, Req->uiIPTT, Req->uiAbortFlag));
  }
  Req->pstSalMsg = NULL;
  // The abort's own request is freed last because its device, flag and tag are read above.
  Verdo_ReqStateChg(Req, VERDO_REQ_EVENT_DONE);
  return 0;
}
