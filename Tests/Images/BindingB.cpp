/*
 * Runs the shared binding entry for slot B and returns its status.
 */
#include <Uefi.h>

#include "TestBindingLib/TestBindingLib.h"

EFI_STATUS EFIAPI BindingBTestDxeEntry(IN EFI_HANDLE ImageHandle, IN EFI_SYSTEM_TABLE *SystemTable) {
  (VOID)SystemTable;
  return TestBindingEntry(ImageHandle, ImageTestBindingB);
}
