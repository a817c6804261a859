/*
 * Publishes this image's counter as variable CounterA and returns the status.
 */
#include <Uefi.h>

#include "TestCounterLib/TestCounterLib.h"

EFI_STATUS EFIAPI CounterATestDxeEntry(IN EFI_HANDLE ImageHandle, IN EFI_SYSTEM_TABLE *SystemTable) {
  (VOID)ImageHandle;
  (VOID)SystemTable;
  return PublishTestCounter(u"CounterA");
}
