// The runtime services table, set by the library's constructor.

#pragma once

#include <Uefi.h>

extern EFI_RUNTIME_SERVICES *gRT;

// Sets gRT from the system table the image was started with.
EFI_STATUS EFIAPI UefiRuntimeServicesTableLibConstructor(IN EFI_HANDLE ImageHandle,
                                                         IN EFI_SYSTEM_TABLE *SystemTable);
