// The SAL side of a probed card: its configuration, the engine functions
// it drives the controller through, its device and message pools and its
// discovery resources.

#include <Library/PlatformSupport/MemOps.h>

#include "../Discovery/Saini.h"
#include "VerdoEngine.h"
#include "VerdoOperations.h"
#include "../Sal/SalDevice.h"
#include "../Sal/SalMessage.h"

// Makes a probed card usable from the SAL side. Verdo_AddSALCard looks up the SAL card by
// controller id, copies the limits and queue sizes over, installs the engine's entry points, and
// then sets up the device pool, the message pool and the discovery resources in that order. A
// failing step undoes the earlier ones and returns -1.
#define SAL_CONST_64 64
#define SAL_CONST_16 16

STATIC VOID VerdoCopySalConfig(IN SAL_CARD *Sal, IN CONST VERDO_CARD *Card) {
  SAL_CARD_CONFIG *Config = &Sal->stConfig;
  Config->uiWorkMode = Card->stCfg.Item.work_mode;
  Config->uiInboundQueueNum = Card->stCfg.Item.numinboundqueues;
  Config->uiOutboundQueueNum = Card->stCfg.Item.numoutboundqueues;
  Config->uiInboundQueueDepth = Card->stCfg.Item.ibqueue_num_elements;
  Config->uiOutboundQueueDepth = Card->stCfg.Item.obqueue_num_elements;
  Config->uiConst64 = SAL_CONST_64;
  Config->uiConst16 = SAL_CONST_16;
  Config->uiMaxDevNum = Card->stCfg.Item.max_targets;
  Config->uiMaxMsgNum = Card->stCfg.Item.max_active_io;
  // The rate table is the one array in the configuration, so it goes through a size-checked copy.
  // A failure is logged and the setup continues.
  EFI_STATUS Status = MemCpyS(Config->auiPhyMaxRate, sizeof(Config->auiPhyMaxRate),
                              Card->stCfg.Item.phy_max_rate, sizeof(Card->stCfg.Item.phy_max_rate));
  if (EFI_ERROR(Status)) {
    SAL_PRINT(SAS_LEVEL_ALWAYS,
              (DEBUG_ERROR, "[%a,%d]Mem Cpy fail. Status %r\n", __func__, __LINE__, Status));
  }
}

// These pointers are how the SAL side reaches the engine: sending a message, for instance, goes
// through pfnSendMsg to Verdo_SalSendMsg.
STATIC VOID VerdoFillEngineFunctions(IN SAL_CARD *Sal) {
  SAL_ENGINE_FUNC *Func = &Sal->stFunc;
  Func->pfnChipOpt = Verdo_ChipOperation;
  Func->pfnPhyOpt = Verdo_PhyOperation;
  Func->pfnPortOpt = Verdo_PortOperation;
  Func->pfnDevOpt = Verdo_DevOperation;
  Func->pfnAbortDevMsg = Verdo_EhAbortOperation;
  Func->pfnSendMsg = Verdo_SalSendMsg;
  Func->pfnDetachMsg = Verdo_DetachMsg;
  Func->pvUnused = NULL;
  Func->pfnIntrInquiryOpt = Verdo_IntrInquiryOperation;
  Func->pfnPhyIntrSer = Verdo_PhyIntrSer;
  Func->pfnCqIntrSer = Verdo_CQIntrSer;
  Func->pfnChangePrtLevel = Verdo_ChangePrtLevelOperation;
}

INT32 EFIAPI Verdo_AddSALCard(IN SAS_INIT_CONFIG *Config) {
  SAL_CARD *Sal = SAL_GetCard(Config->ctrl_id);
  if (Sal == NULL) return -1;
  // Configuration and functions are in place before the first resource step receives the card.
  VerdoCopySalConfig(Sal, VERDO_CARD_OF(Sal));
  VerdoFillEngineFunctions(Sal);

  if (SAL_DevInit(Sal) != 0) {
    SAL_PRINT(SAS_LEVEL_DEFAULT, (DEBUG_ERROR, "[%a,%d]card:%d init dev rsc fail\n", __func__,
                                  __LINE__, Sal->ucCardId));
    return -1;
  }
  if (SAL_MsgRscInit(Sal) != 0) {
    SAL_PRINT(SAS_LEVEL_DEFAULT, (DEBUG_ERROR, "[%a,%d]card:%d init msg rsc fail\n", __func__,
                                  __LINE__, Sal->ucCardId));
    // Only the device pool exists at this point, so it is all there is to give back.
    SAL_DevFree(Sal);
    return -1;
  }
  // A failure here has released the discovery resources already.
  if (SAINI_InitDiscRsc(Sal->ucCardId) != 0) {
    // Released in the reverse of the order in which they were set up.
    SAL_MsgRscFree(Sal);
    SAL_DevFree(Sal);
    return -1;
  }
  return 0;
}
