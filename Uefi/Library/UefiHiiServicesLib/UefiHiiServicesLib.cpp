#include <Library/UefiHiiServicesLib.h>

#include <Library/DebugLib.h>
#include <Library/UefiBootServicesTableLib.h>

EFI_HII_STRING_PROTOCOL *gHiiString = NULL;
EFI_HII_DATABASE_PROTOCOL *gHiiDatabase = NULL;
EFI_HII_CONFIG_ROUTING_PROTOCOL *gHiiConfigRouting = NULL;
EFI_HII_FONT_PROTOCOL *gHiiFont = NULL;
EFI_HII_IMAGE_PROTOCOL *gHiiImage = NULL;

namespace {

template <typename Protocol>
EFI_STATUS Locate(IN EFI_GUID *Guid, OUT Protocol **Interface) {
  *Interface = NULL;
  EFI_STATUS Status = gBS->LocateProtocol(Guid, NULL, (VOID **)Interface);
  if (EFI_ERROR(Status)) {
    *Interface = NULL;
  }
  return Status;
}

}  // namespace

EFI_STATUS EFIAPI UefiHiiServicesLibConstructor(IN EFI_HANDLE ImageHandle,
                                                IN EFI_SYSTEM_TABLE *SystemTable) {
  (VOID)ImageHandle;
  (VOID)SystemTable;
  EFI_STATUS Status = Locate(&gEfiHiiStringProtocolGuid, &gHiiString);
  ASSERT_EFI_ERROR(Status);
  Status = Locate(&gEfiHiiDatabaseProtocolGuid, &gHiiDatabase);
  ASSERT_EFI_ERROR(Status);
  Locate(&gEfiHiiConfigRoutingProtocolGuid, &gHiiConfigRouting);
  Locate(&gEfiHiiFontProtocolGuid, &gHiiFont);
  Locate(&gEfiHiiImageProtocolGuid, &gHiiImage);
  return EFI_SUCCESS;
}
