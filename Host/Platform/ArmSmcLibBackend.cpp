// Secure monitor calls go to the machine's secure firmware model.

#include <Library/ArmSmcLib.h>

#include "Host/Machine/Machine.h"

VOID EFIAPI ArmCallSmc(IN OUT ARM_SMC_ARGS *Args) {
  if (Args == NULL) return;
  host::SmcCall call;
  UINTN *regs[8] = {&Args->Arg0, &Args->Arg1, &Args->Arg2, &Args->Arg3,
                    &Args->Arg4, &Args->Arg5, &Args->Arg6, &Args->Arg7};
  for (int i = 0; i < 8; ++i) call.x[i] = *regs[i];
  host::Machine::Current().CallSmc(call);
  for (int i = 0; i < 8; ++i) *regs[i] = call.x[i];
}
