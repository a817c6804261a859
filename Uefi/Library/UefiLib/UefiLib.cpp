/*
 * Wraps common boot-time work on the gBS and gST tables: looking up a configuration table,
 * creating events, publishing a driver binding and printing to the console. The named-event pair
 * uses a protocol GUID as the event's name: listening registers for installs of that GUID, and
 * signalling briefly installs an interface under it. Pointer parameters are tested again after
 * their ASSERT, so a build with ASSERT disabled still gets an error value instead of a NULL
 * dereference.
 */
#include <Uefi.h>

#include <Guid/EventGroup.h>
#include <Library/BaseMemoryLib.h>
#include <Library/DebugLib.h>
#include <Library/PrintLib.h>
#include <Library/UefiBootServicesTableLib.h>
#include <Library/UefiLib.h>
#include <Protocol/SimpleTextOut.h>

EFI_STATUS EFIAPI EfiGetSystemConfigurationTable(IN EFI_GUID *TableGuid, OUT VOID **Table) {
  ASSERT(TableGuid != NULL);
  ASSERT(Table != NULL);
  if (TableGuid == NULL || Table == NULL) {
    return EFI_INVALID_PARAMETER;
  }
  *Table = NULL;
  // The first matching GUID wins. With no entries or no match, the caller sees EFI_NOT_FOUND and
  // the NULL stored above.
  for (UINTN Index = 0; Index < gST->NumberOfTableEntries; Index++) {
    if (CompareGuid(TableGuid, &gST->ConfigurationTable[Index].VendorGuid)) {
      *Table = gST->ConfigurationTable[Index].VendorTable;
      // The caller receives the table's own pointer, not a copy, so it must not free it.
      return EFI_SUCCESS;
    }
  }
  return EFI_NOT_FOUND;
}

VOID EFIAPI EfiEventEmptyFunction(IN EFI_EVENT Event, IN VOID *Context) {
  (VOID)Event;
  (VOID)Context;
}

EFI_STATUS EFIAPI EfiCreateEventReadyToBootEx(IN EFI_TPL NotifyTpl,
                                              IN EFI_EVENT_NOTIFY NotifyFunction OPTIONAL,
                                              IN VOID *NotifyContext OPTIONAL,
                                              OUT EFI_EVENT *ReadyToBootEvent) {
  ASSERT(ReadyToBootEvent != NULL);
  if (ReadyToBootEvent == NULL) {
    return EFI_INVALID_PARAMETER;
  }
  // CreateEventEx was added to the boot services in UEFI 2.0, so on an older table the call below
  // would read past its end.
  if (gST->Hdr.Revision < EFI_2_00_SYSTEM_TABLE_REVISION) {
    DEBUG((DEBUG_ERROR, "EFI 1.1 has no ReadyToBoot event group\n"));
    return EFI_UNSUPPORTED;
  }
  // A signal event needs a notify function.
  return gBS->CreateEventEx(EVT_NOTIFY_SIGNAL, NotifyTpl,
                            NotifyFunction != NULL ? NotifyFunction : EfiEventEmptyFunction,
                            NotifyContext, &gEfiEventReadyToBootGuid, ReadyToBootEvent);
}

EFI_EVENT EFIAPI EfiCreateProtocolNotifyEvent(IN EFI_GUID *ProtocolGuid, IN EFI_TPL NotifyTpl,
                                              IN EFI_EVENT_NOTIFY NotifyFunction,
                                              IN VOID *NotifyContext OPTIONAL,
                                              OUT VOID **Registration) {
  ASSERT(ProtocolGuid != NULL);
  ASSERT(NotifyFunction != NULL);
  ASSERT(Registration != NULL);
  if (ProtocolGuid == NULL || NotifyFunction == NULL || Registration == NULL) {
    return NULL;
  }

  EFI_EVENT Event = NULL;
  EFI_STATUS Status =
      gBS->CreateEvent(EVT_NOTIFY_SIGNAL, NotifyTpl, NotifyFunction, NotifyContext, &Event);
  ASSERT_EFI_ERROR(Status);
  if (EFI_ERROR(Status)) {
    return NULL;
  }

  // The event has to exist before it can be registered. Registration receives the key that a
  // notify function can pass to LocateProtocol to find newly installed instances.
  Status = gBS->RegisterProtocolNotify(ProtocolGuid, Event, Registration);
  ASSERT_EFI_ERROR(Status);
  if (EFI_ERROR(Status)) {
    // An unregistered event would never be signalled by an install, so it is closed here and the
    // caller gets NULL.
    gBS->CloseEvent(Event);
    return NULL;
  }

  // A first pass over the instances installed before the registration.
  gBS->SignalEvent(Event);
  return Event;
}

EFI_STATUS EFIAPI EfiNamedEventListen(IN CONST EFI_GUID *Name, IN EFI_TPL NotifyTpl,
                                      IN EFI_EVENT_NOTIFY NotifyFunction,
                                      IN CONST VOID *NotifyContext OPTIONAL,
                                      OUT VOID *Registration OPTIONAL) {
  ASSERT(Name != NULL);
  ASSERT(NotifyFunction != NULL);
  ASSERT(NotifyTpl <= TPL_HIGH_LEVEL);
  if (Name == NULL || NotifyFunction == NULL) {
    return EFI_INVALID_PARAMETER;
  }

  EFI_EVENT Event = NULL;
  EFI_STATUS Status = gBS->CreateEvent(EVT_NOTIFY_SIGNAL, NotifyTpl, NotifyFunction,
                                       const_cast<VOID *>(NotifyContext), &Event);
  ASSERT_EFI_ERROR(Status);
  if (EFI_ERROR(Status)) {
    return Status;
  }

  // RegisterProtocolNotify must have somewhere to write its key, so a local takes it when the
  // caller passes NULL. Unlike EfiCreateProtocolNotifyEvent, there is no initial signal here, and
  // the event handle is not returned, so the listener stays registered after success.
  VOID *LocalRegistration = NULL;
  VOID **RegistrationSlot =
      Registration != NULL ? static_cast<VOID **>(Registration) : &LocalRegistration;
  Status = gBS->RegisterProtocolNotify(const_cast<EFI_GUID *>(Name), Event, RegistrationSlot);
  ASSERT_EFI_ERROR(Status);
  if (EFI_ERROR(Status)) {
    gBS->CloseEvent(Event);
  }
  return Status;
}

EFI_STATUS EFIAPI EfiNamedEventSignal(IN CONST EFI_GUID *Name) {
  ASSERT(Name != NULL);
  if (Name == NULL) {
    return EFI_INVALID_PARAMETER;
  }
  // A NULL handle makes the install create a new one, so signals of the same name do not collide
  // on a handle. The install itself is what triggers the listeners.
  EFI_HANDLE Handle = NULL;
  EFI_STATUS Status = gBS->InstallProtocolInterface(&Handle, const_cast<EFI_GUID *>(Name),
                                                    EFI_NATIVE_INTERFACE, NULL);
  ASSERT_EFI_ERROR(Status);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  // The interface pointer must match the NULL that was installed. Removing the handle's only
  // protocol also frees the handle.
  Status = gBS->UninstallProtocolInterface(Handle, const_cast<EFI_GUID *>(Name), NULL);
  ASSERT_EFI_ERROR(Status);
  return Status;
}

EFI_STATUS EFIAPI EfiLibInstallDriverBinding(IN CONST EFI_HANDLE ImageHandle,
                                             IN CONST EFI_SYSTEM_TABLE *SystemTable,
                                             IN EFI_DRIVER_BINDING_PROTOCOL *DriverBinding,
                                             IN EFI_HANDLE DriverBindingHandle) {
  (VOID)SystemTable;
  ASSERT(DriverBinding != NULL);
  if (DriverBinding == NULL) {
    return EFI_INVALID_PARAMETER;
  }
  // Both fields are filled in before the install, since the protocol is visible to others as soon
  // as that succeeds.
  DriverBinding->ImageHandle = ImageHandle;
  DriverBinding->DriverBindingHandle = DriverBindingHandle;
  // If DriverBindingHandle is NULL, a new handle is created and written back into the structure;
  // otherwise the protocol is added to the given handle. The structure must outlive the
  // installation, because its address is what gets published.
  EFI_STATUS Status = gBS->InstallProtocolInterface(&DriverBinding->DriverBindingHandle,
                                                    &gEfiDriverBindingProtocolGuid,
                                                    EFI_NATIVE_INTERFACE, DriverBinding);
  ASSERT_EFI_ERROR(Status);
  return Status;
}

UINTN EFIAPI Print(IN CONST CHAR16 *Format, ...) {
  ASSERT(Format != NULL);
  if (Format == NULL || gST == NULL || gST->ConOut == NULL) {
    return 0;
  }
  // The extra element holds the terminator. UnicodeVSPrint takes the size in bytes, hence sizeof,
  // and cuts longer text to fit.
  CHAR16 Buffer[UEFI_LIB_MAX_PRINT_LENGTH + 1];
  VA_LIST Marker;
  VA_START(Marker, Format);
  UINTN Length = UnicodeVSPrint(Buffer, sizeof(Buffer), Format, Marker);
  VA_END(Marker);
  EFI_STATUS Status = gST->ConOut->OutputString(gST->ConOut, Buffer);
  return EFI_ERROR(Status) ? 0 : Length;
}
