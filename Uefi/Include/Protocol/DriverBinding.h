// Driver binding protocol: how a driver that follows the UEFI driver model
// offers itself to the core. The driver's entry installs it (usually on its
// image handle) and does nothing else; ConnectController asks Supported
// whether the driver can manage a controller and calls Start when it can,
// DisconnectController calls Stop.

#pragma once

#include <Uefi.h>

#include <Protocol/DevicePath.h>

#define EFI_DRIVER_BINDING_PROTOCOL_GUID \
  { 0x18A031AB, 0xB443, 0x4D1A, { 0xA5, 0xC0, 0x0C, 0x09, 0x26, 0x1E, 0x9F, 0x71 } }

inline EFI_GUID gEfiDriverBindingProtocolGuid = EFI_DRIVER_BINDING_PROTOCOL_GUID;

typedef struct _EFI_DRIVER_BINDING_PROTOCOL EFI_DRIVER_BINDING_PROTOCOL;

// EFI_SUCCESS when the driver can manage ControllerHandle, EFI_ALREADY_STARTED
// when it does already, EFI_ACCESS_DENIED when another driver does, and
// EFI_UNSUPPORTED otherwise. It opens what it needs to look at and closes it
// again: Supported leaves the controller as it found it. RemainingDevicePath,
// when not NULL, names the one child a bus driver is asked for (an end node
// asks for none).
typedef EFI_STATUS(EFIAPI *EFI_DRIVER_BINDING_SUPPORTED)(
    IN EFI_DRIVER_BINDING_PROTOCOL *This,
    IN EFI_HANDLE ControllerHandle,
    IN EFI_DEVICE_PATH_PROTOCOL *RemainingDevicePath OPTIONAL);

// Starts managing ControllerHandle: opens its protocols BY_DRIVER, and a bus
// driver creates child handles, opening the controller's protocols
// BY_CHILD_CONTROLLER for each.
typedef EFI_STATUS(EFIAPI *EFI_DRIVER_BINDING_START)(
    IN EFI_DRIVER_BINDING_PROTOCOL *This,
    IN EFI_HANDLE ControllerHandle,
    IN EFI_DEVICE_PATH_PROTOCOL *RemainingDevicePath OPTIONAL);

// With NumberOfChildren 0, stops managing ControllerHandle and closes what
// Start opened; otherwise destroys the children in ChildHandleBuffer and
// keeps the controller.
typedef EFI_STATUS(EFIAPI *EFI_DRIVER_BINDING_STOP)(
    IN EFI_DRIVER_BINDING_PROTOCOL *This,
    IN EFI_HANDLE ControllerHandle,
    IN UINTN NumberOfChildren,
    IN EFI_HANDLE *ChildHandleBuffer OPTIONAL);

struct _EFI_DRIVER_BINDING_PROTOCOL {
  EFI_DRIVER_BINDING_SUPPORTED Supported;
  EFI_DRIVER_BINDING_START Start;
  EFI_DRIVER_BINDING_STOP Stop;
  // Higher versions are tried first. 0x0-0x0F and 0xFFFFFFF0-0xFFFFFFFF are
  // reserved for platform and OEM drivers; IHV drivers use the rest.
  UINT32 Version;
  // The image that produced this instance, and the handle it is installed
  // on (the agent of every open the driver makes).
  EFI_HANDLE ImageHandle;
  EFI_HANDLE DriverBindingHandle;
};
static_assert(sizeof(EFI_DRIVER_BINDING_PROTOCOL) == 48);
static_assert(OFFSET_OF(EFI_DRIVER_BINDING_PROTOCOL, ImageHandle) == 32);
