// What the sources of the setting application share among themselves.

#pragma once

#include <Uefi.h>

#include <cjson/cJSON.h>

#include "SettingApply.h"

//
// cJSON on the boot-services pool
//
// libcjson keeps one set of allocation hooks for the whole process, and
// other users may set their own in between: install ours before every
// group of cJSON calls (parse, build, print, delete).
VOID EFIAPI JsonUseBootServicesPool(VOID);

// TRUE when the JSON text of Length bytes nests objects and arrays no
// deeper than MaxDepth. Brackets inside strings do not count; the text is
// not otherwise checked. Never reads past Length.
BOOLEAN EFIAPI JsonNestingWithin(IN CONST CHAR8 *Text, IN UINTN Length, IN UINTN MaxDepth);

// Frees text that cJSON printed.
VOID EFIAPI JsonFreeText(IN CHAR8 *Text);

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
