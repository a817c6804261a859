// SMBIOS protocol: the DXE core's store of SMBIOS records, from which it
// builds the structure table and its entry point.

#pragma once

#include <Uefi.h>

#include <IndustryStandard/SmBios.h>

#define EFI_SMBIOS_PROTOCOL_GUID \
  { 0x03583FF6, 0xCB36, 0x4940, { 0x94, 0x7E, 0xB9, 0xB3, 0x9F, 0x4A, 0xFA, 0xF7 } }

inline EFI_GUID gEfiSmbiosProtocolGuid = EFI_SMBIOS_PROTOCOL_GUID;

// Add with this handle to have the store assign a free one; GetNext starts
// from it and returns it after the last record.
#define SMBIOS_HANDLE_PI_RESERVED 0xFFFE

typedef SMBIOS_TYPE EFI_SMBIOS_TYPE;
typedef SMBIOS_HANDLE EFI_SMBIOS_HANDLE;
typedef SMBIOS_STRUCTURE EFI_SMBIOS_TABLE_HEADER;

typedef struct _EFI_SMBIOS_PROTOCOL EFI_SMBIOS_PROTOCOL;

// Copies Record (formatted area and string set). EFI_ALREADY_STARTED when
// *SmbiosHandle is in use.
typedef EFI_STATUS(EFIAPI *EFI_SMBIOS_ADD)(
    IN CONST EFI_SMBIOS_PROTOCOL *This,
    IN EFI_HANDLE ProducerHandle OPTIONAL,
    IN OUT EFI_SMBIOS_HANDLE *SmbiosHandle,
    IN EFI_SMBIOS_TABLE_HEADER *Record);

// Replaces string *StringNumber (from 1) of the record. EFI_NOT_FOUND when
// the record has no such string.
typedef EFI_STATUS(EFIAPI *EFI_SMBIOS_UPDATE_STRING)(
    IN CONST EFI_SMBIOS_PROTOCOL *This,
    IN EFI_SMBIOS_HANDLE *SmbiosHandle,
    IN UINTN *StringNumber,
    IN CHAR8 *String);

typedef EFI_STATUS(EFIAPI *EFI_SMBIOS_REMOVE)(
    IN CONST EFI_SMBIOS_PROTOCOL *This,
    IN EFI_SMBIOS_HANDLE SmbiosHandle);

// The record after *SmbiosHandle (of *Type when Type is given);
// EFI_NOT_FOUND and SMBIOS_HANDLE_PI_RESERVED after the last.
typedef EFI_STATUS(EFIAPI *EFI_SMBIOS_GET_NEXT)(
    IN CONST EFI_SMBIOS_PROTOCOL *This,
    IN OUT EFI_SMBIOS_HANDLE *SmbiosHandle,
    IN EFI_SMBIOS_TYPE *Type OPTIONAL,
    OUT EFI_SMBIOS_TABLE_HEADER **Record,
    OUT EFI_HANDLE *ProducerHandle OPTIONAL);

struct _EFI_SMBIOS_PROTOCOL {
  EFI_SMBIOS_ADD Add;
  EFI_SMBIOS_UPDATE_STRING UpdateString;
  EFI_SMBIOS_REMOVE Remove;
  EFI_SMBIOS_GET_NEXT GetNext;
  UINT8 MajorVersion;
  UINT8 MinorVersion;
};
static_assert(OFFSET_OF(EFI_SMBIOS_PROTOCOL, MajorVersion) == 32);
