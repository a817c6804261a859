// The image's own handle and the system and boot services tables, set by
// the library's constructor before anything else of the image runs.

#pragma once

#include <Uefi.h>

extern EFI_HANDLE gImageHandle;
extern EFI_SYSTEM_TABLE *gST;
extern EFI_BOOT_SERVICES *gBS;

// Sets gImageHandle, gST and gBS from the image's entry arguments. The
// entry shim of an image calls it first; a unit test calls it with its own
// tables.
EFI_STATUS EFIAPI UefiBootServicesTableLibConstructor(IN EFI_HANDLE ImageHandle,
                                                      IN EFI_SYSTEM_TABLE *SystemTable);
