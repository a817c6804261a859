// Lengths, comparisons and searches of CHAR16 and ASCII strings.

#include "BaseLibInternals.h"

namespace {

// Measures, compares and searches NUL-terminated strings, with one template per operation behind
// both the CHAR16 and the Ascii functions. Nothing is written or allocated, and a match is
// returned as a pointer into the caller's string. NULL counts as length and size 0, compares as an
// empty string and makes a search fail. The functions without a size or length argument rely on
// the terminator to stop.
template <typename CharT>
UINTN InternalStrLen(const CharT *String) {
  if (String == NULL) {
    return 0;
  }
  UINTN Length = 0;
  while (String[Length] != 0) {
    Length++;
  }
  return Length;
}

template <typename CharT>
UINTN InternalStrnSize(const CharT *String, UINTN MaxSize) {
  // MaxSize 0 gives 0, not the size of a lone terminator.
  if ((String == NULL) || (MaxSize == 0)) {
    return 0;
  }
  // The result is in bytes and adds one character for the terminator, even if none was found:
  // CHAR16 "ab" with MaxSize 10 gives 6.
  return (InternalStrnLen(String, MaxSize) + 1) * sizeof(CharT);
}

// Compares at most Length characters, upper-cased first when IgnoreCase.
template <typename CharT>
INTN InternalStrnCmp(const CharT *First, const CharT *Second, UINTN Length, bool IgnoreCase) {
  static constexpr CharT Empty[1] = {0};
  if (First == NULL) {
    First = Empty;
  }
  if (Second == NULL) {
    Second = Empty;
  }
  // Without this test Index + 1 would already be past a Length of 0 and the limit would not be
  // met.
  if (Length == 0) {
    return 0;
  }

  UINTN Index = 0;
  for (;;) {
    // Only a to z are folded, and towards upper case, which decides the order against characters
    // between the two alphabets: "_" sorts after "a" when case is ignored.
    CharT A = IgnoreCase ? InternalCharToUpper(First[Index]) : First[Index];
    CharT B = IgnoreCase ? InternalCharToUpper(Second[Index]) : Second[Index];
    // A zero B needs no test of its own: either A is zero too, or the two differ.
    if ((A == 0) || (A != B) || (Index + 1 == Length)) {
      // The difference of the unsigned codes gives the sign, so byte 0x80 sorts after 0x7F even
      // where CHAR8 is signed. "abc" against "abd" gives -1.
      return (INTN)InternalCharCode(A) - (INTN)InternalCharCode(B);
    }
    Index++;
  }
}

template <typename CharT>
CharT *InternalStrStr(const CharT *String, const CharT *SearchString) {
  if ((String == NULL) || (SearchString == NULL)) {
    return NULL;
  }
  // Each start position is tried in turn, so the first match wins. Searching "aab" for "ab" fails
  // at position 0 after one character and succeeds at 1.
  for (const CharT *Start = String;; Start++) {
    UINTN Index = 0;
    while ((SearchString[Index] != 0) && (Start[Index] == SearchString[Index])) {
      Index++;
    }
    // An empty SearchString matches at once and returns String itself.
    if (SearchString[Index] == 0) {
      return const_cast<CharT *>(Start);
    }
    if (Start[Index] == 0) {
      // The rest of String is shorter than SearchString.
      return NULL;
    }
  }
}

}  // namespace

UINTN EFIAPI StrLen(IN CONST CHAR16 *String) { return InternalStrLen(String); }

UINTN EFIAPI StrSize(IN CONST CHAR16 *String) {
  return (String == NULL) ? 0 : (InternalStrLen(String) + 1) * sizeof(CHAR16);
}

UINTN EFIAPI StrnLenS(IN CONST CHAR16 *String, IN UINTN MaxSize) {
  return InternalStrnLen(String, MaxSize);
}

UINTN EFIAPI StrnSizeS(IN CONST CHAR16 *String, IN UINTN MaxSize) {
  return InternalStrnSize(String, MaxSize);
}

INTN EFIAPI StrCmp(IN CONST CHAR16 *FirstString, IN CONST CHAR16 *SecondString) {
  // MAX_UINTN serves as no limit, so a difference or the terminator ends the comparison.
  return InternalStrnCmp(FirstString, SecondString, MAX_UINTN, false);
}

INTN EFIAPI StrnCmp(IN CONST CHAR16 *FirstString, IN CONST CHAR16 *SecondString,
                    IN UINTN Length) {
  return InternalStrnCmp(FirstString, SecondString, Length, false);
}

CHAR16 *EFIAPI StrStr(IN CONST CHAR16 *String, IN CONST CHAR16 *SearchString) {
  return InternalStrStr(String, SearchString);
}

CHAR16 EFIAPI CharToUpper(IN CHAR16 Char) { return InternalCharToUpper(Char); }

UINTN EFIAPI AsciiStrLen(IN CONST CHAR8 *String) { return InternalStrLen(String); }

UINTN EFIAPI AsciiStrSize(IN CONST CHAR8 *String) {
  return (String == NULL) ? 0 : InternalStrLen(String) + 1;
}

UINTN EFIAPI AsciiStrnLenS(IN CONST CHAR8 *String, IN UINTN MaxSize) {
  return InternalStrnLen(String, MaxSize);
}

UINTN EFIAPI AsciiStrnSizeS(IN CONST CHAR8 *String, IN UINTN MaxSize) {
  return InternalStrnSize(String, MaxSize);
}

INTN EFIAPI AsciiStrCmp(IN CONST CHAR8 *FirstString, IN CONST CHAR8 *SecondString) {
  return InternalStrnCmp(FirstString, SecondString, MAX_UINTN, false);
}

INTN EFIAPI AsciiStrnCmp(IN CONST CHAR8 *FirstString, IN CONST CHAR8 *SecondString,
                         IN UINTN Length) {
  return InternalStrnCmp(FirstString, SecondString, Length, false);
}

INTN EFIAPI AsciiStriCmp(IN CONST CHAR8 *FirstString, IN CONST CHAR8 *SecondString) {
  return InternalStrnCmp(FirstString, SecondString, MAX_UINTN, true);
}

CHAR8 *EFIAPI AsciiStrStr(IN CONST CHAR8 *String, IN CONST CHAR8 *SearchString) {
  return InternalStrStr(String, SearchString);
}

CHAR8 EFIAPI AsciiCharToUpper(IN CHAR8 Chr) { return InternalCharToUpper(Chr); }
