// The SAL's device records: one per end device, expander or virtual device
// that discovery reports on a port, from the card's device pool, on its
// free or used list. This file lays the record out and builds the pool;
// the device state machine, disk add and delete come with the device layer.

#pragma once

#include <Uefi.h>

#include "SalCard.h"

struct _SAINI_DEVICE;

#define SAL_MAX_DEV_POOL_NUM 4096
#define SAL_ATA_IDENTIFY_SIZE 510

// Device states (SAL_DevStateChg).
#define SAL_DEV_ST_FREE 0
#define SAL_DEV_ST_INIT 1
#define SAL_DEV_ST_IN_REG 2
#define SAL_DEV_ST_REG_OK 3
#define SAL_DEV_ST_ACTIVE 4
#define SAL_DEV_ST_REMOVE 5
#define SAL_DEV_ST_IN_DEREG 6
#define SAL_DEV_ST_FLASH 7
#define SAL_DEV_ST_INVALID 8

// Device types.
#define SAL_DEV_TYPE_SAS 1
#define SAL_DEV_TYPE_SATA 2
#define SAL_DEV_TYPE_EXPANDER 3
#define SAL_DEV_TYPE_UNKNOWN 4

// What a SATA disk keeps: its IDENTIFY data and what follows from it.
typedef struct {
  UINT32 uiCapability;     // bit 0 NCQ, bit 1 48-bit addressing, bit 2 DMA mode active, ...
  UINT32 uiTransferMode;   // 1 PIO 28-bit, 2 DMA 28-bit, 3 PIO 48-bit, 4 DMA 48-bit
  UINT32 uiCmdRunning;     // 1 while a reset or IDENTIFY runs, 2 otherwise
  UINT32 uiQueueDepth;
  UINT32 uiSataState;      // 1: usable
  UINT32 uiIdentifyValid;  // 1 once IDENTIFY data arrived
  UINT8 aucIdentify[SAL_ATA_IDENTIFY_SIZE];
  SAL_DEV *pstSalDev;  // back to the record
  UINT64 ulSasAddr;
  UINT64 ulLastLba;
} SAL_SATA_DEV;

struct _SAL_DEV {
  LIST_ENTRY stListEntry;  // on the card's free or used list
  UINT32 uiState;          // SAL_DEV_ST_*
  SAL_SATA_DEV stSataDev;
  SAL_CARD *pstCard;
  SAL_PORT *pstPort;
  UINT64 ulSasAddr;
  UINT64 ulFatherSasAddr;  // the expander the device hangs on
  UINT64 ulVirFatherSasAddr;
  UINT64 ulVirGrandFatherSasAddr;
  UINT32 uiLogicPortId;
  UINT32 uiOptStatus;  // set by the engine: 0 done, 1 failed, 2 retry
  UINT32 uiSlotId;     // the parent's phy the device is attached to
  UINT32 uiLinkRate;
  UINT32 uiVirtualFlag;
  UINT8 ucDirectFlag;   // attached directly to the controller
  UINT8 ucIniProtocol;  // kept only when the SSP initiator bit is set
  UINT8 ucBusy;         // a block I/O is running
  UINT32 uiDevType;     // SAL_DEV_TYPE_*
  UINT32 uiReady;       // capacity known
  UINT32 uiAbortPending;
  VOID *pvDrvData;  // the engine's record of the device
};

// Builds the card's device pool: min (max devices, 4096) records on the
// free list. 0, or -1 when the pool cannot be allocated.
INT32 EFIAPI SAL_DevInit(IN SAL_CARD *Card);
// Frees the card's device pool (nothing when there is none).
VOID EFIAPI SAL_DevFree(IN SAL_CARD *Card);

// Clears a record, links it to itself, state Free, and sets up its SATA
// part.
VOID EFIAPI SAL_InitDevEle(IN SAL_DEV *Dev);
// The SATA part: state 0, back pointer to the record.
VOID EFIAPI SAL_SataDevInit(IN SAL_DEV *Dev);

// Built by the device layer: the state machine's transition table, and
// the card's discovery event functions for devices added and removed.
VOID EFIAPI SAL_DevFSMInit(VOID);
INT32 EFIAPI SAL_DiscAddDisk(IN struct _SAINI_DEVICE *Entry);
VOID EFIAPI SAL_DiscDelDisk(IN struct _SAINI_DEVICE *Entry);
