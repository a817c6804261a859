// The entry of CoreHealthDxe: the whole report runs here, once.

#include <Uefi.h>

#include "CoreHealth.h"

EFI_STATUS EFIAPI CoreHealthDxeEntry(IN EFI_HANDLE ImageHandle, IN EFI_SYSTEM_TABLE *SystemTable) {
  (VOID)ImageHandle;
  (VOID)SystemTable;
  // An error unloads the driver, which leaves nothing that others use.
  return ReportDeviceStatusDxe();
}
