#include <PiDxe.h>

#include <Guid/DxeServices.h>
#include <Library/BaseMemoryLib.h>
#include <Library/DebugLib.h>
#include <Library/DxeServicesTableLib.h>

DXE_SERVICES *gDS;

// The table is looked up here rather than through UefiLib, whose
// EfiGetSystemConfigurationTable needs gST: this constructor must not
// depend on the order of the others.
EFI_STATUS EFIAPI DxeServicesTableLibConstructor(IN EFI_HANDLE ImageHandle,
                                                 IN EFI_SYSTEM_TABLE *SystemTable) {
  (VOID)ImageHandle;
  gDS = NULL;
  ASSERT(SystemTable != NULL);
  if (SystemTable == NULL) {
    return EFI_INVALID_PARAMETER;
  }
  for (UINTN Index = 0; Index < SystemTable->NumberOfTableEntries; Index++) {
    EFI_CONFIGURATION_TABLE *Entry = &SystemTable->ConfigurationTable[Index];
    if (CompareGuid(&Entry->VendorGuid, &gEfiDxeServicesTableGuid)) {
      gDS = static_cast<DXE_SERVICES *>(Entry->VendorTable);
      break;
    }
  }
  // The entry shim asserts the failure.
  return gDS != NULL ? EFI_SUCCESS : EFI_NOT_FOUND;
}
