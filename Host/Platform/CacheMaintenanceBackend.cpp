// Cache maintenance: host memory is coherent, so the operations are only
// counted (a device model can tell whether firmware cleaned at all).

#include <Library/CacheMaintenanceLib.h>

#include "Host/Machine/Machine.h"

namespace {

host::Machine::CacheCounts& Counts() { return host::Machine::Current().cache_counts(); }

}  // namespace

VOID EFIAPI InvalidateInstructionCache(VOID) { ++Counts().instruction; }

VOID *EFIAPI InvalidateInstructionCacheRange(IN VOID *Address, IN UINTN Length) {
  (void)Length;
  ++Counts().instruction;
  return Address;
}

VOID *EFIAPI WriteBackDataCacheRange(IN VOID *Address, IN UINTN Length) {
  (void)Length;
  ++Counts().clean;
  return Address;
}

VOID *EFIAPI WriteBackInvalidateDataCacheRange(IN VOID *Address, IN UINTN Length) {
  (void)Length;
  ++Counts().clean_invalidate;
  return Address;
}

VOID *EFIAPI InvalidateDataCacheRange(IN VOID *Address, IN UINTN Length) {
  (void)Length;
  ++Counts().invalidate;
  return Address;
}
