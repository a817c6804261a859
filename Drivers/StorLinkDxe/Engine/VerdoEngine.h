// The engine (Verdo): a controller's reset, probe and register programming,
// and the routine the driver's start calls for each controller.
//
// Internal routines return 0 for success and -1 or a small positive code
// for a failure, as the driver's layers do.

#pragma once

#include <Uefi.h>

#include "VerdoCard.h"
#include "VerdoConfig.h"

//
// The start of one controller
//
// The start parameters for a row: the template, then the row's CtrlId,
// Bar (32 bits) and ResetBase. The driver's start then puts in the
// platform's SAS address, when it gives one, and programs the BAR.
VOID EFIAPI SasInitConfigFromRow(OUT SAS_INIT_CONFIG *Config, IN CONST SAS_CTRL_CFG *Row);
// Resets the controller through the system controller and probes it.
VOID EFIAPI SasStartController(IN SAS_INIT_CONFIG *Config);

// Checks and probes one controller; the probe's result is only logged.
VOID EFIAPI sas_init(IN SAS_INIT_CONFIG *Config);
// 0 on success, non-zero on failure; a failed probe leaves no card.
INT32 EFIAPI Verdo_ProbeOneDevice(IN SAS_INIT_CONFIG *Config);

//
// Reset
//
// The system-controller reset before every probe; failures are logged.
VOID EFIAPI SasControllerReset(IN UINT64 ResetBase, IN UINT32 CtrlId);
// The engine's own reset after a failed probe: idle checks (logged only),
// the reset, and the register base forgotten.
VOID EFIAPI Verdo_ResetHW(IN VERDO_CARD *Card);
INT32 EFIAPI Verdo_PrepareResetHW(IN VERDO_CARD *Card);
INT32 EFIAPI Verdo_WaitDmaTxRxIdle(IN VERDO_CARD *Card);
INT32 EFIAPI Verdo_WaitAxiBusIdle(IN VERDO_CARD *Card);
INT32 EFIAPI Verdo_ExecuteResetHW(IN VERDO_CARD *Card);

//
// The probe's steps
//
VOID EFIAPI Verdo_TestRegAccess(IN VERDO_CARD *Card);
// Checks each item's value against its range and stores it in the card;
// the max_targets item takes MaxTargets. 0, or -1 at the first value out
// of range.
INT32 EFIAPI Verdo_GetCardCfg(IN VERDO_CARD *Card, IN CONST SAS_CARD_CFG_ITEM *Items,
                              IN UINT32 Count, IN UINT32 MaxTargets);
VOID EFIAPI Verdo_CopyInitParam(IN VERDO_CARD *Card, IN CONST SAS_INIT_CONFIG *Config);
VOID EFIAPI Verdo_SetUpPortId(IN VERDO_CARD *Card);
// The derived limits: queue counts, device and request limits.
VOID EFIAPI Verdo_SetLimits(IN VERDO_CARD *Card);
VOID EFIAPI Verdo_InitRsc(IN VERDO_CARD *Card);
VOID EFIAPI Verdo_InitIdentifyFrame(IN VERDO_CARD *Card);
// The phy's transmitted identify frame: 0, or -1 for a missing card or a
// phy above 7.
INT32 EFIAPI Verdo_ConfigIdentifyFrame(IN VERDO_CARD *Card, IN UINT32 PhyId, IN UINT64 SasAddr);
// The SAL side of the card: configuration, engine functions, device and
// message pools, discovery resources. 0, or -1 with nothing of it left.
INT32 EFIAPI Verdo_AddSALCard(IN SAS_INIT_CONFIG *Config);
VOID EFIAPI Verdo_DumpRsc(IN VERDO_CARD *Card);
VOID EFIAPI Verdo_RecycleActiveReqRsc(IN VERDO_CARD *Card);

//
// Registers
//
VOID EFIAPI Verdo_GlobalRegInit(IN VERDO_CARD *Card);
VOID EFIAPI Verdo_PortRegInit(IN VERDO_CARD *Card);
// The delivery and completion queue registers and the structure bases.
VOID EFIAPI Verdo_QueueRegInit(IN VERDO_CARD *Card);
VOID EFIAPI Verdo_StructBaseRegInit(IN VERDO_CARD *Card);

//
// Memory: each builder returns 0 or -1 and leaves nothing allocated when
// it fails.
//
INT32 EFIAPI Verdo_InitMem(IN VERDO_CARD *Card);
INT32 EFIAPI Verdo_InitHwMem(IN VERDO_CARD *Card);
INT32 EFIAPI Verdo_InitHwStructMem(IN VERDO_CARD *Card);
INT32 EFIAPI Verdo_InitDQMem(IN VERDO_CARD *Card);
INT32 EFIAPI Verdo_InitCQMem(IN VERDO_CARD *Card);
INT32 EFIAPI Verdo_InitIost(IN VERDO_CARD *Card);
INT32 EFIAPI Verdo_InitItct(IN VERDO_CARD *Card);
INT32 EFIAPI Verdo_InitBreakPoint(IN VERDO_CARD *Card);
INT32 EFIAPI Verdo_InitBreakPointStp(IN VERDO_CARD *Card);
INT32 EFIAPI Verdo_SataInitFis(IN VERDO_CARD *Card);
INT32 EFIAPI Verdo_InitCmdTblPool(IN VERDO_CARD *Card);
INT32 EFIAPI Verdo_InitSgePool(IN VERDO_CARD *Card);
INT32 EFIAPI Verdo_InitVerdoReqMem(IN VERDO_CARD *Card);
INT32 EFIAPI Verdo_InitVerdoDevMem(IN VERDO_CARD *Card);
VOID EFIAPI Verdo_FreeHwStructMem(IN VERDO_CARD *Card);
VOID EFIAPI Verdo_FreeCmdTblPool(IN VERDO_CARD *Card);
VOID EFIAPI Verdo_FreeSgePool(IN VERDO_CARD *Card);
VOID EFIAPI Verdo_FreeHwMem(IN VERDO_CARD *Card);
VOID EFIAPI Verdo_FreeVerdoReqMem(IN VERDO_CARD *Card);
VOID EFIAPI Verdo_FreeVerdoDevMem(IN VERDO_CARD *Card);
