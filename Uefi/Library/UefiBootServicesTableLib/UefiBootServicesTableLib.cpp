#include <Uefi.h>

#include <Library/DebugLib.h>
#include <Library/UefiBootServicesTableLib.h>

EFI_HANDLE gImageHandle;
EFI_SYSTEM_TABLE *gST;
EFI_BOOT_SERVICES *gBS;

EFI_STATUS EFIAPI UefiBootServicesTableLibConstructor(IN EFI_HANDLE ImageHandle,
                                                      IN EFI_SYSTEM_TABLE *SystemTable) {
  gImageHandle = ImageHandle;
  ASSERT(gImageHandle != NULL);

  gST = SystemTable;
  ASSERT(gST != NULL);

  // Assertions print and go on, so a missing table must not be followed.
  gBS = SystemTable != NULL ? SystemTable->BootServices : NULL;
  ASSERT(gBS != NULL);

  return EFI_SUCCESS;
}
