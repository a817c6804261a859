// The SAL's driver-wide record and its module start.

#include "SalModule.h"

#include <Library/BaseMemoryLib.h>

#include "SalDevice.h"
#include "SalMessage.h"
#include "../Sat/SatTranslate.h"

// Holds the driver-wide record that the card code also uses, and starts the module once: a
// repeated start returns before it changes anything.
SAL_GLOBAL gSalGlobal = {{}, FALSE, 0, SAS_PRINT_LEVEL_AT_START, {}};

VOID EFIAPI SAL_InitGlobalVar(VOID) {
  ZeroMem(&gSalGlobal.stEventFunc, sizeof(gSalGlobal.stEventFunc));
  gSalGlobal.uiState = 0;
}

BOOLEAN EFIAPI SAL_ModuleInit(VOID) {
  if (gSalGlobal.uiState == SAL_STATE_STARTED) return FALSE;
  SAL_InitGlobalVar();
  gSalGlobal.stEventFunc.pfnSendDiscSmp = SAL_SendDiscSmp;
  gSalGlobal.stEventFunc.pfnDiscAddDisk = SAL_DiscAddDisk;
  gSalGlobal.stEventFunc.pfnDiscDelDisk = SAL_DiscDelDisk;
  SAL_DevFSMInit();
  SAT_InitTransArray();
  // Set after SAL_InitGlobalVar, which puts the state back to 0.
  gSalGlobal.uiState = SAL_STATE_STARTED;
  return TRUE;
}
