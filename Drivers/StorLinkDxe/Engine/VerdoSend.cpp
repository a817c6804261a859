// Sending a SAL message: a request with its command table and DQ slot, the
// protocol's prepare step, the entry posted behind a barrier; and letting
// go of a message whose command timed out.

#include <Library/ArmLib.h>
#include <Library/IoLib.h>

#include "../Sal/SalDump.h"
#include "VerdoCommand.h"
#include "VerdoOperations.h"
#include "VerdoRegisters.h"

// Carries a SAL message to the controller's delivery queue. Verdo_SalSendMsg checks the message,
// takes a request with a command table, links the two and reserves a queue entry;
// Verdo_DispatchVerdoReq then runs the protocol's prepare and send steps. Verdo_SendCommandHW puts
// the table's bus addresses into the entry and moves the write pointer. The request's IPTT is kept
// as the message's tag, and by that tag Verdo_DetachMsg later finds the request and cuts the link.
STATIC VOID VerdoRelease(IN VERDO_REQ *Req) { Verdo_ReqStateChg(Req, VERDO_REQ_EVENT_DONE); }

UINT32 EFIAPI Verdo_GetDataDirection(IN CONST SAL_MSG *Msg) {
  switch (Msg->stScsi.uiDataDir) {
    case SAL_DATA_DIR_WRITE:
      return 2;
    case SAL_DATA_DIR_READ:
      return 1;
    default:
      return 0;
  }
}

// Takes over the request: when either step fails it is released here, so the caller must not touch
// or release it after a non-zero result.
INT32 EFIAPI Verdo_DispatchVerdoReq(IN VERDO_CARD *Card, IN VERDO_REQ *Req) {
  INT32 Result = Req->pstProtocolOps->pfnPrepare(Req);
  if (Result != 0) {
    VERDO_PRINT(SAS_LEVEL_DEFAULT, (DEBUG_ERROR, "[%a,%d]Card[%d]Prepare failed!\n", __func__,
                                    __LINE__, Card->uiCardId));
    VerdoRelease(Req);
    return Result;
  }
  // Sending must follow preparation, because after the write pointer moves the controller may
  // fetch the entry and its table.
  Result = Req->pstProtocolOps->pfnSend(Card, Req);
  if (Result != 0) {
    VERDO_PRINT(SAS_LEVEL_DEFAULT, (DEBUG_ERROR, "[%a,%d]Card[%d]Send failed!\n", __func__,
                                    __LINE__, Card->uiCardId));
    VerdoRelease(Req);
  }
  return Result;
}

INT32 EFIAPI Verdo_SalSendMsg(SAL_MSG *Msg) {
  if (Msg == NULL) {
    VERDO_PRINT(SAS_LEVEL_ALWAYS, (DEBUG_ERROR, "[%a,%d]pstMsg fail BUG!\n", __func__, __LINE__));
    return 1;
  }
  VERDO_CARD *Card = Msg->pstCard != NULL ? VERDO_CARD_OF(Msg->pstCard) : NULL;
  if (Card == NULL) {
    VERDO_PRINT(SAS_LEVEL_DEFAULT, (DEBUG_ERROR, "[%a,%d]pstVerdoCard is NULL!\n", __func__, __LINE__));
    return 1;
  }
  VERDO_DEV *Dev = Msg->pstDev != NULL ? (VERDO_DEV *)Msg->pstDev->pvDrvData : NULL;
  if (Dev == NULL) {
    VERDO_PRINT(SAS_LEVEL_DEFAULT, (DEBUG_ERROR, "[%a,%d]pstVerdoDev is NULL!\n", __func__, __LINE__));
    return 1;
  }
  // uiProtocol indexes astProtocolOps below, so this check also bounds that access.
  // SAL_MSG_PROTOCOL_TM is the highest value accepted.
  if (Msg->uiProtocol > SAL_MSG_PROTOCOL_TM) {
    VERDO_PRINT(SAS_LEVEL_DEFAULT, (DEBUG_ERROR, "[%a,%d]Card[%d]SAL msg Protocol[%d] Error!\n",
                                    __func__, __LINE__, Card->uiCardId, Msg->uiProtocol));
    return 1;
  }

  UINT32 Kind = Msg->uiProtocol == SAL_MSG_PROTOCOL_TM ? VERDO_REQ_KIND_TM : VERDO_REQ_KIND_NORMAL;
  VERDO_REQ *Req = NULL;
  // The result 2 means that no request or queue entry was to be had; 1 means that the message
  // itself cannot be sent.
  if (Verdo_GetReqWithTable(Card, Kind, &Req) != 0) return 2;

  // From here on the request points back at its message. Verdo_DetachMsg compares this pointer,
  // and the response steps treat null as a message that was let go.
  Req->pstSalMsg = Msg;
  Req->pstProtocolOps = &gVerdoGlobal.astProtocolOps[Msg->uiProtocol];
  Req->pstDev = Dev;
  Req->pstCard = Card;
  Req->pfnCompletion = Verdo_ReqCallBack;
  Req->uiQueueId = gVerdoGlobal.uiQueueId;
  Req->pstDQEntry = Verdo_GetDQInfo(Card, Req->uiQueueId);
  if (Req->pstDQEntry == NULL) {
    VERDO_PRINT(SAS_LEVEL_DEFAULT, (DEBUG_ERROR, "[%a,%d]ITPP[0x%x] Get DQ fail!\n", __func__,
                                    __LINE__, Req->uiIPTT));
    // The request is already taken at this point, so giving up has to release it, unlike the
    // earlier returns.
    VerdoRelease(Req);
    return 2;
  }

  Req->ucTmFunc = (UINT8)Msg->uiTmFunc;
  // Set before dispatch, so the tag is already valid when the command reaches the controller. It
  // is the index into apstActiveReq.
  Msg->usTag = (UINT16)Req->uiIPTT;
  return Verdo_DispatchVerdoReq(Card, Req);
}

INT32 EFIAPI Verdo_SendCommandHW(VERDO_CARD *Card, VERDO_REQ *Req) {
  if (Req->pstDQEntry == NULL) {
    VERDO_PRINT(SAS_LEVEL_ALWAYS, (DEBUG_ERROR, "[%a,%d]pstDQInfo fail BUG!\n", __func__, __LINE__));
    return 0;
  }
  UINT32 Queue = Req->uiQueueId;
  if (Queue >= VERDO_MAX_DQ_NUM) {
    VERDO_PRINT(SAS_LEVEL_ALWAYS, (DEBUG_ERROR,
                                   "[%a,%d]Error:pstVerdoReq->uiQueueId >= VERDO_MAX_DQ_NUM!\n",
                                   __func__, __LINE__));
    return 0;
  }
  VERDO_DQ_ENTRY *Entry = Req->pstDQEntry;
  UINT64 Frame = Req->ulCmdTableBus + VERDO_CMD_TABLE_FRAME;
  UINT64 Status = Req->ulCmdTableBus + VERDO_CMD_TABLE_STATUS_BUFFER;
  // Each 64-bit bus address is split into a low word and a high word: 0x123456780 becomes
  // 0x23456780 in Dw[8] and 1 in Dw[9].
  Entry->Dw[8] = (UINT32)Frame;
  Entry->Dw[9] = (UINT32)RShiftU64(Frame, 32);
  Entry->Dw[10] = (UINT32)Status;
  Entry->Dw[11] = (UINT32)RShiftU64(Status, 32);

  VERDO_DQ *DQueue = &Card->astDQ[Queue];
  // Steps to the next slot and wraps at the queue depth. With a depth of 4, pointer 2 goes to 3
  // and pointer 3 goes to 0.
  DQueue->uiWptr = DQueue->uiWptr + 1 >= DQueue->uiDQDepth ? 0 : DQueue->uiWptr + 1;

  UINT64 WritePointerReg = Card->ulRegBase + VERDO_DQ_WPTR_REG(Queue);
  UINT64 ReadPointerReg = Card->ulRegBase + VERDO_DQ_RPTR_REG(Queue);
  if (gVerdoGlobal.uiPrintLevel >= SAS_LEVEL_TRACE) {
    SAL_DumpBuffer("ssp dq req", Entry, sizeof(*Entry), 4);
    if (Req->pstCmdTable != NULL) {
      SAL_DumpBuffer("ssp cmd table", Req->pstCmdTable->Bytes + VERDO_CMD_TABLE_FRAME, 64, 4);
    }
  }
  VERDO_PRINT(SAS_LEVEL_TRACE, (DEBUG_INFO, "[%a,%d]Write Before:DQ %d,WP %d,Wp-Reg %d,Rd-Reg:%d\n",
                                __func__, __LINE__, Queue, DQueue->uiWptr,
                                MmioRead32(WritePointerReg), MmioRead32(ReadPointerReg)));

  // The entry and the command table reach memory before the controller
  // hears of them.
  ArmDataSynchronizationBarrier();

  if (Queue < Card->uiVerdoCanDQ) {
    // This write announces the entry to the controller, so nothing in the entry or the command
    // table may be changed after it.
    MmioWrite32(WritePointerReg, DQueue->uiWptr);
    VERDO_PRINT(SAS_LEVEL_TRACE, (DEBUG_INFO, "[%a,%d]Write After:DQ %d,WP %d,Wp-Reg %d,Rd-Reg:%d\n",
                                  __func__, __LINE__, Queue, DQueue->uiWptr,
                                  MmioRead32(WritePointerReg), MmioRead32(ReadPointerReg)));
  } else {
    VERDO_PRINT(SAS_LEVEL_DEFAULT, (DEBUG_ERROR,
                                    "[%a,%d]ERROR, pstVerdoReq->uiQueueId >= pstVerdoCard->uiVerdoCanDQ!\n",
                                    __func__, __LINE__));
  }
  return 0;
}

INT32 EFIAPI Verdo_SendSMP(VERDO_CARD *Card, VERDO_REQ *Req) {
  if (Req == NULL) {
    VERDO_PRINT(SAS_LEVEL_ALWAYS, (DEBUG_ERROR, "[%a,%d]pstVerdoReq fail BUG!\n", __func__, __LINE__));
    return 1;
  }
  Verdo_SendCommandHW(Card, Req);
  return 0;
}

INT32 EFIAPI Verdo_DetachMsg(SAL_MSG *Msg) {
  // A message without a tag has no request to let go, so a second detach of the same message ends
  // here with -1.
  if (Msg == NULL || Msg->pstCard == NULL || Msg->usTag == SAL_MSG_NO_TAG) return -1;
  VERDO_CARD *Card = VERDO_CARD_OF(Msg->pstCard);
  UINT32 Iptt = Msg->usTag;
  // Cleared before the lookup, once the value is saved, so the message loses its tag even when no
  // matching request is found.
  Msg->usTag = SAL_MSG_NO_TAG;
  if (Card == NULL || Iptt >= Card->uiMaxReqNum) return -1;
  VERDO_REQ *Req = Card->apstActiveReq[Iptt];
  // The IPTT may since have gone to another request. Comparing the message pointer keeps a stale
  // tag from detaching someone else's command.
  if (Req == NULL || Req->pstSalMsg != Msg) return -1;
  // The request stays in flight: a late completion releases it quietly,
  // an abort of the device frees it.
  Req->pstSalMsg = NULL;
  VERDO_PRINT(SAS_LEVEL_DETAIL, (DEBUG_WARN, "[%a,%d]Card:%d iptt %d detached from its message\n",
                                 __func__, __LINE__, Card->uiCardId, Iptt));
  return 0;
}
