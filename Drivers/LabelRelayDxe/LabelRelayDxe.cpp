// The entry of LabelRelayDxe, and its wait for the label service.

#include <Library/DebugLib.h>
#include <Library/MemoryAllocationLib.h>
#include <Library/UefiBootServicesTableLib.h>
#include <Library/UefiLib.h>

#include "LabelRelayDxe.h"

namespace {

// Sets up the protocol notify that runs the relay once SILK_PROTOCOL is
// installed.
EFI_STATUS WaitForSilkProtocol(VOID) {
  LABEL_RELAY_PRIVATE_DATA *Private =
      (LABEL_RELAY_PRIVATE_DATA *)AllocateZeroPool(sizeof(LABEL_RELAY_PRIVATE_DATA));
  // AllocateZeroPool returns NULL when the pool is used up; nothing has been registered yet, so
  // there is nothing to undo.
  if (Private == NULL) {
    return EFI_OUT_OF_RESOURCES;
  }
  // The callback compares this mark before it uses its Context, so it has to be set before the
  // event exists.
  Private->Signature = LABEL_RELAY_PRIVATE_SIGNATURE;
  Private->SilkProtocolEvent = EfiCreateProtocolNotifyEvent(
      &gSilkProtocolGuid, TPL_CALLBACK, LabelRelayOnSilkProtocol, Private, &Private->SilkProtocolRegistration);
  // No event means no callback will ever free the record, so it is freed here. After success the
  // record belongs to LabelRelayOnSilkProtocol.
  if (Private->SilkProtocolEvent == NULL) {
    FreePool(Private);
    return EFI_OUT_OF_RESOURCES;
  }
  return EFI_SUCCESS;
}

}  // namespace

EFI_STATUS EFIAPI LabelRelayDxeEntryPoint(IN EFI_HANDLE ImageHandle, IN EFI_SYSTEM_TABLE *SystemTable) {
  (VOID)ImageHandle;
  (VOID)SystemTable;

  SILK_PROTOCOL *Silk = NULL;
  EFI_STATUS Status = gBS->LocateProtocol(&gSilkProtocolGuid, NULL, (VOID **)&Silk);
  if (!EFI_ERROR(Status) && Silk != NULL) {
    return RelaySilkTable(Silk);
  }
  // Only EFI_NOT_FOUND starts the wait. If the wait cannot be set up, Status still holds the
  // locate's result, and that is what gets logged and returned.
  if (Status == EFI_NOT_FOUND && !EFI_ERROR(WaitForSilkProtocol())) {
    DEBUG((DEBUG_INFO, "[%a] no label service yet: the channel map follows it\n", __func__));
    return EFI_SUCCESS;
  }
  DEBUG((DEBUG_ERROR, "[%a][%dL] LocateSilkProtocol %r\n", __func__, __LINE__, Status));
  // A locate that succeeds but yields a NULL interface must not look like success, so it becomes
  // EFI_NOT_FOUND.
  return EFI_ERROR(Status) ? Status : EFI_NOT_FOUND;
}

VOID EFIAPI LabelRelayOnSilkProtocol(IN EFI_EVENT Event, IN VOID *Context) {
  LABEL_RELAY_PRIVATE_DATA *Private = (LABEL_RELAY_PRIVATE_DATA *)Context;
  if (Private == NULL || Private->Signature != LABEL_RELAY_PRIVATE_SIGNATURE) {
    DEBUG((DEBUG_ERROR, "[%a] called without the driver's record\n", __func__));
    return;
  }
  SILK_PROTOCOL *Silk = NULL;
  // Searching by the registration finds only instances installed since the notify was registered.
  EFI_STATUS Status = gBS->LocateProtocol(&gSilkProtocolGuid, Private->SilkProtocolRegistration, (VOID **)&Silk);
  if (EFI_ERROR(Status) || Silk == NULL) {
    return;  // not installed yet
  }
  // The wait ends before the relay runs, so a later install triggers nothing. Silk is a local copy
  // of the pointer and outlives the record.
  gBS->CloseEvent(Event);
  FreePool(Private);
  (VOID)RelaySilkTable(Silk);
}
