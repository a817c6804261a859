// The part of the UEFI library that drivers use: configuration tables, the
// ReadyToBoot event, protocol notification, named events, installing a
// driver binding and console output.

#pragma once

#include <Uefi.h>

#include <Protocol/DriverBinding.h>

// Sets *Table to the configuration table TableGuid names. EFI_NOT_FOUND,
// with *Table NULL, when the system table has none.
EFI_STATUS EFIAPI EfiGetSystemConfigurationTable(IN EFI_GUID *TableGuid, OUT VOID **Table);

// Creates an EVT_NOTIFY_SIGNAL event in the ReadyToBoot event group. A
// NULL NotifyFunction gets one that does nothing. EFI_UNSUPPORTED before
// UEFI 2.0, which has no event groups.
EFI_STATUS EFIAPI EfiCreateEventReadyToBootEx(IN EFI_TPL NotifyTpl,
                                              IN EFI_EVENT_NOTIFY NotifyFunction OPTIONAL,
                                              IN VOID *NotifyContext OPTIONAL,
                                              OUT EFI_EVENT *ReadyToBootEvent);

// Creates an event that calls NotifyFunction whenever ProtocolGuid is
// installed, registers it for the protocol (*Registration is the key for
// LocateHandle (ByRegisterNotify)) and signals it once, so the function
// also sees the instances installed already. Returns the event, or NULL
// when it could not be set up.
EFI_EVENT EFIAPI EfiCreateProtocolNotifyEvent(IN EFI_GUID *ProtocolGuid, IN EFI_TPL NotifyTpl,
                                              IN EFI_EVENT_NOTIFY NotifyFunction,
                                              IN VOID *NotifyContext OPTIONAL,
                                              OUT VOID **Registration);

// Named events: a GUID used as a protocol that is never really installed.
// A listener's NotifyFunction runs each time someone signals the name.
// Registration, when not NULL, points to the VOID * that receives the
// registration key.
EFI_STATUS EFIAPI EfiNamedEventListen(IN CONST EFI_GUID *Name, IN EFI_TPL NotifyTpl,
                                      IN EFI_EVENT_NOTIFY NotifyFunction,
                                      IN CONST VOID *NotifyContext OPTIONAL,
                                      OUT VOID *Registration OPTIONAL);

// Signals the named event: installs the Name protocol (with no interface)
// on a new handle and uninstalls it again.
EFI_STATUS EFIAPI EfiNamedEventSignal(IN CONST EFI_GUID *Name);

// A notify function that does nothing, for events that are only waited on
// or only need to exist.
VOID EFIAPI EfiEventEmptyFunction(IN EFI_EVENT Event, IN VOID *Context);

// What a driver-model driver's entry does: fills in the binding's
// ImageHandle and DriverBindingHandle and installs the binding on
// DriverBindingHandle (usually ImageHandle itself; NULL makes a new handle,
// which DriverBinding->DriverBindingHandle then holds). SystemTable is the
// entry's, for symmetry with the entry point.
EFI_STATUS EFIAPI EfiLibInstallDriverBinding(IN CONST EFI_HANDLE ImageHandle,
                                             IN CONST EFI_SYSTEM_TABLE *SystemTable,
                                             IN EFI_DRIVER_BINDING_PROTOCOL *DriverBinding,
                                             IN EFI_HANDLE DriverBindingHandle);
// The longest text Print writes, in characters; the rest is cut.
#define UEFI_LIB_MAX_PRINT_LENGTH 319

// Formats as UnicodeSPrint does and writes the text to the console output
// of the system table (gST->ConOut). Returns the number of characters
// written: 0 when there is no console or the console refused the text.
UINTN EFIAPI Print(IN CONST CHAR16 *Format, ...);
