// The engine's command path: requests and their pool, the delivery queue
// and the command tables, the frames each protocol builds, the completion
// queue walk and the response steps, the error detail of a completion, and
// the request state machine with the controller's internal abort.
//
// The members of the card's function table and of the protocol operation
// table are declared in VerdoOperations.h; these are the routines behind
// them.

#pragma once

#include <Uefi.h>

#include "VerdoCard.h"
#include "../Sal/SalDevice.h"
#include "../Sal/SalMessage.h"

//
// Delivery queue entry fields (Verdo_PrepareXxx and the send step)
//
#define VERDO_DQ_DW0_PORT_SHIFT 18  // bits 18-21: chip port id of the device's port
#define VERDO_DQ_DW0_PORT_MASK 0xFU
#define VERDO_DQ_DW1_DEV_ID_SHIFT 16  // bits 16-31: device id (ITCT index)
#define VERDO_DQ_DW1_DIR_SHIFT 5      // bits 5-6: 0 none, 1 from the device, 2 to the device
#define VERDO_DQ_DW1_SGE_BIT BIT8
#define VERDO_DQ_DW2_FRAME_LEN_MASK 0x1FFU  // bits 0-8: command frame length in dwords
#define VERDO_DQ_DW2_SGE_MODE_SHIFT 24      // bits 24-25
#define VERDO_DQ_DW2_SGE_MODE_MASK (3U << VERDO_DQ_DW2_SGE_MODE_SHIFT)
#define VERDO_DQ_SGE_MODE_PRD 2  // the scatter-gather list in PRD form
#define VERDO_DQ_DW6_SGE_COUNT_SHIFT 16

// The kinds' fixed bits (dword 0 shown with the port field 0).
#define VERDO_DQ_DW0_SSP 0x300001A0U
#define VERDO_DQ_DW0_TM 0x380001A0U
#define VERDO_DQ_DW0_SMP 0x58000120U
#define VERDO_DQ_DW0_STP_TYPE_SHIFT 29
#define VERDO_DQ_DW0_ABORT (BIT27 | BIT28 | BIT29 | BIT31)
#define VERDO_DQ_DW0_ABORT_NOT_SSP BIT2  // the engine device is not of kind 1
#define VERDO_DQ_FRAME_LEN_SSP 13
#define VERDO_DQ_FRAME_LEN_STP 12
#define VERDO_STP_CMD_TYPE_EXPANDER 3
#define VERDO_STP_CMD_TYPE_DIRECT 4
#define VERDO_STP_CMD_TYPE_INVALID 6

// The command tables' areas are in VerdoCard.h; the SSP IUs at
// VERDO_CMD_TABLE_COMMAND_IU and the SAS standard's layout of them:
#define VERDO_SSP_IU_SIZE 28
#define VERDO_SSP_IU_LUN 0
#define VERDO_SSP_IU_TASK_ATTR 9
#define VERDO_SSP_IU_ADD_CDB_LEN 11
#define VERDO_SSP_IU_CDB 12
#define VERDO_TASK_IU_FUNCTION 10
#define VERDO_TASK_IU_TAG 12  // big-endian
#define VERDO_STP_FRAME_CLEAR 48
#define VERDO_SMP_FRAME_SIZE 120

// The SSP response IU in the response area (big-endian fields).
#define VERDO_SSP_RSP_STATUS_QUALIFIER 8
#define VERDO_SSP_RSP_DATA_PRES 10  // 0 none, 1 response data, 2 sense data
#define VERDO_SSP_RSP_STATUS 11
#define VERDO_SSP_RSP_SENSE_LEN 16
#define VERDO_SSP_RSP_RESPONSE_LEN 20
#define VERDO_SSP_RSP_DATA 24
#define VERDO_TM_RSP_CODE 27  // the task-management response code

// The SMP response frame in the response area.
#define VERDO_SMP_RSP_FRAME_TYPE 0
#define VERDO_SMP_RSP_FUNCTION 1
#define VERDO_SMP_RSP_RESULT 2
#define VERDO_SMP_RSP_LENGTH 3  // in dwords, after the 4-byte header

//
// Completion queue entry fields
//
#define VERDO_CQ_DW0_STATUS_MASK 3U
#define VERDO_CQ_STATUS_ERROR 2
#define VERDO_CQ_STATUS_NOT_COMPLETE 3
#define VERDO_CQ_DW0_ERROR_RECORD BIT12
#define VERDO_CQ_DW0_ABORT_STATUS_SHIFT 13  // bits 13-15
#define VERDO_CQ_DW3_TRANSFER_ERROR BIT17
#define VERDO_ABORT_STATUS_ABORTED 2
#define VERDO_ABORT_STATUS_NONE_OUTSTANDING 3

// Error details (Verdo_GetErrorDetail).
#define VERDO_ERROR_DETAIL_NONE 100
#define VERDO_ERROR_DETAIL_UNKNOWN 5000

// Interrupt inquiry kinds and their results.
#define VERDO_INQUIRY_PHY 0
#define VERDO_INQUIRY_COMPLETION 1
#define VERDO_INQUIRY_SAS_OR_DOWN 0
#define VERDO_INQUIRY_SATA_DIRECT 1
#define VERDO_INQUIRY_EXPANDER 2
#define VERDO_INQUIRY_COMPLETION_PENDING 3
#define VERDO_INQUIRY_NOTHING 4

// Options of the card's abort operation.
#define VERDO_EH_ABORT_DEVICE 1

//
// Requests, the command tables and the delivery queue
//
// A request of Kind from the card's pool, active at its IPTT, or NULL.
VERDO_REQ *EFIAPI Verdo_GetVerdoReq(IN VERDO_CARD *Card, IN UINT32 Kind);
// A request of Kind with its command table: 0, 1 when the pool is empty,
// 2 when the IPTT has no table (the request went back); both logged.
INT32 EFIAPI Verdo_GetReqWithTable(IN VERDO_CARD *Card, IN UINT32 Kind, OUT VERDO_REQ **Request);
// Returns a request to the tail of the pool (the release of the state machine).
VOID EFIAPI Verdo_FreeReq(IN VERDO_REQ *Req);
// The IPTT's command table with its first 1104 bytes zeroed, and its bus
// address; NULL for an IPTT without one.
VERDO_CMD_TABLE *EFIAPI Verdo_GetCommandTable(IN VERDO_CARD *Card, IN UINT32 Iptt,
                                              OUT UINT64 *BusAddr);
// The zeroed slot at the queue's software write pointer, or NULL when the
// queue is full or has no slots.
VERDO_DQ_ENTRY *EFIAPI Verdo_GetDQInfo(IN VERDO_CARD *Card, IN UINT32 Queue);
// The protocol's prepare step, then its send step; a failure of either
// releases the request. 0, or the failing step's result.
INT32 EFIAPI Verdo_DispatchVerdoReq(IN VERDO_CARD *Card, IN VERDO_REQ *Req);
// The DQ direction of a message: 2 for a write, 1 for a read, else 0.
UINT32 EFIAPI Verdo_GetDataDirection(IN CONST SAL_MSG *Msg);

//
// Frames
//
INT32 EFIAPI Verdo_PrepareBaseSTP(IN VERDO_REQ *Req);
// The data buffer of the message as the request's one SGE: 0, or -1.
INT32 EFIAPI Verdo_PreparePrdSge(IN VERDO_CARD *Card, IN SAL_MSG *Msg, IN VERDO_REQ *Req,
                                 IN VERDO_DQ_ENTRY *Entry);
// The ATA protocol of a FIS command byte.
UINT32 EFIAPI Verdo_GetAtaProtocol(IN UINT8 Command, IN BOOLEAN WithData);

//
// Completions
//
INT32 EFIAPI Verdo_CQCoreInt(IN VERDO_CARD *Card, IN UINT32 Queue);
INT32 EFIAPI Verdo_OQIntProcess(IN VERDO_CARD *Card, IN UINT32 Queue);
// The completion of a request in flight: copies the entry and runs the
// protocol's response step.
INT32 EFIAPI Verdo_ReqCallBack(IN VERDO_REQ *Req, IN VERDO_CQ_ENTRY *Entry);
INT32 EFIAPI Verdo_TmResponse(IN VERDO_REQ *Req);
VOID EFIAPI Verdo_FillTaskRsp(IN VERDO_REQ *Req, IN SAL_MSG *Msg);
INT32 EFIAPI Verdo_SspResponse(IN VERDO_REQ *Req);
INT32 EFIAPI Verdo_FillResultBySspRspIU(IN VERDO_REQ *Req, IN SAL_MSG *Msg);
INT32 EFIAPI Verdo_StpResponse(IN VERDO_REQ *Req);
VOID EFIAPI Verdo_FillResultByStpRspIU(IN VERDO_REQ *Req, IN SAL_MSG *Msg);
VOID EFIAPI Verdo_FillResultBySmpRspIU(IN VERDO_REQ *Req, IN SAL_MSG *Msg);
// A failed request in the log: its record, queue entries, frames and the
// controller's registers.
VOID EFIAPI Verdo_DumpReq(IN VERDO_REQ *Req, IN UINT32 ErrorDetail);
// 100 no error, 5000 an error without a code, else the code of the first
// error bit of the record (words 3, 2, 1, 0 in turn).
UINT32 EFIAPI Verdo_GetErrorDetail(IN CONST VERDO_CMD_TABLE *Table, IN UINT32 CqDw0,
                                   IN UINT64 CqDw2And3);

//
// The request state machine and the internal abort
//
// The events of a suspect request.
VOID EFIAPI Verdo_ReqSuspectProc(IN VERDO_REQ *Req, IN UINT32 Event);
// Marks the device's requests suspect and posts one abort of all its I/O:
// 0, 3 without an engine device, 1 without a free request, else the
// failing step's result.
INT32 EFIAPI Verdo_InternalAbort(IN VERDO_CARD *Card, IN SAL_DEV *Dev);
VOID EFIAPI Verdo_AbortDevReqChg(IN VERDO_CARD *Card, IN VERDO_DEV *Dev);
VOID EFIAPI Verdo_AbortDevNotFound(IN VERDO_CARD *Card, IN VERDO_DEV *Dev);

//
// Dumps of the controller's registers
//
VOID EFIAPI DumpGlobalReg(IN VERDO_CARD *Card);
VOID EFIAPI DumpPhyReg(IN VERDO_CARD *Card, IN UINT32 PhyId);
