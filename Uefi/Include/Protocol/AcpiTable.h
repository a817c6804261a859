// ACPI table protocol: installs and removes ACPI tables. The DXE core
// keeps the copies, fixes their checksums and lists them in the XSDT.

#pragma once

#include <Uefi.h>

#define EFI_ACPI_TABLE_PROTOCOL_GUID \
  { 0xFFE06BDD, 0x6107, 0x46A6, { 0x7B, 0xB2, 0x5A, 0x9C, 0x7E, 0xC5, 0x27, 0x5C } }

inline EFI_GUID gEfiAcpiTableProtocolGuid = EFI_ACPI_TABLE_PROTOCOL_GUID;

typedef struct _EFI_ACPI_TABLE_PROTOCOL EFI_ACPI_TABLE_PROTOCOL;

// Copies the table; *TableKey names the copy for UninstallAcpiTable.
// EFI_INVALID_PARAMETER when the buffer is shorter than the table's
// header or its Length; EFI_ACCESS_DENIED for a second table of a kind
// that may exist once.
typedef EFI_STATUS(EFIAPI *EFI_ACPI_TABLE_INSTALL_ACPI_TABLE)(
    IN EFI_ACPI_TABLE_PROTOCOL *This,
    IN VOID *AcpiTableBuffer,
    IN UINTN AcpiTableBufferSize,
    OUT UINTN *TableKey);

typedef EFI_STATUS(EFIAPI *EFI_ACPI_TABLE_UNINSTALL_ACPI_TABLE)(
    IN EFI_ACPI_TABLE_PROTOCOL *This,
    IN UINTN TableKey);

struct _EFI_ACPI_TABLE_PROTOCOL {
  EFI_ACPI_TABLE_INSTALL_ACPI_TABLE InstallAcpiTable;
  EFI_ACPI_TABLE_UNINSTALL_ACPI_TABLE UninstallAcpiTable;
};
