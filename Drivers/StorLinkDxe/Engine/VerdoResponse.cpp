// The response steps: a completed request's result into its SAL message,
// the message's completion, and the request's release. A request whose
// message was let go after a time-out completes quietly.

#include <Library/BaseMemoryLib.h>

#include "../Sal/SalDump.h"
#include "VerdoCommand.h"
#include "VerdoOperations.h"

// Turns a finished request into the result its SAL message reports. The protocol entries first
// look for a message that has been let go, then for a missing command table, and only then weigh
// the error detail worked out from the completion entry and the table. With no error the response
// area is decoded into stStatus and pfnDone runs; otherwise a failure is recorded or logged, the
// request is dumped and pfnDone is skipped. Release comes last on each path, because the dump and
// the completion still need the request.
#define VERDO_TM_ABORT_TASK_SET 2
#define VERDO_TM_RESPONSE_LENGTH 4

STATIC VOID VerdoRelease(IN VERDO_REQ *Req) { Verdo_ReqStateChg(Req, VERDO_REQ_EVENT_DONE); }

// The frame fields are big-endian and may sit at any byte offset, hence the unaligned read before
// the swap. On a little-endian CPU the bytes 00 00 00 04 load as 0x04000000 and swap to 4.
STATIC UINT32 VerdoBe32(IN CONST UINT8 *Bytes) { return SwapBytes32(ReadUnaligned32((CONST UINT32 *)Bytes)); }

STATIC CONST UINT8 *VerdoResponseArea(IN CONST VERDO_REQ *Req) {
  return Req->pstCmdTable->Bytes + VERDO_CMD_TABLE_RESPONSE;
}

STATIC UINT32 VerdoErrorDetailOf(IN CONST VERDO_REQ *Req) {
  CONST VERDO_CQ_ENTRY *Entry = &Req->stCmplEntry;
  // Dw3 is the high half and Dw2 the low half of one 64-bit value: Dw3 = 1 and Dw2 = 2 give
  // 0x100000002. The table pointer goes in unchecked, so callers rule out a null table first.
  return Verdo_GetErrorDetail(Req->pstCmdTable, Entry->Dw0, LShiftU64(Entry->Dw3, 32) | Entry->Dw2);
}

// The fallback 0 serves the log lines only; there it looks the same as a device whose id is 0.
STATIC UINT32 VerdoDevIdOf(IN CONST VERDO_REQ *Req) {
  return Req->pstDev != NULL ? Req->pstDev->uiDevId : 0;
}

// A request that reached its response without a command table.
STATIC INT32 VerdoNoTable(IN VERDO_REQ *Req, IN CONST CHAR8 *Caller) {
  VERDO_PRINT(SAS_LEVEL_DEFAULT, (DEBUG_ERROR, "[%a,%d]Request[0x%02x] iptt %d cmd table is null\n",
                                  Caller, __LINE__, Req->uiIPTT, Req->uiIPTT));
  // The message's pfnDone is not run on this path; the caller learns of the failure from the -1
  // alone.
  VerdoRelease(Req);
  return -1;
}

// A command the controller reports failed (an error detail other than
// 100): the message fails, the request is dumped.
STATIC VOID VerdoTransportFailed(IN VERDO_REQ *Req, IN SAL_MSG *Msg, IN UINT32 Detail,
                                 IN CONST CHAR8 *Caller) {
  // Records and dumps only. Both callers release the request themselves afterwards and return -1
  // without running pfnDone.
  Msg->stStatus.enDrvResp = SAL_DRV_RESP_FAILED;
  Msg->stStatus.uiIOResp = 2;
  VERDO_PRINT(SAS_LEVEL_DEFAULT, (DEBUG_ERROR, "[%a,%d]req with VerdoReqIPTT %d failed, change to suspect!\n",
                                  Caller, __LINE__, Req->uiIPTT));
  Verdo_DumpReq(Req, Detail);
}

// The message's own completion; 0 when it has none.
STATIC INT32 VerdoCompleteMsg(IN SAL_MSG *Msg) { return Msg->pfnDone != NULL ? Msg->pfnDone(Msg) : 0; }

// A request without its message (let go after a time-out): released.
STATIC INT32 VerdoCompleteDetached(IN VERDO_REQ *Req, IN CONST CHAR8 *Caller) {
  VERDO_PRINT(SAS_LEVEL_DETAIL, (DEBUG_WARN, "[%a,%d]SAL Msg is NULL, DEV[%d]IPTT[%d]\n", Caller,
                                 __LINE__, VerdoDevIdOf(Req), Req->uiIPTT));
  VerdoRelease(Req);
  return 0;
}

//
// SSP and task management
//
VOID EFIAPI Verdo_FillTaskRsp(IN VERDO_REQ *Req, IN SAL_MSG *Msg) {
  CONST UINT8 *Iu = VerdoResponseArea(Req);
  UINT8 DataPres = Iu[VERDO_SSP_RSP_DATA_PRES];
  // A bit test, not a comparison: DataPres 1 and 3 pass, 0 and 2 are turned away before the length
  // is read.
  if ((DataPres & BIT0) == 0) {
    VERDO_PRINT(SAS_LEVEL_DEFAULT, (DEBUG_ERROR, "[%a,%d]The DataPres[0x%x]Not RESPONSE_DATA\n",
                                    __func__, __LINE__, DataPres));
    return;
  }
  UINT32 Length = VerdoBe32(Iu + VERDO_SSP_RSP_RESPONSE_LEN);
  // The response code is taken only from a field of exactly this length; stStatus is written only
  // after both checks have passed.
  if (Length != VERDO_TM_RESPONSE_LENGTH) {
    VERDO_PRINT(SAS_LEVEL_DEFAULT, (DEBUG_ERROR, "[%a,%d]uiResponseLength value was error!\n",
                                    __func__, __LINE__));
    return;
  }
  Msg->stStatus.enDrvResp = SAL_DRV_RESP_OK;
  Msg->stStatus.uiIOResp = Iu[VERDO_TM_RSP_CODE];
  VERDO_PRINT(SAS_LEVEL_TRACE, (DEBUG_INFO, "[%a,%d]enDrvResp %d, uiIOResp %d, uiResponseLength %d\n",
                                __func__, __LINE__, Msg->stStatus.enDrvResp,
                                Msg->stStatus.uiIOResp, Length));
}

// Needs a message and a command table, which Verdo_ProcessSSPRsp has checked before it calls here.
// The return value is -1 for a failed function, otherwise whatever pfnDone gave, or 0 without a
// pfnDone.
INT32 EFIAPI Verdo_TmResponse(IN VERDO_REQ *Req) {
  SAL_MSG *Msg = Req->pstSalMsg;
  VERDO_CARD *Card = Req->pstCard;
  VERDO_PRINT(SAS_LEVEL_DETAIL, (DEBUG_INFO, "[%a,%d]IPTT: %d [0x%x] come back, TM func %d\n",
                                 __func__, __LINE__, Req->uiIPTT, Req->uiIPTT, Req->ucTmFunc));
  UINT32 Detail = VerdoErrorDetailOf(Req);
  Verdo_FillTaskRsp(Req, Msg);
  // Either sign is enough to fail: a non-zero response code from the target, or an error detail
  // from the controller. The other requests are then left as they are and pfnDone is not run.
  if (Msg->stStatus.uiIOResp != 0 || Detail != VERDO_ERROR_DETAIL_NONE) {
    VERDO_PRINT(SAS_LEVEL_DEFAULT, (DEBUG_ERROR, "[%a,%d]IPTT: %d [0x%x] come back, TM func %d, fail!\n",
                                    __func__, __LINE__, Req->uiIPTT, Req->uiIPTT, Req->ucTmFunc));
    Verdo_DumpReq(Req, Detail);
    VerdoRelease(Req);
    return -1;
  }
  // A successful abort of the task set also settles the commands it covered. They are found by the
  // SAS address stored in ulSuspectSasAddr, not by their device pointer.
  if (Req->ucTmFunc == VERDO_TM_ABORT_TASK_SET && Req->pstDev->pstSalDev != NULL) {
    UINT64 Address = Req->pstDev->pstSalDev->ulSasAddr;
    for (UINT32 Iptt = 0; Iptt < VERDO_MAX_REQ_NUM; Iptt++) {
      VERDO_REQ *Other = Card->apstActiveReq[Iptt];
      // Empty slots are passed over, and so is this request itself, which is still in use below
      // and gets its own DONE event at the end.
      if (Other == NULL || Other == Req || Other->ulSuspectSasAddr != Address) continue;
      VERDO_PRINT(SAS_LEVEL_DETAIL, (DEBUG_INFO, "[%a,%d]ABTS cmd with IPTT: %d success, manege iptt %d, event = VERDO_REQ_EVENT_TM_OK\n",
                                     __func__, __LINE__, Req->uiIPTT, Iptt));
      Verdo_ReqStateChg(Other, VERDO_REQ_EVENT_TM_OK);
    }
  }
  INT32 Result = 0;
  if (Msg->pfnDone != NULL) {
    // Runs after the aborted requests have had their TM_OK event, and before the release, so that
    // a non-zero result can still be dumped with the request intact.
    Result = Msg->pfnDone(Msg);
    if (Result != 0) {
      VERDO_PRINT(SAS_LEVEL_DEFAULT, (DEBUG_ERROR, "[%a,%d]ret = %x\n\n", __func__, __LINE__, Result));
      Verdo_DumpReq(Req, Detail);
    }
  } else {
    VERDO_PRINT(SAS_LEVEL_DEFAULT, (DEBUG_ERROR, "[%a,%d]VerdoReqIPTT %d [0x%x]No SAL Msg!\n",
                                    __func__, __LINE__, Req->uiIPTT, Req->uiIPTT));
  }
  VerdoRelease(Req);
  return Result;
}

STATIC BOOLEAN VerdoIsReadOrWrite(IN UINT8 OperationCode) {
  // The mask clears bits 1 and 5, which folds the SCSI reads and writes onto two values: 0x08,
  // 0x0A, 0x28 and 0x2A become 0x08, while 0x88, 0x8A, 0xA8 and 0xAA become 0x88.
  UINT8 Masked = OperationCode & 0xDD;
  return Masked == 0x08 || Masked == 0x88;
}

// Decodes the response IU by its DataPres value. A result of 0 lets Verdo_SspResponse go on to
// pfnDone; -1 makes it release the request without completing the message.
INT32 EFIAPI Verdo_FillResultBySspRspIU(IN VERDO_REQ *Req, IN SAL_MSG *Msg) {
  CONST UINT8 *Iu = VerdoResponseArea(Req);
  UINT8 DataPres = Iu[VERDO_SSP_RSP_DATA_PRES];
  UINT8 Status = Iu[VERDO_SSP_RSP_STATUS];
  UINT8 OperationCode = Msg->unProtocol.stSSP.aucCdb[0];
  Msg->stStatus.enDrvResp = SAL_DRV_RESP_OK;
  // DataPres is compared as a whole here, unlike the bit test of Verdo_FillTaskRsp, so 3 lands in
  // the default case.
  switch (DataPres) {
    case 0:
      Msg->stStatus.uiIOResp = Status;
      return 0;
    case 1:
      // Response data in answer to a read or write fails the message; for other opcodes the status
      // byte is taken as it stands.
      if (VerdoIsReadOrWrite(OperationCode)) {
        VERDO_PRINT(SAS_LEVEL_DEFAULT, (DEBUG_ERROR, "[%a,%d]SSP ucDdb:0x%x should have rsp data.\n",
                                        __func__, __LINE__, OperationCode));
        Msg->stStatus.enDrvResp = SAL_DRV_RESP_FAILED;
        // No error detail exists to hand on: Verdo_SspResponse calls this step only when the
        // detail is VERDO_ERROR_DETAIL_NONE.
        Verdo_DumpReq(Req, VERDO_ERROR_DETAIL_NONE);
        return -1;
      }
      Msg->stStatus.uiIOResp = Status;
      return 0;
    case 2: {
      Msg->stStatus.uiIOResp = Status;
      // Sense data goes with status 2, CHECK CONDITION in SCSI. Another status is only logged; the
      // sense bytes are still copied and the message still completes.
      if (Status != 2) {
        VERDO_PRINT(SAS_LEVEL_DEFAULT, (DEBUG_ERROR, "[%a,%d]sal%d and status %d not match\n",
                                        __func__, __LINE__, DataPres, Status));
      }
      // The length comes from the device, so it is capped before the copy. The capped value is
      // also what uiSenseLen reports, keeping it equal to the number of bytes copied.
      UINT32 SenseLength = MIN(VerdoBe32(Iu + VERDO_SSP_RSP_SENSE_LEN), (UINT32)SAL_SENSE_DATA_SIZE);
      CopyMem(Msg->stStatus.aucSense, Iu + VERDO_SSP_RSP_DATA, SenseLength);
      Msg->stStatus.uiSenseLen = SenseLength;
      VERDO_PRINT(SAS_LEVEL_DETAIL, (DEBUG_INFO, "[%a,%d]StatusQualifier=%x sense len %d ucStatus=%x\n",
                                     __func__, __LINE__,
                                     (UINT32)Iu[VERDO_SSP_RSP_STATUS_QUALIFIER] << 8 |
                                         Iu[VERDO_SSP_RSP_STATUS_QUALIFIER + 1],
                                     SenseLength, Status));
      if (gVerdoGlobal.uiPrintLevel >= SAS_LEVEL_DETAIL) {
        SAL_DumpBuffer("Sense Data:", Msg->stStatus.aucSense, SenseLength, 1);
      }
      return 0;
    }
    default:
      Msg->stStatus.uiIOResp = 2;
      VERDO_PRINT(SAS_LEVEL_DEFAULT, (DEBUG_ERROR, "[%a,%d]sal %d and status %d not match\n",
                                      __func__, __LINE__, DataPres, Status));
      return -1;
  }
}

INT32 EFIAPI Verdo_SspResponse(IN VERDO_REQ *Req) {
  SAL_MSG *Msg = Req->pstSalMsg;
  if (Req->pstCmdTable == NULL) return VerdoNoTable(Req, __func__);
  UINT32 Detail = VerdoErrorDetailOf(Req);
  // With an error detail set, the response area is not decoded at all; the message gets the fixed
  // failure status instead.
  if (Detail != VERDO_ERROR_DETAIL_NONE) {
    VerdoTransportFailed(Req, Msg, Detail, __func__);
    VerdoRelease(Req);
    return -1;
  }
  if (Verdo_FillResultBySspRspIU(Req, Msg) != 0) {
    VerdoRelease(Req);
    return -1;
  }
  INT32 Result = VerdoCompleteMsg(Msg);
  if (Result != 0) {
    VERDO_PRINT(SAS_LEVEL_DEFAULT, (DEBUG_ERROR, "[%a,%d]result = %x\n\n", __func__, __LINE__, Result));
    // A non-zero result here comes from the message's own completion, not from the transfer. The
    // dump must precede the release because it reads the request.
    Verdo_DumpReq(Req, Detail);
  }
  VerdoRelease(Req);
  return Result;
}

INT32 EFIAPI Verdo_ProcessSSPRsp(VERDO_REQ *Req) {
  // Tested before the kind of request, so a task management request whose message was let go also
  // ends quietly with 0.
  if (Req->pstSalMsg == NULL) return VerdoCompleteDetached(Req, __func__);
  if (Req->uiKind == VERDO_REQ_KIND_TM) {
    // Verdo_TmResponse does not test the table itself, while Verdo_SspResponse does, so only this
    // branch needs the check.
    if (Req->pstCmdTable == NULL) return VerdoNoTable(Req, __func__);
    return Verdo_TmResponse(Req);
  }
  return Verdo_SspResponse(Req);
}

//
// STP
//
VOID EFIAPI Verdo_FillResultByStpRspIU(IN VERDO_REQ *Req, IN SAL_MSG *Msg) {
  Msg->stStatus.enDrvResp = SAL_DRV_RESP_OK;
  Msg->stStatus.ucD2HPresent = 1;
  // The destination array sets the length copied. No field of the FIS is examined here, so an ATA
  // error inside it reaches pfnDone together with SAL_DRV_RESP_OK.
  CopyMem(Msg->stStatus.aucD2HFis, VerdoResponseArea(Req), sizeof(Msg->stStatus.aucD2HFis));
  VERDO_PRINT(SAS_LEVEL_TRACE, (DEBUG_INFO, "[%a,%d]copy data to req D2H!\n", __func__, __LINE__));
}

INT32 EFIAPI Verdo_StpResponse(IN VERDO_REQ *Req) {
  SAL_MSG *Msg = Req->pstSalMsg;
  if (Req->pstCmdTable == NULL) return VerdoNoTable(Req, __func__);
  CONST VERDO_CQ_ENTRY *Entry = &Req->stCmplEntry;
  // This status is only logged; the error detail computed below decides whether the message
  // succeeds.
  if ((Entry->Dw0 & VERDO_CQ_DW0_STATUS_MASK) == VERDO_CQ_STATUS_NOT_COMPLETE) {
    VERDO_PRINT(SAS_LEVEL_DEFAULT, (DEBUG_ERROR, "[%a,%d]Request[0x%02x] iptt %d Not Complete\n",
                                    __func__, __LINE__, Req->uiIPTT, Req->uiIPTT));
  }
  VERDO_PRINT(SAS_LEVEL_TRACE, (DEBUG_INFO, "[%a,%d]CQ:DW0:0x%x(CMPL_Status:%d) DW1:0x%x\n", __func__,
                                __LINE__, Entry->Dw0, Entry->Dw0 & VERDO_CQ_DW0_STATUS_MASK,
                                Entry->Iptt));
  UINT32 Detail = VerdoErrorDetailOf(Req);
  INT32 Result;
  if (Detail == VERDO_ERROR_DETAIL_NONE) {
    Verdo_FillResultByStpRspIU(Req, Msg);
    Result = VerdoCompleteMsg(Msg);
  } else {
    VerdoTransportFailed(Req, Msg, Detail, __func__);
    Result = -1;
  }
  // Both outcomes share this release, so neither branch above may release the request itself.
  VerdoRelease(Req);
  return Result;
}

INT32 EFIAPI Verdo_ProcessSTPRsp(VERDO_REQ *Req) {
  // Must come first: Verdo_StpResponse writes through the message pointer without testing it.
  if (Req->pstSalMsg == NULL) return VerdoCompleteDetached(Req, __func__);
  return Verdo_StpResponse(Req);
}

//
// SMP
//
VOID EFIAPI Verdo_FillResultBySmpRspIU(IN VERDO_REQ *Req, IN SAL_MSG *Msg) {
  CONST UINT8 *Frame = VerdoResponseArea(Req);
  // A non-zero function result leaves stStatus as it was. The caller still runs pfnDone, which
  // then sees the status the message held before.
  if (Frame[VERDO_SMP_RSP_RESULT] != 0) {
    VERDO_PRINT(SAS_LEVEL_DEFAULT, (DEBUG_ERROR, "[%a,%d]Smp Func 0x%x ErrorCode %d\n", __func__,
                                    __LINE__, Frame[VERDO_SMP_RSP_FUNCTION],
                                    Frame[VERDO_SMP_RSP_RESULT]));
    return;
  }
  Msg->stStatus.enDrvResp = SAL_DRV_RESP_OK;
  SAL_MSG_SMP *Smp = &Msg->unProtocol.stSMP;
  // A sender that gave no buffer still gets SAL_DRV_RESP_OK, just without the frame.
  if (Smp->pvRsp == NULL) return;
  UINT32 Words = Frame[VERDO_SMP_RSP_LENGTH];
  if (Words == 0) {
    VERDO_PRINT(SAS_LEVEL_DETAIL, (DEBUG_INFO, "[%a,%d]smp frame Resp %d\n", __func__, __LINE__, Words));
    return;
  }
  // The length field counts 4-byte words after the first one, so 1 is added for the header word. A
  // field of 6 means 28 bytes; with uiRspLen 16 only 16 of them are copied.
  UINT32 Count = MIN((Words + 1) * 4, Smp->uiRspLen);
  // Words is at least 1 here, so a count of 0 can only come from a uiRspLen of 0.
  if (Count == 0) {
    VERDO_PRINT(SAS_LEVEL_DEFAULT, (DEBUG_ERROR, "[%a,%d]uiRespLen = 0x%x, pstSalMsg->unProtocol.stSMP.uiRspLen = 0x%x!\n",
                                    __func__, __LINE__, (Words + 1) * 4, Smp->uiRspLen));
    return;
  }
  // The copy starts at the frame's first byte, so the buffer receives the header, with function
  // and result, ahead of the payload.
  CopyMem(Smp->pvRsp, Frame, Count);
}

INT32 EFIAPI Verdo_ProcessSMPRsp(VERDO_REQ *Req) {
  if (Req->pstSalMsg == NULL) {
    VERDO_PRINT(SAS_LEVEL_DETAIL, (DEBUG_WARN, "[%a,%d]Request[0x%02x] iptt %d, no sal msg.\n",
                                   __func__, __LINE__, Req->uiIPTT, Req->uiIPTT));
    VerdoRelease(Req);
    return 0;
  }
  SAL_MSG *Msg = Req->pstSalMsg;
  if (Req->pstCmdTable == NULL) {
    VERDO_PRINT(SAS_LEVEL_DEFAULT, (DEBUG_ERROR, "[%a,%d]Request[0x%02x] iptt %d [0x&uiCmplEntry] cmd table is null.\n",
                                    __func__, __LINE__, Req->uiIPTT, Req->uiIPTT));
    VerdoRelease(Req);
    return -1;
  }
  // Taken only after the table check, since the trace below already reads bytes from the frame.
  CONST UINT8 *Frame = VerdoResponseArea(Req);
  VERDO_PRINT(SAS_LEVEL_TRACE, (DEBUG_INFO, "[%a,%d]iptt %d frame type %d, func %d, smp result %d\n",
                                __func__, __LINE__, Req->uiIPTT, Frame[VERDO_SMP_RSP_FRAME_TYPE],
                                Frame[VERDO_SMP_RSP_FUNCTION], Frame[VERDO_SMP_RSP_RESULT]));
  UINT32 Detail = VerdoErrorDetailOf(Req);
  INT32 Result;
  if (Detail == VERDO_ERROR_DETAIL_NONE) {
    Verdo_FillResultBySmpRspIU(Req, Msg);
    Result = VerdoCompleteMsg(Msg);
  } else {
    VERDO_PRINT(SAS_LEVEL_DEFAULT, (DEBUG_ERROR, "[%a,%d]SMP IO fail: ll devid %d iptt %d eIOErrorType %d\n",
                                    __func__, __LINE__, VerdoDevIdOf(Req), Req->uiIPTT, Detail));
    Msg->stStatus.enDrvResp = SAL_DRV_RESP_FAILED;
    Msg->stStatus.uiIOResp = 2;
    Result = -1;
    VERDO_PRINT(SAS_LEVEL_DEFAULT, (DEBUG_ERROR, "[%a,%d]Verdo_ProcessSMPRsp error=%x\n", __func__,
                                    __LINE__, Result));
  }
  // Reached with a non-zero value either from the error detail branch or from pfnDone, so both
  // kinds of failure get the same dump.
  if (Result != 0) {
    VERDO_PRINT(SAS_LEVEL_DEFAULT, (DEBUG_ERROR, "[%a,%d]ret = %x\n\n", __func__, __LINE__, Result));
    Verdo_DumpReq(Req, Detail);
  }
  VerdoRelease(Req);
  return Result;
}

//
// The dump of a failed request
//
#define VERDO_DUMP_QUIET_RECORD 0x08000000U

STATIC BOOLEAN VerdoQuietFailure(IN CONST VERDO_REQ *Req, IN UINT32 FirstWord) {
  // Both conditions must hold for a short dump. A request without its message has no opcode to
  // compare and is therefore dumped in full.
  if (FirstWord != VERDO_DUMP_QUIET_RECORD || Req->pstSalMsg == NULL) return FALSE;
  UINT8 OperationCode = Req->pstSalMsg->unProtocol.stSSP.aucCdb[0];
  // Among these SCSI opcodes, 0x12 is INQUIRY and 0x1A is MODE SENSE(6).
  return OperationCode == 0xA3 || OperationCode == 0x12 || OperationCode == 0x1A;
}

// Copes with a request that lacks its device, command table or DQ entry by printing zeros or
// passing null. It changes nothing in the request and does not release it, so callers dump first
// and release after.
VOID EFIAPI Verdo_DumpReq(IN VERDO_REQ *Req, IN UINT32 ErrorDetail) {
  VERDO_CARD *Card = Req->pstCard;
  SAL_DEV *Dev = Req->pstDev != NULL ? Req->pstDev->pstSalDev : NULL;
  // The zeros stay when there is no command table. They do not match the quiet record, so such a
  // request always gets the full dump.
  UINT32 Words[4] = {0, 0, 0, 0};
  if (Req->pstCmdTable != NULL) {
    CopyMem(Words, Req->pstCmdTable->Bytes + VERDO_CMD_TABLE_STATUS_BUFFER, sizeof(Words));
  }
  UINT32 Phy = Dev != NULL ? Dev->uiSlotId : 0;
  DEBUG((DEBUG_ERROR, "DumpReq SAS[%x] Phy=%x DT=%x SA=%lx iptt=%d ET=%d, %x,%x,%x,%x\n",
         Card->uiCardId, Phy, Dev != NULL ? Dev->uiDevType : 0, Dev != NULL ? Dev->ulSasAddr : 0,
         Req->uiIPTT, ErrorDetail, Words[0], Words[1], Words[2], Words[3]));
  // The summary line above is printed in either case; a quiet failure only skips the buffers and
  // registers.
  if (VerdoQuietFailure(Req, Words[0])) return;
  SAL_DumpBuffer("DQ: ", Req->pstDQEntry, Req->pstDQEntry != NULL ? sizeof(VERDO_DQ_ENTRY) : 0, 4);
  SAL_DumpBuffer("CQ :", &Req->stCmplEntry, sizeof(Req->stCmplEntry), 4);
  CONST UINT8 *Table = Req->pstCmdTable != NULL ? Req->pstCmdTable->Bytes : NULL;
  SAL_DumpBuffer("ssp cmd table:", Table != NULL ? Table + VERDO_CMD_TABLE_FRAME : NULL, 64, 4);
  SAL_DumpBuffer("StBuff :", Table != NULL ? Table + VERDO_CMD_TABLE_STATUS_BUFFER : NULL, 128, 4);
  DumpGlobalReg(Card);
  // The slot id doubles as the phy index and is bounded before use. Without a SAL device it is 0,
  // so the registers of phy 0 are shown.
  if (Phy < VERDO_MAX_PHY_NUM) DumpPhyReg(Card, Phy);
}
