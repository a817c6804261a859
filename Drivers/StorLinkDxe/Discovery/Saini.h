// The discovery layer's records (SAINI): per card, the free lists of
// device entries and expander nodes and 16 discovery port records indexed
// by the hardware port id; the card's copy of the SAL event functions the
// walk calls. This file lays them out and creates and releases them; the
// walk and the device list come with the discovery layer.

#pragma once

#include <Uefi.h>

#include <Library/BaseLib.h>

#include "../Sal/SalCard.h"
#include "../Sal/SalModule.h"

#define SAINI_MAX_CARD_NUM 16
#define SAINI_MAX_PORT_NUM 16
#define SAINI_MAX_DEVICE_NUM 1024
#define SAINI_MAX_EXPANDER_NUM 128
#define SAINI_MAX_EXPANDER_PHY 256

// Device types of an entry.
#define SAINI_DEV_END_DEVICE 1
#define SAINI_DEV_EXPANDER 2
#define SAINI_DEV_VIRTUAL 3

// Registration marks of an entry.
#define SAINI_REG_PENDING 1  // to be registered with the SAL when discovery is done
#define SAINI_REG_FREE 2
#define SAINI_REG_TAKEN 3    // the SAL added the device

// Port discovery states and statuses.
#define SAINI_PORT_IDLE 1
#define SAINI_PORT_DISCOVERING 2
#define SAINI_PORT_WALKING 3
#define SAINI_PORT_STATUS_UNKNOWN 0
#define SAINI_PORT_STATUS_DISABLE 1
#define SAINI_PORT_STATUS_ENABLE 2

// Walk flags of an expander node, and the routing attribute of a cleared phy.
#define SAINI_EXP_TO_WALK 2
#define SAINI_EXP_TAKEN 1
#define SAINI_ROUTE_CLEARED 3

typedef struct _SAINI_CARD SAINI_CARD;
typedef struct _SAINI_PORT SAINI_PORT;
typedef struct _SAINI_EXPANDER SAINI_EXPANDER;

// A device discovery found on a port.
typedef struct _SAINI_DEVICE {
  LIST_ENTRY stListEntry;
  UINT8 ucCardId;
  UINT32 uiPortId;  // hardware port id
  UINT8 ucSlot;
  UINT8 ucPhy;      // the expander phy it hangs on, or the port's lowest phy
  UINT8 ucDevType;  // SAINI_DEV_*
  UINT8 ucRate;     // rate code 8..11
  UINT8 ucIniProtocol;
  UINT8 ucTgtProtocol;  // bit 0 SATA, 1 SMP, 2 STP, 3 SSP
  SAINI_EXPANDER *pstExpander;
  UINT64 ulSasAddr;
  UINT64 ulFatherSasAddr;
  UINT8 ucRegMark;  // SAINI_REG_*
} SAINI_DEVICE;

// An expander being walked.
struct _SAINI_EXPANDER {
  LIST_ENTRY stListEntry;
  SAINI_DEVICE *pstDevice;
  SAINI_CARD *pstCard;
  SAINI_PORT *pstPort;
  UINT32 uiLongResp;
  UINT32 uiPhyNum;
  UINT8 aucRouteAttr[SAINI_MAX_EXPANDER_PHY];
  UINT32 uiConfiguring;
  UINT64 ulSasAddr;
  UINT32 uiWalkFlag;  // SAINI_EXP_TO_WALK, SAINI_EXP_TAKEN
  UINT32 uiRetryCount;
  UINT32 uiCurPhy;
  UINT8 aucChangeCount[SAINI_MAX_EXPANDER_PHY];
  UINT64 aulAttachedSasAddr[SAINI_MAX_EXPANDER_PHY];
  UINT32 uiDiscMark;  // cleared at each discovery start and walk
};

struct _SAINI_PORT {
  LIST_ENTRY stDevList;  // SAINI_DEVICE entries found behind the port
  LIST_ENTRY stExpList;  // SAINI_EXPANDER nodes walked
  UINT32 uiIndex;
  UINT32 uiState;   // SAINI_PORT_IDLE, _DISCOVERING, _WALKING
  UINT32 uiStatus;  // SAINI_PORT_STATUS_*
  SAINI_CARD *pstCard;
  UINT32 uiRate;  // rate code 8..11
  UINT64 ulSasAddr;
  UINT8 aucIdentify[SAL_IDENTIFY_FRAME_SIZE];
  UINT32 uiDiscType;  // 0 step, 1 full
};

struct _SAINI_CARD {
  BOOLEAN Inited;
  UINT32 uiCardId;
  LIST_ENTRY stFreeDevList;
  LIST_ENTRY stFreeExpList;
  SAINI_DEVICE *pstDevArea;
  SAINI_EXPANDER *pstExpArea;
  // Phy ranges of the topology checks; nothing sets them, so they are 0.
  UINT32 uiPriPhy0;
  UINT32 uiPriPhy1;
  UINT32 uiExpPhy0;
  UINT32 uiExpPhy1;
  SAINI_PORT astPort[SAINI_MAX_PORT_NUM];
  SAL_EVENT_FUNC stEventFunc;
  BOOLEAN EventFuncRegistered;
};

typedef struct {
  SAINI_CARD astCard[SAINI_MAX_CARD_NUM];
} SAINI_GLOBAL;

extern SAINI_GLOBAL gSainiGlobal;

// Creates the discovery resources of a card, once per card: the device
// and expander areas cut into free entries, the port records, the card's
// copy of the SAL event functions. 0, or -1 (nothing left allocated).
INT32 EFIAPI SAINI_InitDiscRsc(IN UINT32 CardId);

// Copies the three SAL event functions into the card's record. 0, or -1
// when one is missing (nothing registered).
INT32 EFIAPI SAINI_RegEventFunc(IN UINT32 CardId, IN CONST SAL_EVENT_FUNC *Functions);

// Releases what SAINI_InitDiscRsc created.
VOID EFIAPI SAINI_ReleaseDiscRsc(IN UINT32 CardId);
