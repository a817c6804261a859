// The OEM setup variables: names, vendor GUIDs, sizes and record types.
//
// OemConfig and OemConfig1 are packed OEM records read by nearly every
// driver; Setup belongs to the platform's setup UI (only a few of its bytes
// are shared); the smaller variables carry the boot type order, secure boot,
// OS and TEE options and the password validity. Every field is
// little-endian; the records have no padding.

#pragma once

#include <Uefi.h>

#define OEM_CONFIG_NAME u"OemConfig"
#define OEM_CONFIG_GUID \
  { 0x42927B59, 0x58FC, 0x41BE, { 0x8F, 0x59, 0xD1, 0x7C, 0x02, 0x1A, 0x70, 0x13 } }
#define OEM_CONFIG_SIZE 1023

#define OEM_CONFIG1_NAME u"OemConfig1"
#define OEM_CONFIG1_GUID \
  { 0x65363759, 0x86F3, 0x48D2, { 0xA0, 0xB3, 0x8A, 0x70, 0x29, 0x23, 0x13, 0xB0 } }
#define OEM_CONFIG1_SIZE 1024

#define SETUP_VARIABLE_NAME u"Setup"
#define SETUP_VARIABLE_GUID \
  { 0xC3253C90, 0xA24F, 0x4588, { 0xA6, 0x64, 0x1F, 0x88, 0x13, 0x77, 0x8F, 0xC9 } }
#define SETUP_VARIABLE_SIZE 210

#define BOOT_TYPE_ORDER_NAME u"BootTypeOrder"
#define BOOT_TYPE_ORDER_GUID \
  { 0x6EF29A2E, 0x1016, 0x407A, { 0x9D, 0xB8, 0xF9, 0x56, 0x12, 0x19, 0x66, 0x16 } }
#define BOOT_TYPE_ORDER_SIZE 8

// SecureBoot lives under the EFI global variable GUID.
#define SECURE_BOOT_SETTING_NAME u"SecureBoot"
#define SECURE_BOOT_SETTING_SIZE 1

#define OEM_OS_CONFIG_NAME u"OemOsConfig"
#define OEM_OS_CONFIG_GUID \
  { 0xD2A7D841, 0xFB70, 0x42CD, { 0x88, 0x45, 0x5B, 0x9D, 0x6E, 0x97, 0x09, 0x5D } }
#define OEM_OS_CONFIG_SIZE 1

#define TEE_CONFIG_NAME u"TeeConfig"
#define TEE_CONFIG_GUID \
  { 0x635FA5B2, 0xF24D, 0x4A37, { 0xB5, 0x10, 0xA5, 0x25, 0xC9, 0xF1, 0x93, 0x9E } }
#define TEE_CONFIG_SIZE 32

#define SYS_PD_NAME u"SysPd"
#define SYS_PD_GUID \
  { 0x7D925A5D, 0x90C2, 0x4C85, { 0x90, 0x6D, 0x01, 0x3F, 0x56, 0x5E, 0x33, 0xEE } }
#define SYS_PD_SIZE 121

inline EFI_GUID gOemConfigGuid = OEM_CONFIG_GUID;
inline EFI_GUID gOemConfig1Guid = OEM_CONFIG1_GUID;
inline EFI_GUID gSetupVariableGuid = SETUP_VARIABLE_GUID;
inline EFI_GUID gBootTypeOrderGuid = BOOT_TYPE_ORDER_GUID;
inline EFI_GUID gOemOsConfigGuid = OEM_OS_CONFIG_GUID;
inline EFI_GUID gTeeConfigGuid = TEE_CONFIG_GUID;
inline EFI_GUID gSysPdGuid = SYS_PD_GUID;

// The records. Their fields and the named offsets come with the field
// layout; until then they are byte images of the right size.
#pragma pack(1)
typedef struct {
  UINT8 Bytes[OEM_CONFIG_SIZE];
} OEM_CONFIG_DATA;

typedef struct {
  UINT8 Bytes[OEM_CONFIG1_SIZE];
} OEM_CONFIG_DATA_1;
#pragma pack()

static_assert(sizeof(OEM_CONFIG_DATA) == OEM_CONFIG_SIZE);
static_assert(sizeof(OEM_CONFIG_DATA_1) == OEM_CONFIG1_SIZE);
