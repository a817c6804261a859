// What the sources of the setting application share among themselves.

#pragma once

#include <Uefi.h>

#include <Library/JsonSupportLib.h>

#include <cjson/cJSON.h>

#include "SettingApply.h"

//
// Result file
//
// {"Messages":[{"MessageId": ..., "RelatedProperties":["#/Attribute/<name>", ...]}, ...]}
// from the error list: one message a code, in code order, the names in the
// order they failed; codes without names are left out. NULL without pool.
cJSON *EFIAPI CreateResultObject(VOID);

// Builds the result, prints it unformatted and writes it as the setting
// result file. A build or print failure is logged and nothing is sent.
VOID EFIAPI SendSettingResult(VOID);

// The MessageId of an error code, or NULL.
CONST CHAR8 *EFIAPI SettingErrorMessageId(IN UINT8 ErrorCode);

//
// Item lists
//
// The node behind Link when its signature is Signature; otherwise the
// mismatch is asserted ("CR has Bad Signature") and NULL returned.
ATTRIBUTE_ITEM_NODE *EFIAPI ItemNodeFromLink(IN LIST_ENTRY *Link, IN UINT32 Signature);
