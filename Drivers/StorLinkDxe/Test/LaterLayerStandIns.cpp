/*
 * Lets the driver link without its later layers by giving each of their routines a fixed answer.
 * The two start routines count their calls in the record that StandIns() returns, and the
 * print-level operation reports 0. The other routines that have a result return -1, so code that
 * reaches them sees a failure.
 */
#include "Test/LaterLayerStandIns.h"

#include "Discovery/Saini.h"
#include "Engine/VerdoOperations.h"
#include "Sal/SalDevice.h"
#include "Sal/SalMessage.h"
#include "Sat/SatTranslate.h"

namespace storlink_test {

// One record for the whole process, made at the first call. It is returned by reference so that
// SetUp can reset it by assignment.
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

INT32 EFIAPI Verdo_ChipOperation(SAL_CARD *, UINT32, UINT32) { return -1; }
INT32 EFIAPI Verdo_PhyOperation(SAL_CARD *, UINT32, VOID *) { return -1; }
INT32 EFIAPI Verdo_PortOperation(SAL_CARD *, UINT32, VOID *) { return -1; }
INT32 EFIAPI Verdo_DevOperation(SAL_DEV *, UINT32) { return -1; }
INT32 EFIAPI Verdo_PhyIntrSer(SAL_CARD *, UINT32, UINT32) { return -1; }
INT32 EFIAPI Verdo_ChangePrtLevelOperation(VOID *) { return 0; }

