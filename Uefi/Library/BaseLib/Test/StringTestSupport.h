// The CHAR8 and CHAR16 string functions behind one name per operation, so a
// table of cases written once runs against both widths.

#pragma once

#include <Library/BaseLib.h>

#include <gtest/gtest.h>

#include <string>

// Maps a character type to its family of library functions, and supplies the helpers tests use to
// build strings and print results. The primary template is only declared, so using a type other
// than CHAR8 or CHAR16 fails to compile. Typed tests take their widths from CharTypes, create
// input with Text and call StringOps for the operation. StatusText turns statuses into readable
// values, while LayoutBuffer makes the full contents of a fixed buffer comparable as text.
template <typename CharT>
struct StringOps;

// Each member passes its arguments on in the same order and returns the result unchanged, so a
// test sees exactly what the library function did. All members are static; no object is needed.
template <>
struct StringOps<CHAR8> {
  static constexpr UINTN MaxLength = MAX_ASCII_STRING_LENGTH;
  static UINTN Len(const CHAR8 *S) { return AsciiStrLen(S); }
  static UINTN Size(const CHAR8 *S) { return AsciiStrSize(S); }
  static UINTN NLenS(const CHAR8 *S, UINTN M) { return AsciiStrnLenS(S, M); }
  static UINTN NSizeS(const CHAR8 *S, UINTN M) { return AsciiStrnSizeS(S, M); }
  static INTN Cmp(const CHAR8 *A, const CHAR8 *B) { return AsciiStrCmp(A, B); }
  static INTN NCmp(const CHAR8 *A, const CHAR8 *B, UINTN L) { return AsciiStrnCmp(A, B, L); }
  static CHAR8 *Str(const CHAR8 *S, const CHAR8 *F) { return AsciiStrStr(S, F); }
  static CHAR8 ToUpper(CHAR8 C) { return AsciiCharToUpper(C); }
  static RETURN_STATUS CpyS(CHAR8 *D, UINTN M, const CHAR8 *S) { return AsciiStrCpyS(D, M, S); }
  static RETURN_STATUS NCpyS(CHAR8 *D, UINTN M, const CHAR8 *S, UINTN L) {
    return AsciiStrnCpyS(D, M, S, L);
  }
  static RETURN_STATUS CatS(CHAR8 *D, UINTN M, const CHAR8 *S) { return AsciiStrCatS(D, M, S); }
  static RETURN_STATUS NCatS(CHAR8 *D, UINTN M, const CHAR8 *S, UINTN L) {
    return AsciiStrnCatS(D, M, S, L);
  }
  static UINTN DecimalToUintn(const CHAR8 *S) { return AsciiStrDecimalToUintn(S); }
  static UINT64 DecimalToUint64(const CHAR8 *S) { return AsciiStrDecimalToUint64(S); }
  static UINTN HexToUintn(const CHAR8 *S) { return AsciiStrHexToUintn(S); }
  static UINT64 HexToUint64(const CHAR8 *S) { return AsciiStrHexToUint64(S); }
  static RETURN_STATUS DecimalToUintnS(const CHAR8 *S, CHAR8 **E, UINTN *D) {
    return AsciiStrDecimalToUintnS(S, E, D);
  }
  static RETURN_STATUS DecimalToUint64S(const CHAR8 *S, CHAR8 **E, UINT64 *D) {
    return AsciiStrDecimalToUint64S(S, E, D);
  }
  static RETURN_STATUS HexToUintnS(const CHAR8 *S, CHAR8 **E, UINTN *D) {
    return AsciiStrHexToUintnS(S, E, D);
  }
  static RETURN_STATUS HexToUint64S(const CHAR8 *S, CHAR8 **E, UINT64 *D) {
    return AsciiStrHexToUint64S(S, E, D);
  }
  static RETURN_STATUS HexToBytes(const CHAR8 *S, UINTN L, UINT8 *B, UINTN M) {
    return AsciiStrHexToBytes(S, L, B, M);
  }
  static RETURN_STATUS ToGuid(const CHAR8 *S, GUID *G) { return AsciiStrToGuid(S, G); }
};

// Must offer the same member names as the CHAR8 version with matching signatures, since a typed
// test compiles its body against both.
template <>
struct StringOps<CHAR16> {
  static constexpr UINTN MaxLength = MAX_UNICODE_STRING_LENGTH;
  static UINTN Len(const CHAR16 *S) { return StrLen(S); }
  static UINTN Size(const CHAR16 *S) { return StrSize(S); }
  static UINTN NLenS(const CHAR16 *S, UINTN M) { return StrnLenS(S, M); }
  static UINTN NSizeS(const CHAR16 *S, UINTN M) { return StrnSizeS(S, M); }
  static INTN Cmp(const CHAR16 *A, const CHAR16 *B) { return StrCmp(A, B); }
  static INTN NCmp(const CHAR16 *A, const CHAR16 *B, UINTN L) { return StrnCmp(A, B, L); }
  static CHAR16 *Str(const CHAR16 *S, const CHAR16 *F) { return StrStr(S, F); }
  static CHAR16 ToUpper(CHAR16 C) { return CharToUpper(C); }
  static RETURN_STATUS CpyS(CHAR16 *D, UINTN M, const CHAR16 *S) { return StrCpyS(D, M, S); }
  static RETURN_STATUS NCpyS(CHAR16 *D, UINTN M, const CHAR16 *S, UINTN L) {
    return StrnCpyS(D, M, S, L);
  }
  static RETURN_STATUS CatS(CHAR16 *D, UINTN M, const CHAR16 *S) { return StrCatS(D, M, S); }
  static RETURN_STATUS NCatS(CHAR16 *D, UINTN M, const CHAR16 *S, UINTN L) {
    return StrnCatS(D, M, S, L);
  }
  static UINTN DecimalToUintn(const CHAR16 *S) { return StrDecimalToUintn(S); }
  static UINT64 DecimalToUint64(const CHAR16 *S) { return StrDecimalToUint64(S); }
  static UINTN HexToUintn(const CHAR16 *S) { return StrHexToUintn(S); }
  static UINT64 HexToUint64(const CHAR16 *S) { return StrHexToUint64(S); }
  static RETURN_STATUS DecimalToUintnS(const CHAR16 *S, CHAR16 **E, UINTN *D) {
    return StrDecimalToUintnS(S, E, D);
  }
  static RETURN_STATUS DecimalToUint64S(const CHAR16 *S, CHAR16 **E, UINT64 *D) {
    return StrDecimalToUint64S(S, E, D);
  }
  static RETURN_STATUS HexToUintnS(const CHAR16 *S, CHAR16 **E, UINTN *D) {
    return StrHexToUintnS(S, E, D);
  }
  static RETURN_STATUS HexToUint64S(const CHAR16 *S, CHAR16 **E, UINT64 *D) {
    return StrHexToUint64S(S, E, D);
  }
  static RETURN_STATUS HexToBytes(const CHAR16 *S, UINTN L, UINT8 *B, UINTN M) {
    return StrHexToBytes(S, L, B, M);
  }
  static RETURN_STATUS ToGuid(const CHAR16 *S, GUID *G) { return StrToGuid(S, G); }
};

// The text of an ASCII literal in the character type under test; each byte
// becomes the character of the same code (so "\xE9" is U+00E9 in CHAR16).
template <typename CharT>
std::basic_string<CharT> Text(const char *Ascii) {
  // The character type cannot be deduced from the argument, so callers name it, as in
  // Text<CHAR16>("abc"). The result owns its characters and has to outlive any pointer taken from
  // c_str().
  std::basic_string<CharT> Result;
  for (; *Ascii != '\0'; Ascii++) {
    // Without the step through unsigned char, a signed char holding 0xE9 would widen to 0xFFE9 in
    // CHAR16.
    Result.push_back((CharT)(unsigned char)*Ascii);
  }
  return Result;
}

using CharTypes = ::testing::Types<CHAR8, CHAR16>;

// Passed to TYPED_TEST_SUITE so that test names show the width instead of an index. The name is
// chosen by size alone, so another character type in CharTypes would need its own branch to be
// told apart.
struct CharTypeNames {
  template <typename T>
  static std::string GetName(int) {
    return sizeof(T) == 1 ? "Ascii" : "Unicode";
  }
};

// The name of a status, so that a failed expectation reads as a name.
inline std::string StatusText(RETURN_STATUS Status) {
  switch (Status) {
    case RETURN_SUCCESS:
      return "RETURN_SUCCESS";
    case RETURN_INVALID_PARAMETER:
      return "RETURN_INVALID_PARAMETER";
    case RETURN_UNSUPPORTED:
      return "RETURN_UNSUPPORTED";
    case RETURN_BAD_BUFFER_SIZE:
      return "RETURN_BAD_BUFFER_SIZE";
    case RETURN_BUFFER_TOO_SMALL:
      return "RETURN_BUFFER_TOO_SMALL";
    case RETURN_ACCESS_DENIED:
      return "RETURN_ACCESS_DENIED";
    // A status without a name keeps its number, so two different statuses never give the same text
    // and comparing texts is as strict as comparing values.
    default:
      return "status " + std::to_string(Status);
  }
}

// A character buffer described by a layout: the characters of the layout,
// '|' standing for a terminator, then '#' up to the end of the buffer.
template <typename CharT, UINTN Count = 24>
struct LayoutBuffer {
  // The capacity in characters, not bytes; for CHAR16 the array takes twice as many bytes.
  static constexpr UINTN Size = Count;
  CharT Chars[Count];

  // With the default Count, "ab|" gives 'a', 'b', a zero and 21 '#' characters. No terminator is
  // added, so a layout without '|' yields an unterminated buffer. The '#' tail reveals writes
  // beyond the expected end.
  explicit LayoutBuffer(const char *Layout) {
    std::string Full = Pad(Layout);
    for (UINTN Index = 0; Index < Count; Index++) {
      Chars[Index] = (Full[Index] == '|') ? 0 : (CharT)(unsigned char)Full[Index];
    }
  }

  // The buffer back in layout form; a CHAR16 above 0xFF shows as '?'.
  std::string Layout() const {
    // Covers all Count characters and does not stop at a terminator, so anything changed behind
    // the string is also shown.
    std::string Result;
    for (UINTN Index = 0; Index < Count; Index++) {
      // CHAR8 goes through unsigned char because a sign-extended 0xE9 would exceed 0xFF and be
      // shown as '?'.
      UINTN Code = (sizeof(CharT) == 1) ? (unsigned char)Chars[Index] : (UINTN)Chars[Index];
      Result.push_back(Code == 0 ? '|' : (Code > 0xFF ? '?' : (char)Code));
    }
    return Result;
  }

  // Static so that an expected layout can be padded without a buffer: Pad("ab|") equals Layout()
  // of a buffer built from "ab|". A layout longer than Count is cut to Count, which keeps the
  // constructor's indexing in range.
  static std::string Pad(const char *Layout) {
    std::string Full(Layout);
    Full.resize(Count, '#');
    return Full;
  }
};
