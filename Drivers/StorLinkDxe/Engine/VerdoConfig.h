// What a controller starts from: its row of the controller table, the
// start parameters made from the row and a built-in template, and the card
// configuration items every probe checks.

#pragma once

#include <Uefi.h>

#include "../Sal/SalCard.h"

#define SAS_CTRL_CFG_ROWS 6
#define SAS_MAX_CTRL_ID 5

// One row of the controller table (56 bytes; the platform's replacement
// table has the same layout).
typedef struct {
  UINT32 CtrlId;   // 0..5
  UINT32 Enabled;  // the row is used when its low byte is non-zero
  UINT64 Bar;      // register base; only the low 32 bits are used
  UINT64 ResetBase;  // the controller's reset register in the SoC system controller
  UINT64 Reserved;
  UINT64 Bus;
  UINT64 Dev;
  UINT64 Fn;
} SAS_CTRL_CFG;
static_assert(sizeof(SAS_CTRL_CFG) == 56, "a controller table row is 56 bytes");

// The built-in controller table.
extern CONST SAS_CTRL_CFG gSasCtrlCfgBuiltIn[SAS_CTRL_CFG_ROWS];
// Rows 2 and 3 take this bus when the block's alternate-layout marker is set.
#define SAS_ALTERNATE_LAYOUT_BUS 0xD4

// The built-in table as this board has it: rows 2 and 3 on the alternate
// bus when the boot configuration block says socket 1 uses that layout.
VOID EFIAPI SasLoadBuiltInCtrlCfg(OUT SAS_CTRL_CFG Rows[SAS_CTRL_CFG_ROWS]);

// The start parameters of one controller.
typedef struct {
  UINT32 ctrl_id;
  UINT32 queue_id;  // the queue every request of the driver uses
  UINT64 bus_addr;  // the row's Bar, 32 bits
  UINT64 reset_base;
  UINT32 uiMaxTargets;
  UINT32 auiPhyMaxRate[SAL_MAX_PHY_NUM];
  UINT32 auiPhyAddrHigh[SAL_MAX_PHY_NUM];
  UINT32 auiPhyAddrLow[SAL_MAX_PHY_NUM];
  UINT32 auiPortBitMap[SAL_MAX_PORT_NUM];
} SAS_INIT_CONFIG;

// The template every start copies.
extern CONST SAS_INIT_CONFIG gSasInitConfigTemplate;

// A card configuration item: its value must lie in [Min, Max].
typedef struct {
  CONST CHAR8 *Name;
  UINT32 Min;
  UINT32 Value;
  UINT32 Max;
} SAS_CARD_CFG_ITEM;

// The items in the order the card keeps their values.
#define SAS_CARD_CFG_ITEM_NUM 39
#define SAS_CFG_WORK_MODE 0
#define SAS_CFG_INBOUND_QUEUES 1
#define SAS_CFG_OUTBOUND_QUEUES 2
#define SAS_CFG_INBOUND_DEPTH 3
#define SAS_CFG_OUTBOUND_DEPTH 4
#define SAS_CFG_MAX_TARGETS 5
#define SAS_CFG_MAX_ACTIVE_IO 6
#define SAS_CFG_PHY_MAX_RATE 7    // 8 rows
#define SAS_CFG_PHY_ADDR_HIGH 15  // 8 rows
#define SAS_CFG_PHY_ADDR_LOW 23   // 8 rows
#define SAS_CFG_PORT_BIT_MAP 31   // 8 rows

extern CONST SAS_CARD_CFG_ITEM gSasCardCfgItems[SAS_CARD_CFG_ITEM_NUM];
