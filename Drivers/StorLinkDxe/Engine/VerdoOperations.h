// The engine operations the SAL reaches through a card's function table,
// the protocol operation table's steps and the request state machine.
// Built by the engine's command, completion, phy, port and device layers;
// the probe puts them into the tables.

#pragma once

#include <Uefi.h>

#include "VerdoCard.h"

// The card's function table.
INT32 EFIAPI Verdo_ChipOperation(SAL_CARD *Card, UINT32 Opcode, UINT32 Value);
INT32 EFIAPI Verdo_PhyOperation(SAL_CARD *Card, UINT32 Opcode, VOID *Param);
INT32 EFIAPI Verdo_PortOperation(SAL_CARD *Card, UINT32 Opcode, VOID *Param);
INT32 EFIAPI Verdo_DevOperation(SAL_DEV *Dev, UINT32 Opcode);
INT32 EFIAPI Verdo_EhAbortOperation(UINT32 Option, SAL_DEV *Dev);
INT32 EFIAPI Verdo_SalSendMsg(SAL_MSG *Msg);
INT32 EFIAPI Verdo_DetachMsg(SAL_MSG *Msg);
INT32 EFIAPI Verdo_IntrInquiryOperation(SAL_CARD *Card, UINT32 Kind, UINT32 PhyId);
INT32 EFIAPI Verdo_PhyIntrSer(SAL_CARD *Card, UINT32 Kind, UINT32 PhyId);
INT32 EFIAPI Verdo_CQIntrSer(SAL_CARD *Card);
INT32 EFIAPI Verdo_ChangePrtLevelOperation(VOID *Param);

// The protocol operation table's steps.
INT32 EFIAPI Verdo_PrepareSSP(VERDO_REQ *Req);
INT32 EFIAPI Verdo_PrepareSTP(VERDO_REQ *Req);
INT32 EFIAPI Verdo_PrepareSMP(VERDO_REQ *Req);
INT32 EFIAPI Verdo_PrepareTmMsg(VERDO_REQ *Req);
INT32 EFIAPI Verdo_PrepareAbort(VERDO_REQ *Req);
INT32 EFIAPI Verdo_SendCommandHW(VERDO_CARD *Card, VERDO_REQ *Req);
INT32 EFIAPI Verdo_SendSMP(VERDO_CARD *Card, VERDO_REQ *Req);
INT32 EFIAPI Verdo_ProcessSSPRsp(VERDO_REQ *Req);
INT32 EFIAPI Verdo_ProcessSTPRsp(VERDO_REQ *Req);
INT32 EFIAPI Verdo_ProcessSMPRsp(VERDO_REQ *Req);
INT32 EFIAPI Verdo_ProcessRspAbort(VERDO_REQ *Req);

// One step of a request's state machine.
VOID EFIAPI Verdo_ReqStateChg(VERDO_REQ *Req, UINT32 Event);
