// The engine's records: the engine card of a controller (the tail of the
// SAL card's block), its delivery and completion queues, DMA structures,
// request and device pools, phy and port records; the layouts the
// controller reads and writes by DMA; the driver-wide engine record.
//
// Only what the controller sees is laid out byte for byte (static_assert
// below); the pool records are the driver's own.

#pragma once

#include <Uefi.h>

#include <Library/BaseLib.h>

#include "VerdoConfig.h"
#include "../Sal/SalCard.h"
#include "../Sal/SasLog.h"

#define VERDO_MAX_DQ_NUM 16
#define VERDO_MAX_CQ_NUM 16
#define VERDO_MAX_PHY_NUM 8
#define VERDO_MAX_PORT_NUM 8
#define VERDO_MAX_DEV_NUM 2047
#define VERDO_MAX_REQ_NUM 4096

// Sizes of the DMA structures' elements.
#define VERDO_DQ_ENTRY_SIZE 64
#define VERDO_CQ_ENTRY_SIZE 16
#define VERDO_IOST_ENTRY_SIZE 32
#define VERDO_ITCT_ENTRY_SIZE 128
#define VERDO_BREAKPOINT_ENTRY_SIZE 128
#define VERDO_STP_BREAKPOINT_ENTRY_SIZE 4096
#define VERDO_SATA_INIT_FIS_SIZE 384
#define VERDO_CMD_TABLE_SIZE 2176
#define VERDO_SGE_PAGE_SIZE 3072

// A delivery queue entry: 16 little-endian dwords.
typedef struct {
  UINT32 Dw[16];
} VERDO_DQ_ENTRY;
static_assert(sizeof(VERDO_DQ_ENTRY) == VERDO_DQ_ENTRY_SIZE, "a DQ entry is 64 bytes");

// A completion queue entry: dword 0, the IPTT, dwords 2 and 3.
typedef struct {
  UINT32 Dw0;
  UINT16 Iptt;
  UINT16 Reserved;
  UINT32 Dw2;
  UINT32 Dw3;
} VERDO_CQ_ENTRY;
static_assert(sizeof(VERDO_CQ_ENTRY) == VERDO_CQ_ENTRY_SIZE, "a CQ entry is 16 bytes");

// The command table of one IPTT, by its areas' offsets.
#define VERDO_CMD_TABLE_STATUS_BUFFER 32    // the controller's four error words
#define VERDO_CMD_TABLE_RESPONSE 48         // response IU, D2H FIS or SMP response
#define VERDO_CMD_TABLE_FRAME 1104          // frame header area; SMP request and H2D FIS
#define VERDO_CMD_TABLE_COMMAND_IU 1128     // SSP command or task IU
typedef struct {
  UINT8 Bytes[VERDO_CMD_TABLE_SIZE];
} VERDO_CMD_TABLE;

// A scatter-gather entry (the first of a request's SGE page).
typedef struct {
  UINT32 AddrLow;
  UINT32 AddrHigh;
  UINT32 Reserved0;
  UINT32 Reserved1;
  UINT32 Length;
  UINT32 Reserved2;
} VERDO_SGE;
static_assert(sizeof(VERDO_SGE) == 24, "an SGE is 24 bytes");

// A device table (ITCT) entry: 128 bytes.
typedef struct {
  UINT32 Dw0;
  UINT32 Dw1;
  UINT64 SasAddr;
  UINT8 Rest[112];
} VERDO_ITCT_ENTRY;
static_assert(sizeof(VERDO_ITCT_ENTRY) == VERDO_ITCT_ENTRY_SIZE, "an ITCT entry is 128 bytes");

typedef struct _VERDO_CARD VERDO_CARD;
typedef struct _VERDO_REQ VERDO_REQ;
typedef struct _VERDO_DEV VERDO_DEV;

// One row of the protocol operation table.
typedef struct {
  INT32(EFIAPI *pfnPrepare)(VERDO_REQ *Req);
  INT32(EFIAPI *pfnSend)(VERDO_CARD *Card, VERDO_REQ *Req);
  INT32(EFIAPI *pfnResponse)(VERDO_REQ *Req);
} VERDO_PROTOCOL_OPS;
#define VERDO_PROTOCOL_SSP 0
#define VERDO_PROTOCOL_STP 1
#define VERDO_PROTOCOL_SMP 2
#define VERDO_PROTOCOL_TM 3
#define VERDO_PROTOCOL_ABORT 4
#define VERDO_PROTOCOL_NUM 5

// Request states and events.
#define VERDO_REQ_ST_FREE 0
#define VERDO_REQ_ST_ACTIVE 1
#define VERDO_REQ_ST_SUSPECT 2
#define VERDO_REQ_EVENT_GET 0
#define VERDO_REQ_EVENT_DONE 1
#define VERDO_REQ_EVENT_RECYCLE 2
#define VERDO_REQ_EVENT_SUSPECT 4
#define VERDO_REQ_EVENT_TM_OK 5
#define VERDO_REQ_EVENT_ABORTCHIP_OK 6

// Request kinds.
#define VERDO_REQ_KIND_NORMAL 0
#define VERDO_REQ_KIND_ABORT 1
#define VERDO_REQ_KIND_TM 2

#define VERDO_NO_IPTT 0xFFFF

struct _VERDO_REQ {
  LIST_ENTRY stListEntry;  // on the free list
  INT32(EFIAPI *pfnCompletion)(VERDO_REQ *Req, VERDO_CQ_ENTRY *Entry);
  UINT32 uiIPTT;  // the index in the pool and in the active-request table
  VERDO_CQ_ENTRY stCmplEntry;
  SAL_MSG *pstSalMsg;
  CONST VERDO_PROTOCOL_OPS *pstProtocolOps;
  VERDO_DEV *pstDev;
  VERDO_CARD *pstCard;
  UINT32 uiQueueId;
  VERDO_DQ_ENTRY *pstDQEntry;
  UINT32 uiState;  // VERDO_REQ_ST_*
  UINT64 ulCmdTableBus;
  VERDO_CMD_TABLE *pstCmdTable;
  UINT32 uiKind;  // VERDO_REQ_KIND_*
  UINT32 uiAbortFlag;  // 0 one request, 1 the whole device
  UINT16 usManagedIPTT;
  UINT16 usAbortDevId;
  UINT8 ucTmFunc;
  UINT64 ulSuspectSasAddr;
};

// Engine device kinds.
#define VERDO_DEV_KIND_SATA_EXPANDER 0
#define VERDO_DEV_KIND_SAS 1
#define VERDO_DEV_KIND_SATA_DIRECT 2
#define VERDO_DEV_KIND_INVALID 0xFF

struct _VERDO_DEV {
  LIST_ENTRY stListEntry;  // on the free list
  SAL_DEV *pstSalDev;
  UINT32 uiKind;   // VERDO_DEV_KIND_*
  UINT32 uiDevId;  // the record's index: its ITCT entry
  UINT32 uiInUse;
};

typedef struct {
  VOID *pvAddr;
  UINT64 ulBusAddr;
  UINT32 uiDQDepth;
  UINT32 uiWptr;  // software write pointer
} VERDO_DQ;

typedef struct {
  VOID *pvAddr;
  UINT64 ulBusAddr;
  UINT32 uiCQDepth;
  UINT32 uiCqRptr;  // software read pointer
} VERDO_CQ;

// Pages from the DMA allocator.
typedef struct {
  VOID *pvAddr;
  UINT32 uiPages;
} VERDO_DMA_PAGES;

// A DMA structure: its pages and its size in bytes.
typedef struct {
  VOID *pvAddr;
  UINT32 uiPages;
  UINT32 uiSize;
} VERDO_DMA_AREA;

typedef struct {
  SAL_PHY *pstSalPhy;
  UINT8 ucStartCleared;  // cleared when the phy starts
  UINT32 uiPhyId;
} VERDO_PHY;

// Engine port states.
#define VERDO_PORT_FREE 0
#define VERDO_PORT_IN_USE 1
#define VERDO_PORT_RELEASED 2
#define VERDO_PORT_TAKEN 3
#define VERDO_NO_CHIP_PORT 0xFF

typedef struct {
  UINT32 uiIndex;
  UINT32 uiState;  // VERDO_PORT_*
  UINT32 uiChipPortId;
  UINT32 uiLastPhy;
  UINT32 uiPhyMask;
  SAL_PORT *pstSalPort;
} VERDO_PORT;

// The card configuration items' values, in item order.
typedef union {
  UINT32 Values[SAS_CARD_CFG_ITEM_NUM];
  struct {
    UINT32 work_mode;
    UINT32 numinboundqueues;
    UINT32 numoutboundqueues;
    UINT32 ibqueue_num_elements;
    UINT32 obqueue_num_elements;
    UINT32 max_targets;
    UINT32 max_active_io;
    UINT32 phy_max_rate[VERDO_MAX_PHY_NUM];
    UINT32 phy_addr_high[VERDO_MAX_PHY_NUM];
    UINT32 phy_addr_low[VERDO_MAX_PHY_NUM];
    UINT32 port_bit_map[VERDO_MAX_PORT_NUM];
  } Item;
} VERDO_CARD_CFG;
static_assert(sizeof(VERDO_CARD_CFG) == SAS_CARD_CFG_ITEM_NUM * sizeof(UINT32),
              "one value per configuration item");

struct _VERDO_CARD {
  UINT32 uiCardId;
  UINT64 ulRegBase;
  UINT64 ulResetBase;
  SAL_CARD *pstSalCard;
  VERDO_CARD_CFG stCfg;
  UINT32 uiVerdoCanDQ;  // DQ count
  UINT32 uiVerdoCanCQ;  // CQ count
  UINT32 uiMaxDevNum;   // device limit
  UINT32 uiMaxReqNum;   // request limit (IPTTs)
  VERDO_DQ astDQ[VERDO_MAX_DQ_NUM];
  VERDO_CQ astCQ[VERDO_MAX_CQ_NUM];
  VERDO_DMA_PAGES stDQBlock;
  VERDO_DMA_PAGES stCQBlock;
  VERDO_DMA_AREA stItct;
  VERDO_DMA_AREA stIost;
  VERDO_DMA_AREA stBreakPoint;
  VERDO_DMA_AREA stStpBreakPoint;
  VERDO_DMA_AREA stSataInitFis;
  VERDO_DMA_PAGES astCmdTbl[VERDO_MAX_REQ_NUM];
  UINT32 uiSizePerCmdTbl;
  VERDO_DMA_PAGES astSge[VERDO_MAX_REQ_NUM];
  UINT32 uiSizePerSge;
  LIST_ENTRY stFreeDevList;
  VERDO_DEV *pstDevPool;
  LIST_ENTRY stFreeReqList;
  UINT32 uiFreeReqNum;
  VERDO_REQ *pstReqPool;
  VERDO_PHY astPhy[VERDO_MAX_PHY_NUM];
  VERDO_PORT astPort[VERDO_MAX_PORT_NUM];
  VERDO_REQ *apstActiveReq[VERDO_MAX_REQ_NUM];  // IPTT -> request
  UINT32 uiPoolMemSize;  // bytes of pool
  UINT32 DmaMemSize;     // bytes of DMA structures
};

// The engine card behind a SAL card.
#define VERDO_CARD_OF(SalCard) ((VERDO_CARD *)(SalCard)->pvDrvData)

// The engine's driver-wide record.
typedef struct {
  UINT32 uiPrintLevel;
  UINT32 uiQueueId;  // the queue every request uses (sas_init)
  VERDO_PROTOCOL_OPS astProtocolOps[VERDO_PROTOCOL_NUM];
  BOOLEAN ProtocolOpsFilled;  // at the first successful probe
} VERDO_GLOBAL;

extern VERDO_GLOBAL gVerdoGlobal;

#define VERDO_PRINT(Level, Expression) SAS_PRINT(gVerdoGlobal.uiPrintLevel, Level, Expression)
