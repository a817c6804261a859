// Calls to the secure firmware's SiP services (function identifiers in
// <SipSmc.h>).

#pragma once

#include <Uefi.h>

#include <SipSmc.h>

// Makes one SMC with FunctionId in x0 and Arg1..Arg3 in x1..x3; x4..x7 are
// 0. Returns x0 of the reply (ARM_SMC_UNKNOWN_FUNCTION when the secure
// firmware has no such service). The registers are passed whole; the
// function identifiers are SMC32 ones, by whose convention the secure
// firmware reads only the low 32 bits of each argument.
UINTN EFIAPI SipSmcCall(IN UINT32 FunctionId, IN UINTN Arg1, IN UINTN Arg2, IN UINTN Arg3);
