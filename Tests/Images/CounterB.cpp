/*
 * Publishes this image's counter as variable CounterB and returns the status.
 */
#include <Uefi.h>

#include "TestCounterLib/TestCounterLib.h"

EFI_STATUS EFIAPI CounterBTestDxeEntry(IN EFI_HANDLE ImageHandle, IN EFI_SYSTEM_TABLE *SystemTable) {
  (VOID)ImageHandle;
  (VOID)SystemTable;
  return PublishTestCounter(u"CounterB");
}
