// A fixture image linked with the platform's serial port: it prints at
// three levels and asserts once.

#include <Uefi.h>

#include <Library/DebugLib.h>

EFI_STATUS EFIAPI GatedOutputTestDxeEntry(IN EFI_HANDLE ImageHandle,
                                          IN EFI_SYSTEM_TABLE *SystemTable) {
  (VOID)ImageHandle;
  DEBUG((DEBUG_ERROR, "GatedOutputTestDxe: error line\n"));
  DEBUG((DEBUG_INFO, "GatedOutputTestDxe: info line\n"));
  DEBUG((DEBUG_VERBOSE, "GatedOutputTestDxe: verbose line\n"));
  ASSERT(SystemTable->Hdr.Revision == 0);
  return EFI_SUCCESS;
}
