// The image services of the boot services table (LoadImage, StartImage,
// Exit, UnloadImage), provided by the image part of the DXE core model and
// called by the boot services part.

#pragma once

#include <Uefi.h>

#include <Protocol/DevicePath.h>

namespace host::dxe {

class ImageServices {
 public:
  virtual ~ImageServices() = default;

  virtual EFI_STATUS LoadImage(BOOLEAN BootPolicy, EFI_HANDLE ParentImageHandle,
                               EFI_DEVICE_PATH_PROTOCOL* DevicePath, VOID* SourceBuffer,
                               UINTN SourceSize, EFI_HANDLE* ImageHandle) = 0;
  virtual EFI_STATUS StartImage(EFI_HANDLE ImageHandle, UINTN* ExitDataSize,
                                CHAR16** ExitData) = 0;
  virtual EFI_STATUS Exit(EFI_HANDLE ImageHandle, EFI_STATUS ExitStatus, UINTN ExitDataSize,
                          CHAR16* ExitData) = 0;
  virtual EFI_STATUS UnloadImage(EFI_HANDLE ImageHandle) = 0;
};

}  // namespace host::dxe
