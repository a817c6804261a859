// The SAL's side of aborting a device's I/O in the controller.

#pragma once

#include <Uefi.h>

#include "SalDevice.h"

// The engine's abort of all I/O of Dev completed with the abort status
// Status: the device's abort is no longer pending, and its port and card
// have one outstanding abort less.
VOID EFIAPI SAL_AbortDevIOCB(IN SAL_DEV *Dev, IN UINT32 Status);
