// The probe of one controller, and its unwinding when it fails.

#include "VerdoEngine.h"
#include "VerdoOperations.h"
#include "../Sal/SalModule.h"

// Builds a controller's card in stages: identity and bases first, then checked configuration,
// limits and memory, then registers, and last the hand-over to the SAL layer. Each stage reads
// what earlier ones stored in the VERDO_CARD, so their order matters. A failure goes through
// VerdoProbeFailed, which recycles requests and resets the hardware only when the SAL hand-over
// was what failed. The protocol table in gVerdoGlobal is shared by the cards and filled once.
VOID EFIAPI Verdo_RecycleActiveReqRsc(IN VERDO_CARD *Card) {
  for (UINT32 Iptt = 0; Iptt < VERDO_MAX_REQ_NUM; Iptt++) {
    VERDO_REQ *Req = Card->apstActiveReq[Iptt];
    if (Req == NULL) continue;
    VERDO_PRINT(SAS_LEVEL_DETAIL, (DEBUG_ERROR, "[%a,%d]Card:%d free req tag:%d \n", __func__,
                                   __LINE__, Card->uiCardId, Iptt));
    // RECYCLE turns an active request suspect without freeing it, so its table slot stays filled;
    // one that is already suspect does not change.
    Verdo_ReqStateChg(Req, VERDO_REQ_EVENT_RECYCLE);
  }
}

STATIC VOID VerdoFillProtocolOps(VOID) {
  if (gVerdoGlobal.ProtocolOpsFilled) return;
  VERDO_PROTOCOL_OPS *Ops = gVerdoGlobal.astProtocolOps;
  // Each row holds the prepare, send and response steps in that order. SMP has its own send step,
  // and TM shares the SSP response handler.
  Ops[VERDO_PROTOCOL_SSP] = {Verdo_PrepareSSP, Verdo_SendCommandHW, Verdo_ProcessSSPRsp};
  Ops[VERDO_PROTOCOL_STP] = {Verdo_PrepareSTP, Verdo_SendCommandHW, Verdo_ProcessSTPRsp};
  Ops[VERDO_PROTOCOL_SMP] = {Verdo_PrepareSMP, Verdo_SendSMP, Verdo_ProcessSMPRsp};
  Ops[VERDO_PROTOCOL_TM] = {Verdo_PrepareTmMsg, Verdo_SendCommandHW, Verdo_ProcessSSPRsp};
  Ops[VERDO_PROTOCOL_ABORT] = {Verdo_PrepareAbort, Verdo_SendCommandHW, Verdo_ProcessRspAbort};
  gVerdoGlobal.ProtocolOpsFilled = TRUE;
}

// A failed probe: the card is given up. After the SAL side failed, the
// engine's requests are recycled, the controller reset and its memory
// freed; the earlier steps freed their own memory.
STATIC INT32 VerdoProbeFailed(IN SAL_CARD *Sal, IN BOOLEAN SalSideFailed) {
  VERDO_CARD *Card = VERDO_CARD_OF(Sal);
  Sal->uiFlag &= ~SAL_CARD_FLAG_ALLOCATING;
  if ((Sal->uiFlag & SAL_CARD_FLAG_REMOVED) == 0) {
    Sal->uiFlag |= SAL_CARD_FLAG_REMOVED;
    if (SalSideFailed) {
      Verdo_RecycleActiveReqRsc(Card);
      // The reset comes before the frees because the controller's registers still hold the
      // addresses of this memory. It also sets ulRegBase to 0.
      Verdo_ResetHW(Card);
      Verdo_FreeVerdoReqMem(Card);
      Verdo_FreeVerdoDevMem(Card);
      Verdo_FreeHwMem(Card);
    }
  }
  // The id is copied first because Card must not be read once SAL_PutCard has given up the
  // reference.
  UINT32 CardId = Card->uiCardId;
  SAL_PutCard(Sal);
  VERDO_PRINT(SAS_LEVEL_DEFAULT,
              (DEBUG_ERROR, "[%a,%d]Card:%d probe failed! \n", __func__, __LINE__, CardId));
  return -1;
}

INT32 EFIAPI Verdo_ProbeOneDevice(IN SAS_INIT_CONFIG *Config) {
  SAL_CARD *Sal = SAL_AllocCard(Config->ctrl_id, sizeof(VERDO_CARD));
  if (Sal == NULL) {
    VERDO_PRINT(SAS_LEVEL_ALWAYS, (DEBUG_ERROR, "[%a,%d]Card %d Malloc sas layer card failed\n",
                                   __func__, __LINE__, Config->ctrl_id));
    return -1;
  }
  VERDO_CARD *Card = VERDO_CARD_OF(Sal);
  Card->uiCardId = Config->ctrl_id;
  Card->pstSalCard = Sal;
  Card->ulRegBase = Config->bus_addr;
  Card->ulResetBase = Config->reset_base;

  Verdo_TestRegAccess(Card);
  if (Verdo_GetCardCfg(Card, gSasCardCfgItems, SAS_CARD_CFG_ITEM_NUM, Config->uiMaxTargets) != 0) {
    return VerdoProbeFailed(Sal, FALSE);
  }
  Verdo_CopyInitParam(Card, Config);
  Verdo_SetUpPortId(Card);
  // The queue limits must be set before Verdo_QueueRegInit, which loops up to them.
  Verdo_SetLimits(Card);
  if (Verdo_InitMem(Card) != 0) {
    VERDO_PRINT(SAS_LEVEL_DEFAULT, (DEBUG_ERROR, "[%a,%d]Card:%d init mem failed\n", __func__,
                                    __LINE__, Card->uiCardId));
    return VerdoProbeFailed(Sal, FALSE);
  }
  Verdo_InitRsc(Card);

  Verdo_GlobalRegInit(Card);
  Verdo_PortRegInit(Card);
  Verdo_QueueRegInit(Card);
  Verdo_StructBaseRegInit(Card);
  Verdo_InitIdentifyFrame(Card);

  if (Verdo_AddSALCard(Config) != 0) {
    VERDO_PRINT(SAS_LEVEL_DEFAULT, (DEBUG_ERROR, "[%a,%d]Card:%d add SAL failed \n", __func__,
                                    __LINE__, Card->uiCardId));
    return VerdoProbeFailed(Sal, TRUE);
  }

  Sal->uiFlag |= SAL_CARD_FLAG_READY;
  Verdo_DumpRsc(Card);
  VerdoFillProtocolOps();
  // FALSE is only logged here, and the probe still succeeds.
  if (!SAL_ModuleInit()) {
    VERDO_PRINT(SAS_LEVEL_DETAIL,
                (DEBUG_ERROR, "[%a,%d]SAL_ModuleInit already init ok\n", __func__, __LINE__));
  }
  return 0;
}
