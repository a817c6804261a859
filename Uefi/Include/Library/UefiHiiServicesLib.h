// The HII protocols of the platform, located once by the library's
// constructor. String and database are needed by every user and assert when
// missing; configuration routing, font and image stay NULL when the
// platform does not provide them (drivers that use them check).

#pragma once

#include <Uefi.h>

#include <Protocol/HiiConfigRouting.h>
#include <Protocol/HiiDatabase.h>
#include <Protocol/HiiFont.h>
#include <Protocol/HiiImage.h>
#include <Protocol/HiiString.h>

extern EFI_HII_STRING_PROTOCOL *gHiiString;
extern EFI_HII_DATABASE_PROTOCOL *gHiiDatabase;
extern EFI_HII_CONFIG_ROUTING_PROTOCOL *gHiiConfigRouting;
extern EFI_HII_FONT_PROTOCOL *gHiiFont;
extern EFI_HII_IMAGE_PROTOCOL *gHiiImage;

// Always EFI_SUCCESS: a missing protocol is reported by its assertion.
EFI_STATUS EFIAPI UefiHiiServicesLibConstructor(IN EFI_HANDLE ImageHandle,
                                                IN EFI_SYSTEM_TABLE *SystemTable);
