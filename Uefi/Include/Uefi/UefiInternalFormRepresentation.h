// HII data: package lists, the package header and types, and the string
// package with its string blocks. What the HII database and string
// protocols need; the forms are not described here.
//
// Package data is a byte stream, so the structures are packed. Strings in
// a string package are UCS-2 and NUL-terminated; string identifiers count
// from 1 in block order.

#pragma once

#include <Uefi/UefiBaseType.h>

typedef VOID *EFI_HII_HANDLE;
typedef CHAR16 *EFI_STRING;
typedef UINT16 EFI_IMAGE_ID;
typedef UINT16 EFI_QUESTION_ID;
typedef UINT16 EFI_STRING_ID;
typedef UINT16 EFI_FORM_ID;
typedef UINT16 EFI_VARSTORE_ID;
typedef UINT16 EFI_ANIMATION_ID;
typedef UINT16 EFI_DEFAULT_ID;
typedef UINT32 EFI_HII_FONT_STYLE;

#define EFI_HII_FONT_STYLE_NORMAL 0x00000000U
#define EFI_HII_FONT_STYLE_BOLD 0x00000001U
#define EFI_HII_FONT_STYLE_ITALIC 0x00000002U
#define EFI_HII_FONT_STYLE_EMBOSS 0x00010000U
#define EFI_HII_FONT_STYLE_OUTLINE 0x00020000U
#define EFI_HII_FONT_STYLE_SHADOW 0x00040000U
#define EFI_HII_FONT_STYLE_UNDERLINE 0x00080000U
#define EFI_HII_FONT_STYLE_DBL_UNDER 0x00100000U

#pragma pack(push, 1)

// A package list: this header, then packages, the last of type
// EFI_HII_PACKAGE_END. PackageLength counts the header too.
typedef struct {
  EFI_GUID PackageListGuid;
  UINT32 PackageLength;
} EFI_HII_PACKAGE_LIST_HEADER;
static_assert(sizeof(EFI_HII_PACKAGE_LIST_HEADER) == 20);

// Length counts the header too.
typedef struct {
  UINT32 Length : 24;
  UINT32 Type : 8;
} EFI_HII_PACKAGE_HEADER;
static_assert(sizeof(EFI_HII_PACKAGE_HEADER) == 4);

#define EFI_HII_PACKAGE_TYPE_ALL 0x00
#define EFI_HII_PACKAGE_TYPE_GUID 0x01
#define EFI_HII_PACKAGE_FORMS 0x02
#define EFI_HII_PACKAGE_STRINGS 0x04
#define EFI_HII_PACKAGE_FONTS 0x05
#define EFI_HII_PACKAGE_IMAGES 0x06
#define EFI_HII_PACKAGE_SIMPLE_FONTS 0x07
#define EFI_HII_PACKAGE_DEVICE_PATH 0x08
#define EFI_HII_PACKAGE_KEYBOARD_LAYOUT 0x09
#define EFI_HII_PACKAGE_ANIMATIONS 0x0A
#define EFI_HII_PACKAGE_END 0xDF
#define EFI_HII_PACKAGE_TYPE_SYSTEM_BEGIN 0xE0
#define EFI_HII_PACKAGE_TYPE_SYSTEM_END 0xFF

// A package of type EFI_HII_PACKAGE_TYPE_GUID: Guid names its format.
typedef struct {
  EFI_HII_PACKAGE_HEADER Header;
  EFI_GUID Guid;
} EFI_HII_GUID_PACKAGE_HDR;
static_assert(sizeof(EFI_HII_GUID_PACKAGE_HDR) == 20);

//
// String package: this header (HdrSize bytes, Language being an ASCII
// RFC 4646 tag such as "en-US" ending in NUL), then string blocks from
// StringInfoOffset (counted from the start of the package) up to an
// EFI_HII_SIBT_END block.
//
typedef struct {
  EFI_HII_PACKAGE_HEADER Header;
  UINT32 HdrSize;
  UINT32 StringInfoOffset;
  CHAR16 LanguageWindow[16];
  EFI_STRING_ID LanguageName;  // the string that names the language
  CHAR8 Language[1];
} EFI_HII_STRING_PACKAGE_HDR;
static_assert(sizeof(EFI_HII_STRING_PACKAGE_HDR) == 47);
static_assert(OFFSET_OF(EFI_HII_STRING_PACKAGE_HDR, LanguageName) == 44);
static_assert(OFFSET_OF(EFI_HII_STRING_PACKAGE_HDR, Language) == 46);

//
// String blocks
//
typedef struct {
  UINT8 BlockType;
} EFI_HII_STRING_BLOCK;

#define EFI_HII_SIBT_END 0x00
#define EFI_HII_SIBT_STRING_SCSU 0x10
#define EFI_HII_SIBT_STRING_SCSU_FONT 0x11
#define EFI_HII_SIBT_STRINGS_SCSU 0x12
#define EFI_HII_SIBT_STRINGS_SCSU_FONT 0x13
#define EFI_HII_SIBT_STRING_UCS2 0x14
#define EFI_HII_SIBT_STRING_UCS2_FONT 0x15
#define EFI_HII_SIBT_STRINGS_UCS2 0x16
#define EFI_HII_SIBT_STRINGS_UCS2_FONT 0x17
#define EFI_HII_SIBT_DUPLICATE 0x20
#define EFI_HII_SIBT_SKIP2 0x21
#define EFI_HII_SIBT_SKIP1 0x22
#define EFI_HII_SIBT_EXT1 0x30
#define EFI_HII_SIBT_EXT2 0x31
#define EFI_HII_SIBT_EXT4 0x32
// BlockType2 of an EFI_HII_SIBT_EXT2 block
#define EFI_HII_SIBT_FONT 0x40

typedef struct {
  EFI_HII_STRING_BLOCK Header;
} EFI_HII_SIBT_END_BLOCK;

// One string; the next identifier.
typedef struct {
  EFI_HII_STRING_BLOCK Header;
  CHAR16 StringText[1];
} EFI_HII_SIBT_STRING_UCS2_BLOCK;

typedef struct {
  EFI_HII_STRING_BLOCK Header;
  UINT8 FontIdentifier;
  CHAR16 StringText[1];
} EFI_HII_SIBT_STRING_UCS2_FONT_BLOCK;

// StringCount strings, one after the other; as many identifiers.
typedef struct {
  EFI_HII_STRING_BLOCK Header;
  UINT16 StringCount;
  CHAR16 StringText[1];
} EFI_HII_SIBT_STRINGS_UCS2_BLOCK;

typedef struct {
  EFI_HII_STRING_BLOCK Header;
  UINT8 FontIdentifier;
  UINT16 StringCount;
  CHAR16 StringText[1];
} EFI_HII_SIBT_STRINGS_UCS2_FONT_BLOCK;

// The SCSU forms hold NUL-terminated SCSU-compressed byte strings.
typedef struct {
  EFI_HII_STRING_BLOCK Header;
  UINT8 StringText[1];
} EFI_HII_SIBT_STRING_SCSU_BLOCK;

typedef struct {
  EFI_HII_STRING_BLOCK Header;
  UINT8 FontIdentifier;
  UINT8 StringText[1];
} EFI_HII_SIBT_STRING_SCSU_FONT_BLOCK;

typedef struct {
  EFI_HII_STRING_BLOCK Header;
  UINT16 StringCount;
  UINT8 StringText[1];
} EFI_HII_SIBT_STRINGS_SCSU_BLOCK;

typedef struct {
  EFI_HII_STRING_BLOCK Header;
  UINT8 FontIdentifier;
  UINT16 StringCount;
  UINT8 StringText[1];
} EFI_HII_SIBT_STRINGS_SCSU_FONT_BLOCK;

// The next identifier is the same string as StringId.
typedef struct {
  EFI_HII_STRING_BLOCK Header;
  EFI_STRING_ID StringId;
} EFI_HII_SIBT_DUPLICATE_BLOCK;

// SkipCount identifiers without a string in this language.
typedef struct {
  EFI_HII_STRING_BLOCK Header;
  UINT8 SkipCount;
} EFI_HII_SIBT_SKIP1_BLOCK;

typedef struct {
  EFI_HII_STRING_BLOCK Header;
  UINT16 SkipCount;
} EFI_HII_SIBT_SKIP2_BLOCK;

// Extended blocks: Length is that of the whole block, header included.
typedef struct {
  EFI_HII_STRING_BLOCK Header;
  UINT8 BlockType2;
  UINT8 Length;
} EFI_HII_SIBT_EXT1_BLOCK;

typedef struct {
  EFI_HII_STRING_BLOCK Header;
  UINT8 BlockType2;
  UINT16 Length;
} EFI_HII_SIBT_EXT2_BLOCK;

typedef struct {
  EFI_HII_STRING_BLOCK Header;
  UINT8 BlockType2;
  UINT32 Length;
} EFI_HII_SIBT_EXT4_BLOCK;

// Defines font FontId for the blocks that follow.
typedef struct {
  EFI_HII_SIBT_EXT2_BLOCK Header;
  UINT8 FontId;
  UINT16 FontSize;
  EFI_HII_FONT_STYLE FontStyle;
  CHAR16 FontName[1];
} EFI_HII_SIBT_FONT_BLOCK;

#pragma pack(pop)

static_assert(sizeof(EFI_HII_SIBT_STRINGS_UCS2_BLOCK) == 5);
static_assert(sizeof(EFI_HII_SIBT_EXT4_BLOCK) == 6);
static_assert(OFFSET_OF(EFI_HII_SIBT_FONT_BLOCK, FontName) == 11);
