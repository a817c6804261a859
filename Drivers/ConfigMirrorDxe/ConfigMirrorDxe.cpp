// The entry of ConfigMirrorDxe: every step runs in this order, and a step
// that fails is logged and the next one runs. What the BMC receives comes
// in the order the BMC expects it: the setting result (file 28), the
// certificate result (file 44), change finished, the registry when needed
// (file 25), the current values (file 26).

#include "ConfigMirrorDxe.h"

#include <Library/PlatformSupport/BmcFileTransfer.h>
#include <Library/CertStoreLib.h>
#include <Library/DebugLib.h>
#include <Library/UefiRuntimeServicesTableLib.h>

#include "AttributeRegistry.h"
#include "CertSync.h"
#include "CustomBmcName.h"
#include "CustomDefaults.h"
#include "RegistryPublish.h"
#include "SettingApply.h"
#include "SetupRecords.h"

EFI_STATUS EFIAPI ConfigMirrorDxeEntry(IN EFI_HANDLE ImageHandle, IN EFI_SYSTEM_TABLE *SystemTable) {
  (VOID)ImageHandle;
  (VOID)SystemTable;

  SetCoreIsolateOnlineMenuShow(TRUE);
  ReadBoardIdentity();
  CheckDefaultVariable();

  if (IsFileChanged()) {
    ApplySettingFile();
  } else {
    DEBUG((DEBUG_ERROR, "File No Changed return \n"));
  }

  EFI_STATUS SeedStatus = CertStoreUseTrngSeedSource();
  if (EFI_ERROR(SeedStatus)) {
    DEBUG((DEBUG_ERROR, "Random seed source not available, Status = %r\n", SeedStatus));
  }
  SyncCertificatesWithBmc();
  // OpenSSL is done with: nothing of it may outlive the image.
  CertStoreReleaseTrngSeedSource();

  FreeItemLists();

  EFI_STATUS Status = ChangeFinished();
  if (EFI_ERROR(Status)) {
    DEBUG((DEBUG_ERROR, "ChangeFinished Error ,Status = %r\n", Status));
  }

  // The Setup read that selects the version query's form: its status is
  // the entry's when no file goes to the BMC after it.
  SETUP_VAR_DATA Setup;
  EFI_STATUS ReturnStatus = ReadSetupRecord(&Setup);
  BOOLEAN SameVersion = CheckRegistryVersion();
  BOOLEAN NameWritten = SyncCustomBmcName();
  if (!SameVersion || NameWritten) {
    ReturnStatus = PublishRegistry();
  }

  BOOLEAN ValuesSent = FALSE;
  Status = PublishCurrentValues(&ValuesSent);
  if (ValuesSent) {
    ReturnStatus = Status;
  }

  LoadCustomDefaults();
  SetCustomDefaults();

  if (gRebootFlag) {
    DEBUG((DEBUG_ERROR, "Setup is set by webUI, restart!!!\n"));
    gRT->ResetSystem(EfiResetCold, EFI_SUCCESS, 0, NULL);
  }

  DEBUG((DEBUG_ERROR, "ConfigMirrorDxe End\n"));
  return ReturnStatus;
}
