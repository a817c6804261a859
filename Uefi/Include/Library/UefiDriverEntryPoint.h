// The entry point of a driver image.
//
// The build generates _ModuleEntryPoint for each image (fw_deliverable in
// cmake/Firmware.cmake), with the image's constructor list: it runs
// ProcessLibraryConstructorList, then ProcessModuleEntryPointList, and
// returns the status of the driver's entry function.

#pragma once

#include <Uefi.h>

extern "C" EFI_STATUS EFIAPI _ModuleEntryPoint(IN EFI_HANDLE ImageHandle,
                                               IN EFI_SYSTEM_TABLE *SystemTable);

// The library constructors in order; a failure is asserted and the rest
// still run.
VOID EFIAPI ProcessLibraryConstructorList(IN EFI_HANDLE ImageHandle,
                                          IN EFI_SYSTEM_TABLE *SystemTable);

// The driver's entry function.
EFI_STATUS EFIAPI ProcessModuleEntryPointList(IN EFI_HANDLE ImageHandle,
                                              IN EFI_SYSTEM_TABLE *SystemTable);

// Ends the image from anywhere inside its entry function, as if that
// function had returned Status: gBS->Exit (gImageHandle, Status, 0, NULL).
// Does not return.
VOID EFIAPI ExitDriver(IN EFI_STATUS Status);
