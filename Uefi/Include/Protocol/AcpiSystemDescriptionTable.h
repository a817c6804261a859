// ACPI system description table protocol: reads the installed ACPI tables
// back, tells about new ones, and (on cores that provide it) walks and
// edits their AML. Its members take no This pointer.

#pragma once

#include <Uefi.h>

#define EFI_ACPI_SDT_PROTOCOL_GUID \
  { 0xEB97088E, 0xCFDF, 0x49C6, { 0xBE, 0x4B, 0xD9, 0x06, 0xA5, 0xB2, 0x0E, 0x86 } }

inline EFI_GUID gEfiAcpiSdtProtocolGuid = EFI_ACPI_SDT_PROTOCOL_GUID;

// The ACPI versions a table is published for, as a set of bits.
typedef UINT32 EFI_ACPI_TABLE_VERSION;
#define EFI_ACPI_TABLE_VERSION_NONE (1U << 0)
#define EFI_ACPI_TABLE_VERSION_1_0B (1U << 1)
#define EFI_ACPI_TABLE_VERSION_2_0 (1U << 2)
#define EFI_ACPI_TABLE_VERSION_3_0 (1U << 3)
#define EFI_ACPI_TABLE_VERSION_4_0 (1U << 4)
#define EFI_ACPI_TABLE_VERSION_5_0 (1U << 5)

typedef VOID *EFI_ACPI_HANDLE;

// What GetOption returns for an AML object's option.
typedef UINT32 EFI_ACPI_DATA_TYPE;
#define EFI_ACPI_DATA_TYPE_NONE 0
#define EFI_ACPI_DATA_TYPE_OPCODE 1
#define EFI_ACPI_DATA_TYPE_NAME_STRING 2
#define EFI_ACPI_DATA_TYPE_OP 3
#define EFI_ACPI_DATA_TYPE_UINT 4
#define EFI_ACPI_DATA_TYPE_STRING 5
#define EFI_ACPI_DATA_TYPE_CHILD 6

#pragma pack(push, 1)
// Laid out as EFI_ACPI_DESCRIPTION_HEADER.
typedef struct {
  UINT32 Signature;
  UINT32 Length;
  UINT8 Revision;
  UINT8 Checksum;
  CHAR8 OemId[6];
  CHAR8 OemTableId[8];
  UINT32 OemRevision;
  UINT32 CreatorId;
  UINT32 CreatorRevision;
} EFI_ACPI_SDT_HEADER;
#pragma pack(pop)
static_assert(sizeof(EFI_ACPI_SDT_HEADER) == 36);

// Called for every table installed after the registration.
typedef EFI_STATUS(EFIAPI *EFI_ACPI_NOTIFICATION_FN)(
    IN EFI_ACPI_SDT_HEADER *Table,
    IN EFI_ACPI_TABLE_VERSION Version,
    IN UINTN TableKey);

// The installed table at Index (from 0, in install order); EFI_NOT_FOUND
// past the last.
typedef EFI_STATUS(EFIAPI *EFI_ACPI_GET_ACPI_TABLE2)(
    IN UINTN Index,
    OUT EFI_ACPI_SDT_HEADER **Table,
    OUT EFI_ACPI_TABLE_VERSION *Version,
    OUT UINTN *TableKey);

// Register TRUE adds Notification, FALSE removes it.
typedef EFI_STATUS(EFIAPI *EFI_ACPI_REGISTER_NOTIFY)(
    IN BOOLEAN Register,
    IN EFI_ACPI_NOTIFICATION_FN Notification);

typedef EFI_STATUS(EFIAPI *EFI_ACPI_OPEN)(
    IN VOID *Buffer,
    OUT EFI_ACPI_HANDLE *Handle);

typedef EFI_STATUS(EFIAPI *EFI_ACPI_OPEN_SDT)(
    IN UINTN TableKey,
    OUT EFI_ACPI_HANDLE *Handle);

typedef EFI_STATUS(EFIAPI *EFI_ACPI_CLOSE)(IN EFI_ACPI_HANDLE Handle);

typedef EFI_STATUS(EFIAPI *EFI_ACPI_GET_CHILD)(
    IN EFI_ACPI_HANDLE ParentHandle,
    IN OUT EFI_ACPI_HANDLE *Handle);

typedef EFI_STATUS(EFIAPI *EFI_ACPI_GET_OPTION)(
    IN EFI_ACPI_HANDLE Handle,
    IN UINTN Index,
    OUT EFI_ACPI_DATA_TYPE *DataType,
    OUT CONST VOID **Data,
    OUT UINTN *DataSize);

typedef EFI_STATUS(EFIAPI *EFI_ACPI_SET_OPTION)(
    IN EFI_ACPI_HANDLE Handle,
    IN UINTN Index,
    IN CONST VOID *Data,
    IN UINTN DataSize);

typedef EFI_STATUS(EFIAPI *EFI_ACPI_FIND_PATH)(
    IN EFI_ACPI_HANDLE HandleIn,
    IN VOID *AcpiPath,
    OUT EFI_ACPI_HANDLE *HandleOut);

typedef struct _EFI_ACPI_SDT_PROTOCOL {
  // The versions the core publishes tables for.
  EFI_ACPI_TABLE_VERSION AcpiVersion;
  EFI_ACPI_GET_ACPI_TABLE2 GetAcpiTable;
  EFI_ACPI_REGISTER_NOTIFY RegisterNotify;
  EFI_ACPI_OPEN Open;
  EFI_ACPI_OPEN_SDT OpenSdt;
  EFI_ACPI_CLOSE Close;
  EFI_ACPI_GET_CHILD GetChild;
  EFI_ACPI_GET_OPTION GetOption;
  EFI_ACPI_SET_OPTION SetOption;
  EFI_ACPI_FIND_PATH FindPath;
} EFI_ACPI_SDT_PROTOCOL;
static_assert(OFFSET_OF(EFI_ACPI_SDT_PROTOCOL, GetAcpiTable) == 8);
static_assert(sizeof(EFI_ACPI_SDT_PROTOCOL) == 80);
