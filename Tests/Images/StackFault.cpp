#include <Uefi.h>

#include <Library/DebugLib.h>
#include <Library/StackCheckLib.h>

// Under AddressSanitizer the overwrite of a frame's guard is stopped at the
// write itself, so the fixture calls what a failed check calls.
EFI_STATUS EFIAPI StackFaultTestDxeEntry(IN EFI_HANDLE ImageHandle,
                                         IN EFI_SYSTEM_TABLE *SystemTable) {
  (VOID)ImageHandle;
  (VOID)SystemTable;
  DEBUG((DEBUG_INFO, "StackFaultTestDxe: failing the stack check\n"));
  __stack_chk_fail();
  return EFI_SUCCESS;
}
