// The DXE services table, found by the library's constructor among the
// configuration tables of the system table.

#pragma once

#include <PiDxe.h>

extern DXE_SERVICES *gDS;

// Sets gDS from the configuration table gEfiDxeServicesTableGuid.
// EFI_NOT_FOUND, with gDS NULL, when the system table has none.
EFI_STATUS EFIAPI DxeServicesTableLibConstructor(IN EFI_HANDLE ImageHandle,
                                                 IN EFI_SYSTEM_TABLE *SystemTable);
