// Secure monitor calls (SMC) to the secure firmware.

#pragma once

#include <Base.h>

// x0 to x7 of an SMC: the function identifier in Arg0 and arguments in
// Arg1..Arg7 on the way in; the results in Arg0..Arg3 on the way out.
typedef struct {
  UINTN Arg0;
  UINTN Arg1;
  UINTN Arg2;
  UINTN Arg3;
  UINTN Arg4;
  UINTN Arg5;
  UINTN Arg6;
  UINTN Arg7;
} ARM_SMC_ARGS;

// Result of a call whose function identifier the secure firmware does not
// know.
#define ARM_SMC_UNKNOWN_FUNCTION ((UINTN)0xFFFFFFFFFFFFFFFFULL)

VOID EFIAPI ArmCallSmc(IN OUT ARM_SMC_ARGS *Args);
