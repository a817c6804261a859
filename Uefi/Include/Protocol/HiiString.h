// HII string protocol: the strings of the string packages in the HII
// database, by package list, language and string identifier.

#pragma once

#include <Uefi.h>

#include <Uefi/UefiInternalFormRepresentation.h>

#define EFI_HII_STRING_PROTOCOL_GUID \
  { 0x0FD96974, 0x23AA, 0x4CDC, { 0xB9, 0xCB, 0x98, 0xD1, 0x77, 0x50, 0x32, 0x2A } }

inline EFI_GUID gEfiHiiStringProtocolGuid = EFI_HII_STRING_PROTOCOL_GUID;

typedef struct _EFI_HII_STRING_PROTOCOL EFI_HII_STRING_PROTOCOL;

// The font a string is shown in. FontName is NUL-terminated and makes the
// structure longer than its declaration.
#pragma pack(push, 1)
typedef struct {
  EFI_HII_FONT_STYLE FontStyle;
  UINT16 FontSize;  // character cell height in pixels
  CHAR16 FontName[1];
} EFI_FONT_INFO;
#pragma pack(pop)

typedef EFI_STATUS(EFIAPI *EFI_HII_NEW_STRING)(
    IN CONST EFI_HII_STRING_PROTOCOL *This,
    IN EFI_HII_HANDLE PackageList,
    OUT EFI_STRING_ID *StringId,
    IN CONST CHAR8 *Language,
    IN CONST CHAR16 *LanguageName OPTIONAL,
    IN CONST EFI_STRING String,
    IN CONST EFI_FONT_INFO *StringFontInfo OPTIONAL);

// Copies the string into String. *StringSize is in bytes, the NUL
// included; EFI_BUFFER_TOO_SMALL returns the size needed.
// EFI_INVALID_LANGUAGE when the string is not there in Language;
// EFI_NOT_FOUND when StringId or the package list is unknown.
typedef EFI_STATUS(EFIAPI *EFI_HII_GET_STRING)(
    IN CONST EFI_HII_STRING_PROTOCOL *This,
    IN CONST CHAR8 *Language,
    IN EFI_HII_HANDLE PackageList,
    IN EFI_STRING_ID StringId,
    OUT EFI_STRING String,
    IN OUT UINTN *StringSize,
    OUT EFI_FONT_INFO **StringFontInfo OPTIONAL);

typedef EFI_STATUS(EFIAPI *EFI_HII_SET_STRING)(
    IN CONST EFI_HII_STRING_PROTOCOL *This,
    IN EFI_HII_HANDLE PackageList,
    IN EFI_STRING_ID StringId,
    IN CONST CHAR8 *Language,
    IN CONST EFI_STRING String,
    IN CONST EFI_FONT_INFO *StringFontInfo OPTIONAL);

// The languages of the package list's string packages, separated by ';'
// and NUL-terminated. *LanguagesSize is in bytes, the NUL included.
typedef EFI_STATUS(EFIAPI *EFI_HII_GET_LANGUAGES)(
    IN CONST EFI_HII_STRING_PROTOCOL *This,
    IN EFI_HII_HANDLE PackageList,
    IN OUT CHAR8 *Languages,
    IN OUT UINTN *LanguagesSize);

typedef EFI_STATUS(EFIAPI *EFI_HII_GET_2ND_LANGUAGES)(
    IN CONST EFI_HII_STRING_PROTOCOL *This,
    IN EFI_HII_HANDLE PackageList,
    IN CONST CHAR8 *PrimaryLanguage,
    IN OUT CHAR8 *SecondaryLanguages,
    IN OUT UINTN *SecondaryLanguagesSize);

struct _EFI_HII_STRING_PROTOCOL {
  EFI_HII_NEW_STRING NewString;
  EFI_HII_GET_STRING GetString;
  EFI_HII_SET_STRING SetString;
  EFI_HII_GET_LANGUAGES GetLanguages;
  EFI_HII_GET_2ND_LANGUAGES GetSecondaryLanguages;
};
