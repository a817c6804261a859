// The SAS abstraction layer's cards: one per controller, with its phys, its
// ports, its device and message pools and the engine functions through
// which the SAL drives the controller. The card table and lookup, card
// creation and release.
//
// A card is one zero-filled pool block: the SAL_CARD record, followed by the
// engine's own record of the controller (pvDrvData points there), so that
// releasing the card releases both.

#pragma once

#include <Uefi.h>

#include <Library/BaseLib.h>

#define SAL_MAX_CARD_NUM 6
#define SAL_MAX_PHY_NUM 8
#define SAL_MAX_PORT_NUM 8
#define SAL_INVALID_PORT_ID 0xFF
#define SAL_INVALID_LOGIC_PORT_ID 0xFFFFFFFFU

// A card table slot while the card is being allocated.
#define SAL_CARD_SLOT_ALLOCATING ((SAL_CARD *)(UINTN)0xDEADDEADU)

#define SAL_CARD_SIGNATURE SIGNATURE_32('S', 'A', 'L', 'C')

// Card state flags. A card is active with READY set and none of REMOVED,
// RESETTING, REMOVING and HALTED.
#define SAL_CARD_FLAG_ALLOCATING BIT0  // set at allocation, cleared when a probe fails
#define SAL_CARD_FLAG_READY BIT1       // the probe completed
#define SAL_CARD_FLAG_REMOVED BIT2     // a failed probe gave it up
#define SAL_CARD_FLAG_RESETTING BIT3
#define SAL_CARD_FLAG_REMOVING BIT4
#define SAL_CARD_FLAG_HALTED BIT8

// Link states of a phy, and its cable type.
#define SAL_PHY_LINK_DOWN 0
#define SAL_PHY_LINK_UP 1
#define SAL_PHY_LINK_STOPPED 2
#define SAL_CABLE_OPTICAL 0
#define SAL_CABLE_ELECTRIC 1
#define SAL_CABLE_NONE 2  // no cable reported: taken as electric

// Port states and attached types.
#define SAL_PORT_FREE 0
#define SAL_PORT_UP 1
#define SAL_PORT_DOWN 2
#define SAL_PORT_ATTACHED_END_DEVICE 1
#define SAL_PORT_ATTACHED_OTHER 2

// Work modes of a card.
#define SAL_WORK_MODE_TARGET 1
#define SAL_WORK_MODE_INITIATOR 2

#define SAL_IDENTIFY_FRAME_SIZE 28

typedef struct _SAL_CARD SAL_CARD;
typedef struct _SAL_DEV SAL_DEV;
typedef struct _SAL_MSG SAL_MSG;

typedef struct {
  UINT8 ucPhyId;
  UINT8 ucPortId;     // hardware port id, SAL_INVALID_PORT_ID when none
  UINT8 ucLinkState;  // SAL_PHY_LINK_*
  UINT8 ucLinkRate;   // 0 none, 1 1.5G, 2 3.0G, 3 6.0G, 4 12.0G
  UINT64 ulSasAddr;   // the phy's own address
  // The attached device's IDENTIFY frame; byte 0 bits 4..6 = its type.
  UINT8 aucIdentify[SAL_IDENTIFY_FRAME_SIZE];
  UINT32 uiResetPending;
  UINT32 uiCableType;  // SAL_CABLE_*, SAL_CABLE_NONE at allocation
  UINT32 uiOpenCleared;  // cleared when the phy is opened
} SAL_PHY;

typedef struct {
  SAL_CARD *pstCard;
  UINT32 uiState;         // SAL_PORT_FREE, _UP, _DOWN
  UINT32 uiAttachedType;  // SAL_PORT_ATTACHED_*
  UINT64 ulSasAddr;       // the own address of the phy that came up last
  UINT32 uiIndex;         // 0..7
  UINT32 uiPortId;        // hardware port id, SAL_INVALID_PORT_ID when none
  UINT32 uiLogicPortId;   // SAL_INVALID_LOGIC_PORT_ID when none
  UINT32 uiRemainDevNum;  // kept by the engine: 2 per registered device
  UINT32 uiPendingAbortNum;
  UINT32 uiUpFlag;
  UINT8 aucPhyMember[SAL_MAX_PHY_NUM];
  UINT8 ucMinRate;
  UINT8 ucMaxRate;
  UINT8 ucRateCheck;
  UINT32 uiChanged;    // a phy came up since the last wide-port pass
  UINT32 uiFirstDisc;  // 1 until the port's first discovery ran
  VOID *pvDrvData;     // the engine's record of the port
} SAL_PORT;

// The engine's operations on a card, set when the card is created.
typedef struct {
  INT32(EFIAPI *pfnChipOpt)(SAL_CARD *Card, UINT32 Opcode, UINT32 Value);
  INT32(EFIAPI *pfnPhyOpt)(SAL_CARD *Card, UINT32 Opcode, VOID *Param);
  INT32(EFIAPI *pfnPortOpt)(SAL_CARD *Card, UINT32 Opcode, VOID *Param);
  INT32(EFIAPI *pfnDevOpt)(SAL_DEV *Dev, UINT32 Opcode);
  INT32(EFIAPI *pfnAbortDevMsg)(UINT32 Option, SAL_DEV *Dev);
  INT32(EFIAPI *pfnSendMsg)(SAL_MSG *Msg);
  // Lets go of a message that timed out: its request no longer completes
  // it (0), or no request carries it (-1).
  INT32(EFIAPI *pfnDetachMsg)(SAL_MSG *Msg);
  VOID *pvUnused;
  INT32(EFIAPI *pfnIntrInquiryOpt)(SAL_CARD *Card, UINT32 Kind, UINT32 PhyId);
  INT32(EFIAPI *pfnPhyIntrSer)(SAL_CARD *Card, UINT32 Kind, UINT32 PhyId);
  INT32(EFIAPI *pfnCqIntrSer)(SAL_CARD *Card);
  INT32(EFIAPI *pfnChangePrtLevel)(VOID *Param);
} SAL_ENGINE_FUNC;

// The configuration copied from the controller's start parameters.
typedef struct {
  UINT32 uiWorkMode;  // SAL_WORK_MODE_*
  UINT32 uiInboundQueueNum;
  UINT32 uiOutboundQueueNum;
  UINT32 uiInboundQueueDepth;
  UINT32 uiOutboundQueueDepth;
  UINT32 uiConst64;
  UINT32 uiConst16;
  UINT32 uiMaxDevNum;  // max_targets
  UINT32 uiMaxMsgNum;  // max_active_io
  UINT32 auiPhyMaxRate[SAL_MAX_PHY_NUM];
  UINT32 auiPortBitMap[SAL_MAX_PORT_NUM];
  UINT32 auiLogicPortId[SAL_MAX_PORT_NUM];
} SAL_CARD_CONFIG;

struct _SAL_CARD {
  UINT32 uiSignature;  // SAL_CARD_SIGNATURE
  UINT8 ucCardId;
  UINT32 uiFlag;  // SAL_CARD_FLAG_*
  UINT32 uiPhyNum;
  SAL_PHY *apstPhy[SAL_MAX_PHY_NUM];
  SAL_PORT *apstPort[SAL_MAX_PORT_NUM];
  // Devices (Part of the device layer): free and used lists, the pool.
  LIST_ENTRY stFreeDevList;
  LIST_ENTRY stUsedDevList;
  SAL_DEV *pstDevPool;
  UINT32 uiDevPoolNum;
  UINT32 uiUsedDevNum;
  // Messages: free and used lists, the pool.
  LIST_ENTRY stFreeMsgList;
  LIST_ENTRY stUsedMsgList;
  SAL_MSG *pstMsgPool;
  UINT32 uiMsgPoolNum;
  UINT8 ucResetFlag;   // 1 while the controller is being reset
  UINT8 ucRetryCount;  // retries after a failed command
  SAL_CARD_CONFIG stConfig;
  SAL_ENGINE_FUNC stFunc;
  VOID *pvDrvData;  // the engine's record, in the same block
  UINT8 ucCdb16Flag;
  UINT8 aucPhyFinished[SAL_MAX_PHY_NUM];
  UINT32 uiPendingAbortNum;
  SAL_PHY astPhy[SAL_MAX_PHY_NUM];
  SAL_PORT astPort[SAL_MAX_PORT_NUM];
};

#define SAL_CARD_RETRY_COUNT 3

// The card of CardId, or NULL for an id above 5, a free slot or one being
// allocated.
SAL_CARD *EFIAPI SAL_GetCard(IN UINT32 CardId);

// Allocates the card of CardId with DrvDataSize bytes for the engine's
// record after it, sets up its phys and ports and publishes it in its slot.
// NULL for a bad id, a slot in use or no memory.
SAL_CARD *EFIAPI SAL_AllocCard(IN UINT32 CardId, IN UINT32 DrvDataSize);

// Releases a card: its slot is cleared and its block freed.
VOID EFIAPI SAL_PutCard(IN SAL_CARD *Card);

// Active: ready and neither removed, resetting, removing nor halted.
BOOLEAN EFIAPI SAL_IsCardActive(IN CONST SAL_CARD *Card);
