// A driver-model fixture image on PCI I/O, for the PCI layer's whole-run
// test: it binds to the test board's SATA endpoint (vendor 0x1F2E, device
// 0x0301) and to nothing else, enables memory decoding, writes and reads
// back a word of the endpoint's BAR 5 through PCI I/O, and marks the
// controller with the image test protocol while it is started.

#include <Uefi.h>

#include <IndustryStandard/Pci.h>
#include <Library/DebugLib.h>
#include <Library/UefiBootServicesTableLib.h>
#include <Library/UefiLib.h>
#include <Protocol/DriverBinding.h>
#include <Protocol/PciIo.h>

#include "ImageTest.h"

namespace {

constexpr UINT16 kVendor = 0x1F2E;
constexpr UINT16 kDevice = 0x0301;
constexpr UINT8 kBar = 5;
constexpr UINT64 kProbeOffset = 0x10;
constexpr UINT32 kProbe = 0x5A5AA5A5;

// Marker interface for gImageTestGuid. Its address matters, not its value: Stop must pass the same
// pointer that Start installed.
UINT32 mMark;

// Probes by opening PCI I/O the way Start will, so a controller held by another driver is turned
// down with the status of the open itself.
EFI_STATUS EFIAPI Supported(IN EFI_DRIVER_BINDING_PROTOCOL *This, IN EFI_HANDLE Controller,
                            IN EFI_DEVICE_PATH_PROTOCOL *RemainingDevicePath) {
  (VOID)RemainingDevicePath;
  EFI_PCI_IO_PROTOCOL *PciIo = NULL;
  EFI_STATUS Status = gBS->OpenProtocol(Controller, &gEfiPciIoProtocolGuid, (VOID **)&PciIo,
                                        This->DriverBindingHandle, Controller, EFI_OPEN_PROTOCOL_BY_DRIVER);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  UINT16 Ids[2] = {0, 0};
  // Two 16-bit reads from the vendor ID offset: Ids[0] gets the vendor and Ids[1] the device ID
  // that follows it.
  Status = PciIo->Pci.Read(PciIo, EfiPciIoWidthUint16, PCI_VENDOR_ID_OFFSET, 2, Ids);
  // Closed before the IDs are judged, so no path leaves it open. A BY_DRIVER open left here would
  // make the one in Start fail with EFI_ALREADY_STARTED.
  gBS->CloseProtocol(Controller, &gEfiPciIoProtocolGuid, This->DriverBindingHandle, Controller);
  if (EFI_ERROR(Status) || Ids[0] != kVendor || Ids[1] != kDevice) {
    return EFI_UNSUPPORTED;
  }
  return EFI_SUCCESS;
}

// Holds PCI I/O open BY_DRIVER on success, until Stop. Each step after the open runs only if the
// previous one succeeded, and the first error is what the caller gets.
EFI_STATUS EFIAPI Start(IN EFI_DRIVER_BINDING_PROTOCOL *This, IN EFI_HANDLE Controller,
                        IN EFI_DEVICE_PATH_PROTOCOL *RemainingDevicePath) {
  (VOID)RemainingDevicePath;
  EFI_PCI_IO_PROTOCOL *PciIo = NULL;
  EFI_STATUS Status = gBS->OpenProtocol(Controller, &gEfiPciIoProtocolGuid, (VOID **)&PciIo,
                                        This->DriverBindingHandle, Controller, EFI_OPEN_PROTOCOL_BY_DRIVER);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  // Memory decoding has to be on before the BAR accesses below can reach the endpoint.
  Status = PciIo->Attributes(PciIo, EfiPciIoAttributeOperationEnable, EFI_PCI_IO_ATTRIBUTE_MEMORY, NULL);
  UINT32 Word = kProbe;
  if (!EFI_ERROR(Status)) {
    Status = PciIo->Mem.Write(PciIo, EfiPciIoWidthUint32, kBar, kProbeOffset, 1, &Word);
  }
  // Cleared so that the logged word comes from the read and not from the value just written; it
  // logs as 0 if the write failed.
  Word = 0;
  if (!EFI_ERROR(Status)) {
    Status = PciIo->Mem.Read(PciIo, EfiPciIoWidthUint32, kBar, kProbeOffset, 1, &Word);
  }
  UINTN Segment = 0, Bus = 0, Device = 0, Function = 0;
  PciIo->GetLocation(PciIo, &Segment, &Bus, &Device, &Function);
  DEBUG((DEBUG_INFO, "PciBindingTestDxe: started on %x:%x:%x.%x, BAR %u word 0x%x (%r)\n", Segment, Bus,
         Device, Function, kBar, Word, Status));
  if (!EFI_ERROR(Status)) {
    Status = gBS->InstallProtocolInterface(&Controller, &gImageTestGuid, EFI_NATIVE_INTERFACE, &mMark);
  }
  // Covers a failed PCI access as well as a failed install. In both cases no marker is on the
  // controller, so giving up PCI I/O ends the driver's hold on it.
  if (EFI_ERROR(Status)) {
    gBS->CloseProtocol(Controller, &gEfiPciIoProtocolGuid, This->DriverBindingHandle, Controller);
  }
  return Status;
}

// Undoes Start in reverse. If the marker can't be removed, PCI I/O stays open and the controller
// still counts as managed.
EFI_STATUS EFIAPI Stop(IN EFI_DRIVER_BINDING_PROTOCOL *This, IN EFI_HANDLE Controller,
                       IN UINTN NumberOfChildren, IN EFI_HANDLE *ChildHandleBuffer) {
  (VOID)NumberOfChildren;
  (VOID)ChildHandleBuffer;
  EFI_STATUS Status = gBS->UninstallProtocolInterface(Controller, &gImageTestGuid, &mMark);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  return gBS->CloseProtocol(Controller, &gEfiPciIoProtocolGuid, This->DriverBindingHandle, Controller);
}

// The two NULLs are the image and binding handles, which EfiLibInstallDriverBinding fills in; the
// functions above need the latter as their agent handle.
EFI_DRIVER_BINDING_PROTOCOL mBinding = {Supported, Start, Stop, 0x10, NULL, NULL};

}  // namespace

EFI_STATUS EFIAPI PciBindingTestDxeEntry(IN EFI_HANDLE ImageHandle, IN EFI_SYSTEM_TABLE *SystemTable) {
  return EfiLibInstallDriverBinding(ImageHandle, SystemTable, &mBinding, ImageHandle);
}
