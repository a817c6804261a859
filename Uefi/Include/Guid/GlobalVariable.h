// The vendor GUID of the architecturally defined variables, and their
// names.

#pragma once

#include <Uefi/UefiBaseType.h>

// Supplies the two parts that identify an architectural UEFI variable: the vendor GUID and the
// UTF-16 names that go with it. Variable services match on both together, so one of these names
// under another GUID is a different variable.
#define EFI_GLOBAL_VARIABLE_GUID \
  { 0x8BE4DF61, 0x93CA, 0x11D2, { 0xAA, 0x0D, 0x00, 0xE0, 0x98, 0x03, 0x2B, 0x8C } }
#define EFI_GLOBAL_VARIABLE EFI_GLOBAL_VARIABLE_GUID

// Being inline, this is one object shared by every file that includes the header; it is not const,
// so a write through its address would change the GUID for all users.
inline EFI_GUID gEfiGlobalVariableGuid = EFI_GLOBAL_VARIABLE_GUID;

//
// Language
//
#define EFI_LANG_CODES_VARIABLE_NAME u"LangCodes"
#define EFI_LANG_VARIABLE_NAME u"Lang"
#define EFI_PLATFORM_LANG_CODES_VARIABLE_NAME u"PlatformLangCodes"
#define EFI_PLATFORM_LANG_VARIABLE_NAME u"PlatformLang"

//
// Consoles
//
#define EFI_CON_IN_VARIABLE_NAME u"ConIn"
#define EFI_CON_OUT_VARIABLE_NAME u"ConOut"
#define EFI_ERR_OUT_VARIABLE_NAME u"ErrOut"
// The Dev variables list possible console devices, whereas the three above hold the selected ones.
#define EFI_CON_IN_DEV_VARIABLE_NAME u"ConInDev"
#define EFI_CON_OUT_DEV_VARIABLE_NAME u"ConOutDev"
#define EFI_ERR_OUT_DEV_VARIABLE_NAME u"ErrOutDev"

//
// Boot manager
//
#define EFI_TIME_OUT_VARIABLE_NAME u"Timeout"
#define EFI_BOOT_ORDER_VARIABLE_NAME u"BootOrder"
// Holds a single option number, tried once ahead of the BootOrder list.
#define EFI_BOOT_NEXT_VARIABLE_NAME u"BootNext"
#define EFI_BOOT_CURRENT_VARIABLE_NAME u"BootCurrent"
#define EFI_BOOT_OPTION_SUPPORT_VARIABLE_NAME u"BootOptionSupport"
#define EFI_DRIVER_ORDER_VARIABLE_NAME u"DriverOrder"
#define EFI_SYS_PREP_ORDER_VARIABLE_NAME u"SysPrepOrder"
#define EFI_OS_RECOVERY_ORDER_VARIABLE_NAME u"OsRecoveryOrder"
#define EFI_HW_ERR_REC_SUPPORT_VARIABLE_NAME u"HwErrRecSupport"
// Bits: EFI_OS_INDICATIONS_* in Uefi/UefiSystemTable.h.
#define EFI_OS_INDICATIONS_SUPPORT_VARIABLE_NAME u"OsIndicationsSupported"
#define EFI_OS_INDICATIONS_VARIABLE_NAME u"OsIndications"

//
// Secure boot
//
#define EFI_PLATFORM_KEY_NAME u"PK"
#define EFI_KEY_EXCHANGE_KEY_NAME u"KEK"
#define EFI_SETUP_MODE_NAME u"SetupMode"
#define EFI_SECURE_BOOT_MODE_NAME u"SecureBoot"
#define EFI_AUDIT_MODE_NAME u"AuditMode"
#define EFI_DEPLOYED_MODE_NAME u"DeployedMode"
#define EFI_SIGNATURE_SUPPORT_NAME u"SignatureSupport"
#define EFI_VENDOR_KEYS_VARIABLE_NAME u"VendorKeys"
#define EFI_PK_DEFAULT_VARIABLE_NAME u"PKDefault"
#define EFI_KEK_DEFAULT_VARIABLE_NAME u"KEKDefault"
// The default databases use this header's GUID, while db, dbx and dbt themselves use
// EFI_IMAGE_SECURITY_DATABASE_GUID.
#define EFI_DB_DEFAULT_VARIABLE_NAME u"dbDefault"
#define EFI_DBX_DEFAULT_VARIABLE_NAME u"dbxDefault"
#define EFI_DBT_DEFAULT_VARIABLE_NAME u"dbtDefault"

// Values of SetupMode and SecureBoot (one byte each).
#define SETUP_MODE 1
// The polarities differ: with a platform key enrolled and enforcement on, SetupMode reads 0 and
// SecureBoot reads 1.
#define USER_MODE 0
#define SECURE_BOOT_MODE_ENABLE 1
#define SECURE_BOOT_MODE_DISABLE 0
