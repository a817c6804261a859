// Counts boots in the non-volatile variable BootCount and asks for a cold
// reset in the first boot only, so a two-boot run shows what survives a
// reset (variables) and what does not (globals). A board that stores
// ResetUntilBoot (UINT32) makes it reset at every boot before that one, for
// runs of many boots.

#include <Uefi.h>

#include <Library/DebugLib.h>
#include <Library/UefiRuntimeServicesTableLib.h>

#include "ImageTest.h"

STATIC UINT32 mEntries;

EFI_STATUS EFIAPI ResetOnceTestDxeEntry(IN EFI_HANDLE ImageHandle, IN EFI_SYSTEM_TABLE *SystemTable) {
  (VOID)ImageHandle;
  (VOID)SystemTable;
  mEntries++;
  UINT32 BootCount = 0;
  UINTN Size = sizeof(BootCount);
  EFI_STATUS Status = gRT->GetVariable(u"BootCount", &gImageTestGuid, NULL, &Size, &BootCount);
  if (EFI_ERROR(Status)) {
    BootCount = 0;
  }
  BootCount++;
  Status = gRT->SetVariable(u"BootCount", &gImageTestGuid,
                            EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS,
                            sizeof(BootCount), &BootCount);
  DEBUG((DEBUG_INFO, "ResetOnceTestDxe: boot %u, entry %u of this image\n", BootCount, mEntries));
  if (EFI_ERROR(Status)) {
    return Status;
  }
  UINT32 ResetUntil = 2;
  Size = sizeof(ResetUntil);
  gRT->GetVariable(u"ResetUntilBoot", &gImageTestGuid, NULL, &Size, &ResetUntil);
  if (BootCount < ResetUntil) {
    gRT->ResetSystem(EfiResetCold, EFI_SUCCESS, 0, NULL);
  }
  return EFI_SUCCESS;
}
