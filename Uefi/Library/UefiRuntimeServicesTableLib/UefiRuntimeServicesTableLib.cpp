/*
 * Publishes the runtime services pointer through the global gRT, which stays NULL until the
 * constructor copies it from the system table.
 */
#include <Uefi.h>

#include <Library/DebugLib.h>
#include <Library/UefiRuntimeServicesTableLib.h>

EFI_RUNTIME_SERVICES *gRT;

EFI_STATUS EFIAPI UefiRuntimeServicesTableLibConstructor(IN EFI_HANDLE ImageHandle,
                                                         IN EFI_SYSTEM_TABLE *SystemTable) {
  (VOID)ImageHandle;
  ASSERT(SystemTable != NULL);
  gRT = SystemTable != NULL ? SystemTable->RuntimeServices : NULL;
  ASSERT(gRT != NULL);
  return EFI_SUCCESS;
}
