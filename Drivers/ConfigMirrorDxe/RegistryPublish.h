// What the BMC is given to show and edit the BIOS settings: the attribute
// registry (BMC file 25), sent when the BMC holds another registry version
// or the custom BMC name changed, and the current value of every active
// attribute (BMC file 26), sent at every boot. Both are unformatted JSON.
//
// Texts of the registry name the BMC by the token "Tolq" (display names
// and help texts) or "TOLQ" (menu names and paths); with the custom BMC
// name in use (PCD_TOKEN_CUSTOM_BMC_NAME_ENABLED) every occurrence is
// replaced by the name (PCD_TOKEN_CUSTOM_BMC_NAME).

#pragma once

#include <Uefi.h>

struct cJSON;

// The registry version query. Setup byte 89 (SETUP_VAR_REGISTRY_VERSION_FORM)
// non-zero, or a Setup that cannot be read, selects form 1 (OEM command
// 0x92, sub-command 0x5C), otherwise form 2 (command 0x93, sub-command
// 0x38). TRUE only when the BMC answered with a reply of the full length of
// the form whose version text equals this registry's version, compared
// without regard to case; a failed or short reply counts as another
// version.
BOOLEAN EFIAPI CheckRegistryVersion(VOID);

// Builds the registry of the records active on this board (the CPU0 PCIe
// port menus filtered by the lane split of Setup bytes 90 and 91), prints
// it once and sends it as file 25. The status of the file write;
// EFI_OUT_OF_RESOURCES, with nothing sent, when the text could not be
// built.
EFI_STATUS EFIAPI PublishRegistry(VOID);

// Builds the current values of the active attributes from their variables,
// read afresh, and sends them as file 26.
//   *Sent TRUE   the text was built and the write attempted: the result is
//                the status of the file write.
//   *Sent FALSE  no text (no pool): nothing went to the BMC, the result is
//                EFI_OUT_OF_RESOURCES.
// A variable that cannot be read is published from the built-in defaults
// image for OemConfig and OemConfig1 (what every driver then sees); the
// attributes of any other unreadable variable are left out.
EFI_STATUS EFIAPI PublishCurrentValues(OUT BOOLEAN *Sent);

// Adds Key: Text to Object with every occurrence of Token in Text replaced
// by the custom BMC name. Text is scanned once, left to right; an inserted
// name is never scanned again. Text is added unchanged when no name is
// configured (NULL or empty), when the result would exceed
// REGISTRY_TEXT_MAX_LENGTH characters, or without pool for the result (each
// logged). The item added, or NULL when cJSON could not add it.
struct cJSON *EFIAPI AddReplaecStringToObject(IN struct cJSON *Object, IN CONST CHAR8 *Key,
                                              IN CONST CHAR8 *Text, IN CONST CHAR8 *Token);

// The longest registry text after the token replacement.
#define REGISTRY_TEXT_MAX_LENGTH 511

// The tokens that stand for the BMC's product name.
#define REGISTRY_BMC_NAME_TOKEN "Tolq"       // DisplayName, HelpText
#define REGISTRY_BMC_NAME_MENU_TOKEN "TOLQ"  // MenuName, MenuPath
