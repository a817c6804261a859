// Bounded copy and fill. Each checks its arguments, returns an EFI status
// and, on most failures, clears the destination so that a half-written
// buffer is never used.

#pragma once

#include <Uefi.h>

#include <Library/DebugLib.h>

// The largest DestinationMax the checked forms accept.
#define MEM_OPS_MAX_SIZE 0x7FFFFFFFU

// Copies Count bytes. The checks, in order:
//   DestinationMax 0 or above MEM_OPS_MAX_SIZE  EFI_BAD_BUFFER_SIZE, nothing touched
//   Destination or Source NULL       EFI_INVALID_PARAMETER; a non-NULL
//                                    Destination is cleared (DestinationMax bytes)
//   Count above DestinationMax       EFI_BUFFER_TOO_SMALL, Destination cleared
//   Destination == Source            EFI_SUCCESS, nothing copied
//   the two Count-byte ranges overlap  EFI_ACCESS_DENIED, Destination cleared
// and otherwise EFI_SUCCESS with the bytes copied.
EFI_STATUS EFIAPI MemCpyS(OUT VOID *Destination, IN UINTN DestinationMax, IN CONST VOID *Source,
                          IN UINTN Count);

// Fills min (DestinationMax, Count) bytes with Value. EFI_INVALID_PARAMETER
// for a NULL Destination; EFI_BUFFER_TOO_SMALL when Count is above
// DestinationMax (the destination is then filled whole); else EFI_SUCCESS.
EFI_STATUS EFIAPI MemSetS(OUT VOID *Destination, IN UINTN DestinationMax, IN UINT8 Value,
                          IN UINTN Count);

// MemSetS with Value 0.
EFI_STATUS EFIAPI MemSetS(OUT VOID *Destination, IN UINTN DestinationMax, IN UINTN Count);

// MemSetS that first refuses a DestinationMax of 0 or above
// MEM_OPS_MAX_SIZE with EFI_BAD_BUFFER_SIZE, touching nothing (the form the
// silk-screen label service links).
EFI_STATUS EFIAPI MemSetSSizeChecked(OUT VOID *Destination, IN UINTN DestinationMax,
                                     IN UINT8 Value, IN UINTN Count);

// How a caller reports a failed MemCpyS or MemSetS, at DEBUG_ERROR, with
// its own function name and line; it then goes on with its next step.
#define MEM_OP_FAILED_FORMAT "(%a) MemOp Failed, Code Line: %ld, ReturnStatus = 0x%lx\n"
#define REPORT_MEM_OP_FAILURE(Status) \
  DEBUG((DEBUG_ERROR, MEM_OP_FAILED_FORMAT, __func__, (INT64)__LINE__, (UINT64)(Status)))
