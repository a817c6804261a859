// The completion of a device abort.

#include "SalAbort.h"

#include "SalModule.h"

// Settles the bookkeeping once a device abort has finished: it clears the device's pending mark
// and lowers the pending counts of its port and card. A device without a port is left unchanged,
// while a missing card is tolerated. Status is only logged.
VOID EFIAPI SAL_AbortDevIOCB(IN SAL_DEV *Dev, IN UINT32 Status) {
  if (Dev == NULL) {
    SAL_PRINT(SAS_LEVEL_ALWAYS, (DEBUG_ERROR, "[%a,%d]v_pstDev fail BUG!\n", __func__, __LINE__));
    return;
  }
  SAL_PORT *Port = Dev->pstPort;
  if (Port == NULL) {
    SAL_PRINT(SAS_LEVEL_ALWAYS, (DEBUG_ERROR, "[%a,%d]pstPort fail BUG!\n", __func__, __LINE__));
    return;
  }
  Dev->uiAbortPending = 0;
  // The counts never go below 0, whoever raised them.
  if (Port->uiPendingAbortNum > 0) Port->uiPendingAbortNum--;
  if (Dev->pstCard != NULL && Dev->pstCard->uiPendingAbortNum > 0) Dev->pstCard->uiPendingAbortNum--;
  SAL_PRINT(SAS_LEVEL_VERBOSE, (DEBUG_INFO, "[%a,%d]card:%d abort dev:0x%llx IO Rsp OK,status:0x%x\n",
                                __func__, __LINE__, Dev->pstCard != NULL ? Dev->pstCard->ucCardId : 0,
                                Dev->ulSasAddr, Status));
}
