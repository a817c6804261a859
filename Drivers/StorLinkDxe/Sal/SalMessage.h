// The SAL's messages: every command travels in one, taken from the card's
// message pool. This file lays the record out and builds the pool; taking,
// sending and completing messages come with the message layer.

#pragma once

#include <Uefi.h>

#include "SalCard.h"

struct _SAINI_DEVICE;

#define SAL_MAX_MSG_POOL_NUM 8192
#define SAL_SENSE_DATA_SIZE 96
#define SAL_SMP_REQ_SIZE 48
#define SAL_PROTOCOL_AREA_SIZE 216

// Driver responses (enDrvResp).
#define SAL_DRV_RESP_OK 0x800
#define SAL_DRV_RESP_FAILED 0x803
// The result word of a released message.
#define SAL_MSG_RESULT_RELEASED 0x70000

// Protocols of a message.
#define SAL_MSG_PROTOCOL_SSP 0
#define SAL_MSG_PROTOCOL_STP 1
#define SAL_MSG_PROTOCOL_SMP 2
#define SAL_MSG_PROTOCOL_TM 3
#define SAL_MSG_PROTOCOL_NONE 4

// Data directions, I/O kinds.
#define SAL_DATA_DIR_WRITE 1
#define SAL_DATA_DIR_READ 2
#define SAL_DATA_DIR_NONE 4
#define SAL_IO_TYPE_TAKEN 2  // one data buffer described by the message
#define SAL_IO_TYPE_FREE 3

#define SAL_MSG_NO_TAG 0xFFFF
#define SAL_MSG_NO_TM_FUNC 0xFF

typedef INT32(EFIAPI *SAL_MSG_DONE)(SAL_MSG *Msg);

// The SCSI part, cleared on every release.
typedef struct {
  UINT8 aucCdb[16];
  UINT8 ucDirCode;
  UINT32 uiDataLen;
  UINT64 ulPortId;  // hardware port id
  SAL_MSG_DONE pfnUpperDone;
  UINT32 uiDataDir;  // SAL_DATA_DIR_*
} SAL_MSG_SCSI;

// The SSP command IU and its data buffer.
typedef struct {
  UINT8 aucLun[8];
  UINT8 ucTaskAttr;
  UINT8 ucAddCdbLen;
  UINT8 aucCdb[16];
  VOID *pvBuffer;
  UINT32 uiLength;
  UINT32 uiBufCount;
} SAL_MSG_SSP;

typedef struct {
  UINT8 aucReq[SAL_SMP_REQ_SIZE];
  UINT32 uiReqLen;
  VOID *pvRsp;
  UINT32 uiRspLen;
} SAL_MSG_SMP;

// The protocol part, cleared on every release; the SCSI-to-ATA layer keeps
// its request in the SATA area.
typedef union {
  SAL_MSG_SSP stSSP;
  SAL_MSG_SMP stSMP;
  UINT64 aulSata[SAL_PROTOCOL_AREA_SIZE / sizeof(UINT64)];
} SAL_MSG_PROTOCOL;

// The status part, cleared on every release.
typedef struct {
  UINT32 enDrvResp;  // SAL_DRV_RESP_*
  UINT32 uiIOResp;   // SCSI status or task-management response
  UINT32 uiResult;   // result word
  UINT32 uiSenseLen;
  UINT8 aucSense[SAL_SENSE_DATA_SIZE];
  UINT8 ucD2HPresent;
  UINT8 aucD2HFis[20];
} SAL_MSG_STATUS;

struct _SAL_MSG {
  LIST_ENTRY stListEntry;  // on the card's free or used list
  UINT32 uiIndex;
  UINT32 uiInUse;  // logged as "ST"
  SAL_CARD *pstCard;
  SAL_DEV *pstDev;
  UINT16 usTag;  // SAL_MSG_NO_TAG when none; logged as "Htag"
  SAL_MSG_SCSI stScsi;
  UINT64 ulReserved;
  UINT32 uiTmFunc;  // SAL_MSG_NO_TM_FUNC when none
  SAL_MSG_DONE pfnDone;
  UINT32 uiProtocol;  // SAL_MSG_PROTOCOL_*
  SAL_MSG_PROTOCOL unProtocol;
  SAL_MSG_STATUS stStatus;
  UINT32 uiIOType;  // SAL_IO_TYPE_*
  UINT8 ucSoftReset;  // an ATA software reset command (the engine reads it)
};

// Builds the card's message pool: min (max messages, 8192) messages,
// numbered in pool order, on the free list. 0, or -1.
INT32 EFIAPI SAL_MsgRscInit(IN SAL_CARD *Card);
// Frees the card's message pool (nothing when there is none).
VOID EFIAPI SAL_MsgRscFree(IN SAL_CARD *Card);

// A message as it sits on the free list.
VOID EFIAPI SAL_InitMsgEle(IN SAL_MSG *Msg, IN SAL_CARD *Card);

// Built by the message layer: the card's discovery event function that
// sends an SMP request to a device discovery found.
INT32 EFIAPI SAL_SendDiscSmp(IN struct _SAINI_DEVICE *Entry, IN VOID *Request,
                             IN UINT32 RequestLength, OUT VOID *Response, IN UINT32 ResponseLength);
