/*
 * Implements a driver binding whose behaviour is read from a configuration record. The entry picks
 * the record, from the test's table or a private copy of the defaults, and then installs the
 * binding. From there the core calls Supported, Start and Stop, which share gConfig and count
 * their calls in it. Start opens the configured protocol and hangs a pool record on a new child
 * handle or on the controller itself; Stop finds that record again through the handle database,
 * removes it and closes the protocol.
 */
#include "TestBindingLib.h"

#include <Library/BaseMemoryLib.h>
#include <Library/DebugLib.h>
#include <Library/MemoryAllocationLib.h>
#include <Library/UefiBootServicesTableLib.h>
#include <Library/UefiLib.h>
#include <ModuleInfo.h>
#include <Protocol/DevicePath.h>
#include <Protocol/DriverBinding.h>
#include <Protocol/LoadedImage.h>

namespace {

// What each slot does when the test gives no table.
const IMAGE_TEST_BINDING kDefaults[ImageTestBindingCount] = {
    {0x10, EFI_OPEN_PROTOCOL_BY_DRIVER, IMAGE_TEST_CONTROLLER_GUID, TRUE, TRUE, EFI_SUCCESS,
     EFI_SUCCESS, 0, 0, 0, NULL},
    {0x10, EFI_OPEN_PROTOCOL_BY_DRIVER | EFI_OPEN_PROTOCOL_EXCLUSIVE, IMAGE_TEST_CHILD_GUID, FALSE,
     FALSE, EFI_SUCCESS, EFI_SUCCESS, 0, 0, 0, NULL},
};

IMAGE_TEST_BINDING_SLOT gSlot;
IMAGE_TEST_BINDING gDefaults;  // the slot's defaults, when there is no table
// Points into the test's table or at gDefaults. The callbacks read it and write their counts
// through it, so it must be set before the binding is installed and stay valid as long as the
// driver can be called.
IMAGE_TEST_BINDING *gConfig;
EFI_DRIVER_BINDING_PROTOCOL gBinding;

// The test controller an entry makes: a marker for its protocol, and a
// vendor hardware node naming the controller protocol as its device path.
UINT8 gControllerMarker;
// Code walking a device path steps from node to node by length, so End has to follow Vendor
// directly. The object is global because the handle database keeps the pointer, not a copy.
struct {
  VENDOR_DEVICE_PATH Vendor;
  EFI_DEVICE_PATH_PROTOCOL End;
} gControllerPath;

VOID SetNode(EFI_DEVICE_PATH_PROTOCOL *Node, UINT8 Type, UINT8 SubType, UINT16 Length) {
  Node->Type = Type;
  Node->SubType = SubType;
  // The length is stored as two bytes, low byte first. The vendor node, a 4-byte header and a
  // 16-byte GUID, has length 20, stored as 0x14, 0x00.
  Node->Length[0] = static_cast<UINT8>(Length & 0xFF);
  Node->Length[1] = static_cast<UINT8>(Length >> 8);
}

EFI_STATUS MakeController(VOID) {
  SetNode(&gControllerPath.Vendor.Header, HARDWARE_DEVICE_PATH, HW_VENDOR_DP,
          sizeof(gControllerPath.Vendor));
  CopyGuid(&gControllerPath.Vendor.Guid, &gImageTestControllerGuid);
  SetNode(&gControllerPath.End, END_DEVICE_PATH_TYPE, END_ENTIRE_DEVICE_PATH_SUBTYPE,
          END_DEVICE_PATH_LENGTH);
  // A NULL handle asks the core to create a new one, which receives both protocols or neither.
  EFI_HANDLE Controller = NULL;
  return gBS->InstallMultipleProtocolInterfaces(&Controller, &gImageTestControllerGuid,
                                                &gControllerMarker, &gEfiDevicePathProtocolGuid,
                                                &gControllerPath, NULL);
}

// The driver's own claim on the controller, used by Supported and Start. The interface is
// discarded; what counts is the open entry recorded under the binding handle.
EFI_STATUS OpenBinds(EFI_HANDLE Controller) {
  VOID *Interface = NULL;
  return gBS->OpenProtocol(Controller, &gConfig->Binds, &Interface, gBinding.DriverBindingHandle,
                           Controller, gConfig->OpenAttributes);
}

// Records Child as a child of Controller. The core relies on such entries to find the children it
// hands to Stop.
EFI_STATUS OpenBindsForChild(EFI_HANDLE Controller, EFI_HANDLE Child) {
  VOID *Interface = NULL;
  return gBS->OpenProtocol(Controller, &gConfig->Binds, &Interface, gBinding.DriverBindingHandle,
                           Child, EFI_OPEN_PROTOCOL_BY_CHILD_CONTROLLER);
}

// For must match the open being undone: the controller itself after OpenBinds, the child after
// OpenBindsForChild.
VOID CloseBinds(EFI_HANDLE Controller, EFI_HANDLE For) {
  gBS->CloseProtocol(Controller, &gConfig->Binds, gBinding.DriverBindingHandle, For);
}

// Returns NULL if the handle lacks the protocol. A GET_PROTOCOL open needs no matching close.
IMAGE_TEST_BINDING_RECORD *RecordOn(EFI_HANDLE Handle, EFI_GUID *Protocol) {
  VOID *Record = NULL;
  EFI_STATUS Status = gBS->OpenProtocol(Handle, Protocol, &Record, gBinding.DriverBindingHandle,
                                        Handle, EFI_OPEN_PROTOCOL_GET_PROTOCOL);
  return EFI_ERROR(Status) ? NULL : static_cast<IMAGE_TEST_BINDING_RECORD *>(Record);
}

EFI_STATUS EFIAPI TestBindingSupported(IN EFI_DRIVER_BINDING_PROTOCOL *This,
                                       IN EFI_HANDLE Controller,
                                       IN EFI_DEVICE_PATH_PROTOCOL *RemainingDevicePath) {
  (VOID)This;
  (VOID)RemainingDevicePath;
  // Counted before the open, so refused controllers are included.
  gConfig->SupportedCalls++;
  EFI_STATUS Status = OpenBinds(Controller);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  // Start opens the protocol again, and would get EFI_ALREADY_STARTED if this driver's BY_DRIVER
  // open were still there.
  CloseBinds(Controller, Controller);
  return EFI_SUCCESS;
}

// A bus-like driver's child: a new handle with the record as its child
// protocol, for which the controller's protocol is opened.
EFI_STATUS CreateChild(EFI_HANDLE Controller, IMAGE_TEST_BINDING_RECORD *Record) {
  EFI_HANDLE Child = NULL;
  EFI_STATUS Status = gBS->InstallProtocolInterface(&Child, &gImageTestChildGuid,
                                                    EFI_NATIVE_INTERFACE, Record);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  // Comes after the install because the child handle must exist before an open can name it.
  Status = OpenBindsForChild(Controller, Child);
  if (EFI_ERROR(Status)) {
    // Removing its sole protocol also deletes the child handle. The record is left to the caller,
    // which frees it.
    gBS->UninstallProtocolInterface(Child, &gImageTestChildGuid, Record);
  }
  return Status;
}

// Takes the controller, then allocates the record, then publishes it; a failure gives back what
// was taken before. On success the installed interface is what keeps track of the record until
// Stop.
EFI_STATUS EFIAPI TestBindingStart(IN EFI_DRIVER_BINDING_PROTOCOL *This, IN EFI_HANDLE Controller,
                                   IN EFI_DEVICE_PATH_PROTOCOL *RemainingDevicePath) {
  (VOID)This;
  (VOID)RemainingDevicePath;
  gConfig->StartCalls++;
  EFI_STATUS Status = OpenBinds(Controller);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  auto *Record =
      static_cast<IMAGE_TEST_BINDING_RECORD *>(AllocateZeroPool(sizeof(IMAGE_TEST_BINDING_RECORD)));
  if (Record == NULL) {
    CloseBinds(Controller, Controller);
    return EFI_OUT_OF_RESOURCES;
  }
  Record->Signature = IMAGE_TEST_BINDING_RECORD_SIGNATURE;
  Record->Slot = gSlot;
  Record->Controller = Controller;
  if (gConfig->CreatesChild) {
    Status = CreateChild(Controller, Record);
  } else {
    Status = gBS->InstallProtocolInterface(&Controller, &gImageTestStartedGuid,
                                           EFI_NATIVE_INTERFACE, Record);
  }
  // Neither branch frees the record when it fails, so both are cleaned up here.
  if (EFI_ERROR(Status)) {
    FreePool(Record);
    CloseBinds(Controller, Controller);
    return Status;
  }
  DEBUG((DEBUG_INFO, "%a: started on %p\n", gEfiCallerBaseName, Controller));
  return EFI_SUCCESS;
}

// Takes apart what CreateChild built, starting with the link to the parent.
EFI_STATUS StopChild(EFI_HANDLE Controller, EFI_HANDLE Child) {
  IMAGE_TEST_BINDING_RECORD *Record = RecordOn(Child, &gImageTestChildGuid);
  if (Record == NULL) {
    return EFI_DEVICE_ERROR;
  }
  CloseBinds(Controller, Child);
  EFI_STATUS Status = gBS->UninstallProtocolInterface(Child, &gImageTestChildGuid, Record);
  if (EFI_ERROR(Status)) {
    // The child is still there, so its link to the controller is restored and a later Stop can
    // find it again.
    OpenBindsForChild(Controller, Child);
    return EFI_DEVICE_ERROR;
  }
  // Freed only after the uninstall, since until then the child's interface points at it.
  FreePool(Record);
  return EFI_SUCCESS;
}

// For a bus driver the core calls this first with the children and then, once they are gone, with
// none. With the defaults of slot A, disconnecting a started controller passes 1 child and then 0,
// so StopCalls rises by 2.
EFI_STATUS EFIAPI TestBindingStop(IN EFI_DRIVER_BINDING_PROTOCOL *This, IN EFI_HANDLE Controller,
                                  IN UINTN NumberOfChildren, IN EFI_HANDLE *ChildHandleBuffer) {
  (VOID)This;
  gConfig->StopCalls++;
  if (EFI_ERROR(gConfig->StopStatus)) {
    return gConfig->StopStatus;
  }
  if (NumberOfChildren > 0) {
    EFI_STATUS Result = EFI_SUCCESS;
    // One failing child doesn't keep the others from being stopped, but the call as a whole then
    // reports EFI_DEVICE_ERROR.
    for (UINTN Index = 0; Index < NumberOfChildren; Index++) {
      if (EFI_ERROR(StopChild(Controller, ChildHandleBuffer[Index]))) {
        Result = EFI_DEVICE_ERROR;
      }
    }
    return Result;
  }
  // A bus-like driver has its records on the children, so for it only the controller's protocol is
  // left to close.
  if (!gConfig->CreatesChild) {
    IMAGE_TEST_BINDING_RECORD *Record = RecordOn(Controller, &gImageTestStartedGuid);
    // The uninstall is tried only when a record was found. On either failure the protocol stays
    // open and the driver keeps the controller.
    if (Record == NULL ||
        EFI_ERROR(gBS->UninstallProtocolInterface(Controller, &gImageTestStartedGuid, Record))) {
      return EFI_DEVICE_ERROR;
    }
    FreePool(Record);
  }
  CloseBinds(Controller, Controller);
  DEBUG((DEBUG_INFO, "%a: stopped on %p\n", gEfiCallerBaseName, Controller));
  return EFI_SUCCESS;
}

// Agrees to go; the core stops the driver wherever it still runs.
EFI_STATUS EFIAPI TestBindingUnload(IN EFI_HANDLE ImageHandle) {
  (VOID)ImageHandle;
  return EFI_SUCCESS;
}

}  // namespace

EFI_STATUS EFIAPI TestBindingEntry(IN EFI_HANDLE ImageHandle, IN IMAGE_TEST_BINDING_SLOT Slot) {
  // Slot indexes both the test's table and kDefaults.
  ASSERT(Slot < ImageTestBindingCount);
  gSlot = Slot;
  IMAGE_TEST_BINDINGS *Table = NULL;
  EfiGetSystemConfigurationTable(&gImageTestBindingGuid, reinterpret_cast<VOID **>(&Table));
  // The lookup's status isn't needed: Table is NULL when no such table is installed.
  if (Table != NULL) {
    gConfig = &Table->Driver[Slot];
  } else {
    // Copied because kDefaults is const, while the callbacks count in the record.
    CopyMem(&gDefaults, &kDefaults[Slot], sizeof(gDefaults));
    gConfig = &gDefaults;
  }

  gBinding.Supported = TestBindingSupported;
  gBinding.Start = TestBindingStart;
  gBinding.Stop = TestBindingStop;
  gBinding.Version = gConfig->Version;
  // Puts the binding on the image's own handle and fills in the handles in gBinding, which the
  // open and close helpers use as agent.
  EFI_STATUS Status = EfiLibInstallDriverBinding(ImageHandle, gST, &gBinding, ImageHandle);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  gConfig->BindingHandle = gBinding.DriverBindingHandle;

  EFI_LOADED_IMAGE_PROTOCOL *LoadedImage = NULL;
  Status = gBS->HandleProtocol(ImageHandle, &gEfiLoadedImageProtocolGuid,
                               reinterpret_cast<VOID **>(&LoadedImage));
  if (EFI_ERROR(Status)) {
    return Status;
  }
  // Without an Unload function the core refuses to unload an image that has started.
  LoadedImage->Unload = TestBindingUnload;

  if (gConfig->MakesController) {
    Status = MakeController();
    if (EFI_ERROR(Status)) {
      return Status;
    }
  }
  // Returned last, so an error chosen by the test arrives with the binding already installed.
  return gConfig->EntryStatus;
}
