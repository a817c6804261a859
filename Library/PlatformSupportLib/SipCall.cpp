// SiP service calls to the secure firmware.

#include <Uefi.h>

#include <Library/ArmSmcLib.h>
#include <Library/PlatformSupport/SipCall.h>

UINTN EFIAPI SipSmcCall(IN UINT32 FunctionId, IN UINTN Arg1, IN UINTN Arg2, IN UINTN Arg3) {
  // The platform's SiP services take physical addresses in full x
  // registers, although their identifiers carry the SMC32 convention bit.
  ARM_SMC_ARGS Args = {};
  Args.Arg0 = FunctionId;
  Args.Arg1 = Arg1;
  Args.Arg2 = Arg2;
  Args.Arg3 = Arg3;
  ArmCallSmc(&Args);
  return Args.Arg0;
}
