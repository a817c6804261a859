// HII image protocol: the images of the image packages in the HII database.
// Only its identity is declared: no driver here calls its members.

#pragma once

#include <Uefi.h>

#define EFI_HII_IMAGE_PROTOCOL_GUID \
  { 0x31A6406A, 0x6BDF, 0x4E46, { 0xB2, 0xA2, 0xEB, 0xAA, 0x89, 0xC4, 0x09, 0x20 } }

inline EFI_GUID gEfiHiiImageProtocolGuid = EFI_HII_IMAGE_PROTOCOL_GUID;

typedef struct _EFI_HII_IMAGE_PROTOCOL EFI_HII_IMAGE_PROTOCOL;
