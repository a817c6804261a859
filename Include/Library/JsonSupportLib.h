// cJSON for firmware: its allocations on the boot-services pool, and the
// nesting bound applied to JSON text from outside (the BMC) before cJSON's
// recursive parser sees it.

#pragma once

#include <Uefi.h>

// libcjson keeps one set of allocation hooks for the whole process, and
// other users may set their own in between: install these before every
// group of cJSON calls (parse, build, print, delete).
VOID EFIAPI JsonUseBootServicesPool(VOID);

// Frees text that cJSON printed; NULL is ignored.
VOID EFIAPI JsonFreeText(IN CHAR8 *Text);

// TRUE when the Length bytes of Text nest objects and arrays no deeper than
// MaxDepth. Brackets inside strings do not count; the text is not otherwise
// checked. Never reads past Length; the count is iterative, so hostile text
// cannot drive recursion.
BOOLEAN EFIAPI JsonNestingWithin(IN CONST CHAR8 *Text, IN UINTN Length, IN UINTN MaxDepth);
