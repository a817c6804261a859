// The card's message pool.

#include "SalMessage.h"

#include <Library/MemoryAllocationLib.h>
#include <Library/PlatformSupport/MemOps.h>

#include "SalModule.h"

// Builds a card's message pool as one array and puts each message into its idle state on the free
// list. SAL_MsgRscInit reads the limit from the card's configuration, prepares each element with
// SAL_InitMsgEle, then numbers and links it. SAL_InitMsgEle leaves the list links and uiIndex
// alone, so a message keeps its number when it is reset.
VOID EFIAPI SAL_InitMsgEle(IN SAL_MSG *Msg, IN SAL_CARD *Card) {
  Msg->uiInUse = 0;
  EFI_STATUS Status = MemSetS(&Msg->stScsi, sizeof(Msg->stScsi), 0, sizeof(Msg->stScsi));
  // Each clear runs only if the one before succeeded; a failure is logged and the fields below are
  // still set.
  if (!EFI_ERROR(Status)) {
    Status = MemSetS(&Msg->unProtocol, sizeof(Msg->unProtocol), 0, sizeof(Msg->unProtocol));
  }
  if (!EFI_ERROR(Status)) {
    Status = MemSetS(&Msg->stStatus, sizeof(Msg->stStatus), 0, sizeof(Msg->stStatus));
  }
  if (EFI_ERROR(Status)) {
    SAL_PRINT(SAS_LEVEL_ALWAYS, (DEBUG_ERROR, "[%a]:[%dL] MemSetS Failed! Status = %r\n", __func__,
                                 __LINE__, Status));
  }
  Msg->pstCard = Card;
  Msg->pstDev = NULL;
  Msg->usTag = SAL_MSG_NO_TAG;
  // Has to follow the clearing of stScsi, which would otherwise wipe it.
  Msg->stScsi.uiDataDir = SAL_DATA_DIR_NONE;
  Msg->ulReserved = 0;
  Msg->uiTmFunc = SAL_MSG_NO_TM_FUNC;
  Msg->pfnDone = NULL;
  // Zero would mean SSP, so an idle message needs this explicit value.
  Msg->uiProtocol = SAL_MSG_PROTOCOL_NONE;
  // Until something stores another response, the message reads as failed, not as completed.
  Msg->stStatus.enDrvResp = SAL_DRV_RESP_FAILED;
  Msg->stStatus.uiResult = SAL_MSG_RESULT_RELEASED;
  Msg->uiIOType = SAL_IO_TYPE_FREE;
  Msg->ucSoftReset = 0;
}

INT32 EFIAPI SAL_MsgRscInit(IN SAL_CARD *Card) {
  // A configured maximum of 10000 gives 8192 messages.
  UINT32 Count = MIN(Card->stConfig.uiMaxMsgNum, (UINT32)SAL_MAX_MSG_POOL_NUM);
  UINT32 Bytes = Count * (UINT32)sizeof(SAL_MSG);
  Card->uiMsgPoolNum = 0;
  InitializeListHead(&Card->stFreeMsgList);
  InitializeListHead(&Card->stUsedMsgList);
  // No messages configured is a success with empty lists.
  if (Count == 0) return 0;
  SAL_MSG *Pool = (SAL_MSG *)AllocateZeroPool(Bytes);
  if (Pool == NULL) {
    SAL_PRINT(SAS_LEVEL_ALWAYS, (DEBUG_ERROR, "[%a,%d]card:%d alloc msg mem fail %d byte\n",
                                 __func__, __LINE__, Card->ucCardId, Bytes));
    return -1;
  }
  for (UINT32 Index = 0; Index < Count; Index++) {
    SAL_InitMsgEle(&Pool[Index], Card);
    Pool[Index].uiIndex = Index;
    InsertTailList(&Card->stFreeMsgList, &Pool[Index].stListEntry);
  }
  Card->pstMsgPool = Pool;
  Card->uiMsgPoolNum = Count;
  SAL_PRINT(SAS_LEVEL_VERBOSE, (DEBUG_ERROR, "[%a,%d]card:%d alloc Msg mem:%d byte OK\n", __func__,
                                __LINE__, Card->ucCardId, Bytes));
  return 0;
}

VOID EFIAPI SAL_MsgRscFree(IN SAL_CARD *Card) {
  if (Card->pstMsgPool != NULL) FreePool(Card->pstMsgPool);
  Card->pstMsgPool = NULL;
  Card->uiMsgPoolNum = 0;
  // The links pointed into the freed array, so the heads must be made empty again.
  InitializeListHead(&Card->stFreeMsgList);
  InitializeListHead(&Card->stUsedMsgList);
}
