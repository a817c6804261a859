// HII font protocol: draws strings and glyphs of the fonts in the HII database.
// Only its identity is declared: no driver here calls its members.

#pragma once

#include <Uefi.h>

#define EFI_HII_FONT_PROTOCOL_GUID \
  { 0xE9CA4775, 0x8657, 0x47FC, { 0x97, 0xE7, 0x7E, 0xD6, 0x5A, 0x08, 0x43, 0x24 } }

inline EFI_GUID gEfiHiiFontProtocolGuid = EFI_HII_FONT_PROTOCOL_GUID;

typedef struct _EFI_HII_FONT_PROTOCOL EFI_HII_FONT_PROTOCOL;
