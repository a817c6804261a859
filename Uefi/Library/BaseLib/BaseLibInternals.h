// Helpers shared by the string sources of BaseLib. The string functions are
// written once as templates over the character type; the public CHAR8 and
// CHAR16 functions instantiate them.

#pragma once

#include <Library/BaseLib.h>

template <typename CharT>
constexpr UINTN InternalMaxStringLength() {
  if constexpr (sizeof(CharT) == sizeof(CHAR8)) {
    return MAX_ASCII_STRING_LENGTH;
  } else {
    return MAX_UNICODE_STRING_LENGTH;
  }
}

// The code of a character as an unsigned number, whatever the signedness of
// the character type (CHAR8 is signed on some compilers).
constexpr UINTN InternalCharCode(CHAR8 Char) { return (UINT8)Char; }
constexpr UINTN InternalCharCode(CHAR16 Char) { return Char; }

template <typename CharT>
constexpr CharT InternalCharToUpper(CharT Char) {
  if ((Char >= 'a') && (Char <= 'z')) {
    return (CharT)(Char - ('a' - 'A'));
  }
  return Char;
}

template <typename CharT>
UINTN InternalStrnLen(const CharT *String, UINTN MaxSize) {
  if (String == NULL) {
    return 0;
  }
  UINTN Length = 0;
  while ((Length < MaxSize) && (String[Length] != 0)) {
    Length++;
  }
  return Length;
}

// TRUE when the byte ranges [Base1, Base1 + Size1) and [Base2, Base2 + Size2)
// share a byte.
inline BOOLEAN InternalIsOverlap(const VOID *Base1, UINTN Size1, const VOID *Base2, UINTN Size2) {
  UINTN Start1 = (UINTN)Base1;
  UINTN Start2 = (UINTN)Base2;
  if ((Start1 >= Start2) && (Start1 < Start2 + Size2)) {
    return TRUE;
  }
  if ((Start2 >= Start1) && (Start2 < Start1 + Size1)) {
    return TRUE;
  }
  return FALSE;
}
