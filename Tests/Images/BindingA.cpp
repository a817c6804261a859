/*
 * Runs the shared binding entry for slot A and returns its status.
 */
#include <Uefi.h>

#include "TestBindingLib/TestBindingLib.h"

EFI_STATUS EFIAPI BindingATestDxeEntry(IN EFI_HANDLE ImageHandle, IN EFI_SYSTEM_TABLE *SystemTable) {
  (VOID)SystemTable;
  return TestBindingEntry(ImageHandle, ImageTestBindingA);
}
