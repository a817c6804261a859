#include "Test/LaterLayerStandIns.h"

#include "Discovery/Saini.h"
#include "Engine/VerdoOperations.h"
#include "Sal/SalDevice.h"
#include "Sal/SalMessage.h"
#include "Sat/SatTranslate.h"

namespace storlink_test {

StandInCalls& StandIns() {
  static StandInCalls calls;
  return calls;
}

}  // namespace storlink_test

using storlink_test::StandIns;

VOID EFIAPI SAL_DevFSMInit(VOID) { StandIns().dev_fsm_init++; }
VOID EFIAPI SAT_InitTransArray(VOID) { StandIns().sat_init_trans_array++; }
INT32 EFIAPI SAL_DiscAddDisk(SAINI_DEVICE *) { return -1; }
VOID EFIAPI SAL_DiscDelDisk(SAINI_DEVICE *) {}
INT32 EFIAPI SAL_SendDiscSmp(SAINI_DEVICE *, VOID *, UINT32, VOID *, UINT32) { return -1; }

VOID EFIAPI Verdo_ReqStateChg(VERDO_REQ *Req, UINT32 Event) {
  StandIns().request_events.emplace_back(Req->uiIPTT, Event);
}

INT32 EFIAPI Verdo_ChipOperation(SAL_CARD *, UINT32, UINT32) { return -1; }
INT32 EFIAPI Verdo_PhyOperation(SAL_CARD *, UINT32, VOID *) { return -1; }
INT32 EFIAPI Verdo_PortOperation(SAL_CARD *, UINT32, VOID *) { return -1; }
INT32 EFIAPI Verdo_DevOperation(SAL_DEV *, UINT32) { return -1; }
INT32 EFIAPI Verdo_EhAbortOperation(UINT32, SAL_DEV *) { return 1; }
INT32 EFIAPI Verdo_SalSendMsg(SAL_MSG *) { return 1; }
INT32 EFIAPI Verdo_IntrInquiryOperation(SAL_CARD *, UINT32, UINT32) { return 4; }
INT32 EFIAPI Verdo_PhyIntrSer(SAL_CARD *, UINT32, UINT32) { return -1; }
INT32 EFIAPI Verdo_CQIntrSer(SAL_CARD *) { return -1; }
INT32 EFIAPI Verdo_ChangePrtLevelOperation(VOID *) { return 0; }

INT32 EFIAPI Verdo_PrepareSSP(VERDO_REQ *) { return 1; }
INT32 EFIAPI Verdo_PrepareSTP(VERDO_REQ *) { return 1; }
INT32 EFIAPI Verdo_PrepareSMP(VERDO_REQ *) { return 1; }
INT32 EFIAPI Verdo_PrepareTmMsg(VERDO_REQ *) { return 1; }
INT32 EFIAPI Verdo_PrepareAbort(VERDO_REQ *) { return 1; }
INT32 EFIAPI Verdo_SendCommandHW(VERDO_CARD *, VERDO_REQ *) { return 0; }
INT32 EFIAPI Verdo_SendSMP(VERDO_CARD *, VERDO_REQ *) { return 0; }
INT32 EFIAPI Verdo_ProcessSSPRsp(VERDO_REQ *) { return -1; }
INT32 EFIAPI Verdo_ProcessSTPRsp(VERDO_REQ *) { return -1; }
INT32 EFIAPI Verdo_ProcessSMPRsp(VERDO_REQ *) { return -1; }
INT32 EFIAPI Verdo_ProcessRspAbort(VERDO_REQ *) { return -1; }
