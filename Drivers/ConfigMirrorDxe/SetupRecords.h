// Whole-record reads and writes of the setup variables the driver's steps
// share. A stored record shorter than its type reads 0 beyond its end.

#pragma once

#include <Uefi.h>

#include <Library/BaseMemoryLib.h>
#include <Library/UefiRuntimeServicesTableLib.h>
#include <OemSetupVariables.h>

// Non-volatile, boot and runtime access: how the OEM records are written.
inline constexpr UINT32 kOemRecordAttributes =
    EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS;

inline EFI_STATUS ReadSetupRecord(OUT SETUP_VAR_DATA *Setup) {
  ZeroMem(Setup, sizeof(*Setup));
  UINTN Size = sizeof(*Setup);
  return gRT->GetVariable((CHAR16 *)SETUP_VARIABLE_NAME, &gSetupVariableGuid, NULL, &Size, Setup);
}

inline EFI_STATUS ReadOemConfig1(OUT OEM_CONFIG_DATA_1 *OemConfig1) {
  ZeroMem(OemConfig1, sizeof(*OemConfig1));
  UINTN Size = sizeof(*OemConfig1);
  return gRT->GetVariable((CHAR16 *)OEM_CONFIG1_NAME, &gOemConfig1Guid, NULL, &Size, OemConfig1);
}

inline EFI_STATUS WriteOemConfig1(IN OEM_CONFIG_DATA_1 *OemConfig1) {
  return gRT->SetVariable((CHAR16 *)OEM_CONFIG1_NAME, &gOemConfig1Guid, kOemRecordAttributes,
                          sizeof(*OemConfig1), OemConfig1);
}
