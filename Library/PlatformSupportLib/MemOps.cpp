// Bounded copy and fill.

#include <Uefi.h>

#include <Library/BaseMemoryLib.h>
#include <Library/PlatformSupport/MemOps.h>

namespace {

// Copies and fills are bounded by the capacity the caller states. A copy that does not fit is
// refused whole, whereas a fill writes what fits and then reports the shortfall.
BOOLEAN SizeIsValid(IN UINTN DestinationMax) {
  return (DestinationMax != 0 && DestinationMax <= MEM_OPS_MAX_SIZE) ? TRUE : FALSE;
}

}  // namespace

EFI_STATUS EFIAPI MemCpyS(OUT VOID *Destination, IN UINTN DestinationMax, IN CONST VOID *Source,
                          IN UINTN Count) {
  // Must come first, because the failure paths below zero DestinationMax bytes.
  if (!SizeIsValid(DestinationMax)) {
    return EFI_BAD_BUFFER_SIZE;
  }
  // A null source fails even when Count is 0, and still wipes the destination.
  if (Destination == NULL || Source == NULL) {
    if (Destination != NULL) {
      ZeroMem(Destination, DestinationMax);
    }
    return EFI_INVALID_PARAMETER;
  }
  if (DestinationMax < Count) {
    ZeroMem(Destination, DestinationMax);
    return EFI_BUFFER_TOO_SMALL;
  }
  if (Destination == Source) {
    return EFI_SUCCESS;
  }
  UINTN To = (UINTN)Destination;
  UINTN From = (UINTN)Source;
  // Overlap is refused in both directions: with To 4 bytes above From, a Count of 4 passes and 5
  // fails.
  if ((From < To && To - From < Count) || (To < From && From - To < Count)) {
    ZeroMem(Destination, DestinationMax);
    return EFI_ACCESS_DENIED;
  }
  CopyMem(Destination, Source, Count);
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI MemSetS(OUT VOID *Destination, IN UINTN DestinationMax, IN UINT8 Value,
                          IN UINTN Count) {
  if (Destination == NULL) {
    return EFI_INVALID_PARAMETER;
  }
  // Filling 10 bytes with a capacity of 8 sets 8 and returns EFI_BUFFER_TOO_SMALL.
  SetMem(Destination, MIN(DestinationMax, Count), Value);
  return DestinationMax < Count ? EFI_BUFFER_TOO_SMALL : EFI_SUCCESS;
}

EFI_STATUS EFIAPI MemSetS(OUT VOID *Destination, IN UINTN DestinationMax, IN UINTN Count) {
  return MemSetS(Destination, DestinationMax, (UINT8)0, Count);
}

EFI_STATUS EFIAPI MemSetSSizeChecked(OUT VOID *Destination, IN UINTN DestinationMax,
                                     IN UINT8 Value, IN UINTN Count) {
  // Unlike plain MemSetS, a zero or oversized capacity is rejected before anything is written.
  if (!SizeIsValid(DestinationMax)) {
    return EFI_BAD_BUFFER_SIZE;
  }
  return MemSetS(Destination, DestinationMax, Value, Count);
}
