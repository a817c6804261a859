// The checked copy and append functions (StrCpyS, StrnCpyS, StrCatS,
// StrnCatS and their ASCII forms), and the checked width conversions.
// Every case checks the whole destination buffer afterwards: on an error it
// must be as it was, on success only the expected characters may change.

#include "StringTestSupport.h"

#include <vector>

namespace {

// The first value past the limit, for DestMax and Length alike. The cases that pass it expect
// RETURN_INVALID_PARAMETER and an untouched destination.
constexpr UINTN kAboveMaximum = MAX_UNICODE_STRING_LENGTH + 1;

// One call and its outcome, written in plain char strings so that the same rows run for each
// character type of the suite.
struct SafeCase {
  const char *Name;
  // In a layout, '|' stands for a terminator and the other characters for themselves. 'X' is
  // filler that makes a stray write visible.
  const char *Before;  // destination layout
  const char *Source;  // nullptr: a NULL Source
  // The size the call is told, in characters and including the terminator. It need not match the
  // real buffer.
  UINTN DestMax;
  UINTN Length;  // the n forms only
  RETURN_STATUS Status;
  const char *After;  // destination afterwards; nullptr: as Before
  // Passes NULL in place of the buffer. The buffer still exists and is still compared.
  bool NullDestination;
};

// Call takes four arguments in every table. The lambdas for the forms without a length drop the
// last one, so those rows carry 0 there.
template <typename CharT, typename CallT>
void RunSafeCases(const std::vector<SafeCase> &Cases, CallT Call) {
  for (const SafeCase &Case : Cases) {
    SCOPED_TRACE(Case.Name);
    // Built anew for each case, so the rows do not depend on their order.
    LayoutBuffer<CharT> Destination(Case.Before);
    // Text is not handed a null pointer: a NULL source is made from "" here, and the call below
    // passes nullptr in its place.
    std::basic_string<CharT> Source = Text<CharT>(Case.Source != nullptr ? Case.Source : "");
    RETURN_STATUS Status =
        Call(Case.NullDestination ? nullptr : Destination.Chars, Case.DestMax,
             Case.Source != nullptr ? Source.c_str() : nullptr, Case.Length);
    EXPECT_EQ(StatusText(Status), StatusText(Case.Status));
    // The expected layout goes through Pad so that it has the same form as the one Layout returns.
    // With After null the comparison is against Before, which is how an error is shown to have
    // written nothing.
    EXPECT_EQ(Destination.Layout(),
              LayoutBuffer<CharT>::Pad(Case.After != nullptr ? Case.After : Case.Before));
  }
}

// Empty on purpose: the type parameter selects the functions through StringOps, and the tests keep
// their buffers as locals.
template <typename CharT>
class SafeStringTest : public ::testing::Test {};
// GoogleTest needs the type list bound to the fixture before the first TYPED_TEST that uses it.
TYPED_TEST_SUITE(SafeStringTest, CharTypes, CharTypeNames);

TYPED_TEST(SafeStringTest, CpyS) {
  using Ops = StringOps<TypeParam>;
  const char *B = "XXXXXXXX|";
  // "hello" takes six characters with its terminator, so DestMax 5 fails and 6 is the exact fit.
  // After a success the filler behind the terminator is still there, so the rest of the
  // destination is neither cleared nor padded.
  RunSafeCases<TypeParam>(
      {
          {"NullDestination", B, "abc", 8, 0, RETURN_INVALID_PARAMETER, nullptr, true},
          {"NullSource", B, nullptr, 8, 0, RETURN_INVALID_PARAMETER, nullptr, false},
          {"ZeroDestMax", B, "abc", 0, 0, RETURN_INVALID_PARAMETER, nullptr, false},
          {"DestMaxAboveMaximum", B, "abc", kAboveMaximum, 0, RETURN_INVALID_PARAMETER, nullptr,
           false},
          {"NoRoomForTerminator", B, "hello", 5, 0, RETURN_BUFFER_TOO_SMALL, nullptr, false},
          {"SourceFarTooLong", B, "hello world", 3, 0, RETURN_BUFFER_TOO_SMALL, nullptr, false},
          {"ExactFit", B, "hello", 6, 0, RETURN_SUCCESS, "hello|XX|", false},
          {"OnePastExactFit", B, "hello", 7, 0, RETURN_SUCCESS, "hello|XX|", false},
          {"EmptySourceInOneCharacter", B, "", 1, 0, RETURN_SUCCESS, "|XXXXXXX|", false},
      },
      [](TypeParam *D, UINTN M, const TypeParam *S, UINTN) { return Ops::CpyS(D, M, S); });
}

TYPED_TEST(SafeStringTest, NCpyS) {
  using Ops = StringOps<TypeParam>;
  const char *B = "XXXXXXXX|";
  // The characters to copy are the smaller of Length and the source length, and DestMax must
  // exceed that count. With "hello" and DestMax 3, Length 2 truncates to "he" with success, while
  // Length 3 is an error and not a shorter copy. Length 100 is fine with DestMax 6, because the
  // source ends first. Length 0 still writes a terminator.
  RunSafeCases<TypeParam>(
      {
          {"NullDestination", B, "abc", 8, 3, RETURN_INVALID_PARAMETER, nullptr, true},
          {"NullSource", B, nullptr, 8, 3, RETURN_INVALID_PARAMETER, nullptr, false},
          {"ZeroDestMax", B, "abc", 0, 0, RETURN_INVALID_PARAMETER, nullptr, false},
          {"DestMaxAboveMaximum", B, "abc", kAboveMaximum, 3, RETURN_INVALID_PARAMETER, nullptr,
           false},
          {"LengthAboveMaximum", B, "abc", 8, kAboveMaximum, RETURN_INVALID_PARAMETER, nullptr,
           false},
          {"LengthBelowDestMaxTruncates", B, "hello", 3, 2, RETURN_SUCCESS, "he|XXXXX|", false},
          {"LengthEqualDestMaxTooSmall", B, "hello", 3, 3, RETURN_BUFFER_TOO_SMALL, nullptr,
           false},
          {"LengthAtSourceExactFit", B, "hello", 6, 5, RETURN_SUCCESS, "hello|XX|", false},
          {"LengthPastSourceExactFit", B, "hello", 6, 100, RETURN_SUCCESS, "hello|XX|", false},
          {"LengthPastSourceTooSmall", B, "hello", 5, 100, RETURN_BUFFER_TOO_SMALL, nullptr,
           false},
          {"LengthJustBelowDestMax", B, "hello", 5, 4, RETURN_SUCCESS, "hell|XXX|", false},
          {"ZeroLength", B, "hello", 4, 0, RETURN_SUCCESS, "|XXXXXXX|", false},
      },
      [](TypeParam *D, UINTN M, const TypeParam *S, UINTN L) { return Ops::NCpyS(D, M, S, L); });
}

TYPED_TEST(SafeStringTest, CatS) {
  using Ops = StringOps<TypeParam>;
  // Three characters are in use, so DestMax 8 leaves four for the source and one for the
  // terminator. "defg" fits exactly; the second '|' in "abcdefg||" is the one that closes this
  // layout at index 8.
  const char *B = "abc|XXXX|";
  // The terminator is at index 8, just outside a DestMax of 8. Within the size the call is given,
  // this destination has no end.
  const char *Unterminated = "abcdefgh|";
  // The rows named ReportedBefore fix the order of the checks: bad parameters come first, then a
  // destination without a terminator, then the lack of room. Changing that order changes the
  // status a caller sees when two errors meet.
  RunSafeCases<TypeParam>(
      {
          {"NullDestination", B, "de", 8, 0, RETURN_INVALID_PARAMETER, nullptr, true},
          {"NullSource", B, nullptr, 8, 0, RETURN_INVALID_PARAMETER, nullptr, false},
          {"ZeroDestMax", B, "de", 0, 0, RETURN_INVALID_PARAMETER, nullptr, false},
          {"DestMaxAboveMaximum", B, "de", kAboveMaximum, 0, RETURN_INVALID_PARAMETER, nullptr,
           false},
          {"ExactFit", B, "defg", 8, 0, RETURN_SUCCESS, "abcdefg||", false},
          {"OnePastExactFit", B, "defg", 9, 0, RETURN_SUCCESS, "abcdefg||", false},
          {"NoRoomForTerminator", B, "defg", 7, 0, RETURN_BUFFER_TOO_SMALL, nullptr, false},
          {"EmptySourceIntoFullDestination", B, "", 4, 0, RETURN_SUCCESS, nullptr, false},
          {"SourceIntoFullDestination", B, "d", 4, 0, RETURN_BUFFER_TOO_SMALL, nullptr, false},
          {"TerminatorAtLastCharacter", "abcdefg|X", "", 8, 0, RETURN_SUCCESS, nullptr, false},
          {"UnterminatedWithinDestMax", Unterminated, "x", 8, 0, RETURN_BAD_BUFFER_SIZE, nullptr,
           false},
          {"UnterminatedReportedBeforeTooSmall", Unterminated, "xyzxyzxyz", 8, 0,
           RETURN_BAD_BUFFER_SIZE, nullptr, false},
          {"ZeroDestMaxReportedBeforeUnterminated", Unterminated, "x", 0, 0,
           RETURN_INVALID_PARAMETER, nullptr, false},
          {"NullSourceReportedBeforeUnterminated", Unterminated, nullptr, 8, 0,
           RETURN_INVALID_PARAMETER, nullptr, false},
      },
      [](TypeParam *D, UINTN M, const TypeParam *S, UINTN) { return Ops::CatS(D, M, S); });
}

TYPED_TEST(SafeStringTest, NCatS) {
  using Ops = StringOps<TypeParam>;
  const char *B = "abc|XXXX|";
  // The room is DestMax less the characters already there: 6 - 3 = 3, terminator included. Length
  // 2 cuts "defgh" to "de", Length 3 with the same source fails, and Length 3 with "de" succeeds
  // because the source is shorter. Length 0 succeeds even when the destination is full.
  RunSafeCases<TypeParam>(
      {
          {"NullDestination", B, "de", 8, 2, RETURN_INVALID_PARAMETER, nullptr, true},
          {"NullSource", B, nullptr, 8, 2, RETURN_INVALID_PARAMETER, nullptr, false},
          {"ZeroDestMax", B, "de", 0, 2, RETURN_INVALID_PARAMETER, nullptr, false},
          {"LengthAboveMaximum", B, "de", 8, kAboveMaximum, RETURN_INVALID_PARAMETER, nullptr,
           false},
          {"LengthBelowRoomTruncates", B, "defgh", 6, 2, RETURN_SUCCESS, "abcde|XX|", false},
          {"LengthEqualRoomTooSmall", B, "defgh", 6, 3, RETURN_BUFFER_TOO_SMALL, nullptr, false},
          {"LengthPastRoomShortSource", B, "de", 6, 3, RETURN_SUCCESS, "abcde|XX|", false},
          {"LengthPastRoomSourceTooLong", B, "def", 6, 50, RETURN_BUFFER_TOO_SMALL, nullptr,
           false},
          {"ZeroLength", B, "de", 6, 0, RETURN_SUCCESS, nullptr, false},
          {"ZeroLengthIntoFullDestination", B, "de", 4, 0, RETURN_SUCCESS, nullptr, false},
          {"UnterminatedWithinDestMax", "abcdefgh|", "d", 8, 1, RETURN_BAD_BUFFER_SIZE, nullptr,
           false},
      },
      [](TypeParam *D, UINTN M, const TypeParam *S, UINTN L) { return Ops::NCatS(D, M, S, L); });
}

// Source and destination inside one buffer.
enum class SafeFunction { Cpy, NCpy, Cat, NCat };

// Both strings live in the one buffer described by Before, and the offsets are counted in
// characters from its start.
struct OverlapCase {
  const char *Name;
  SafeFunction Function;
  const char *Before;
  UINTN DestinationOffset;
  // Counted from DestinationOffset, so the destination covers DestinationOffset up to
  // DestinationOffset + DestMax - 1.
  UINTN DestMax;
  UINTN SourceOffset;
  UINTN Length;  // the n forms only
  RETURN_STATUS Status;
  const char *After;  // nullptr: as Before
};

TYPED_TEST(SafeStringTest, OverlappingSourceAndDestination) {
  using Ops = StringOps<TypeParam>;
  // "abc" takes indexes 0 to 3 with its terminator, "efg" 4 to 7 and "ijklmno" 8 to 15.
  const char *L = "abc|efg|ijklmno|";
  // The overlap test uses the whole DestMax range, not the part that would be written. Copying
  // "efg" from 4 to 0 writes only 0 to 3, yet DestMax 8 is denied and DestMax 4 is accepted. The
  // source range includes its terminator, so a destination at index 3 overlaps "abc". For the n
  // forms it ends with the Length characters read. Lack of room is reported before overlap.
  const OverlapCase Cases[] = {
      {"CpySourceInsideDestination", SafeFunction::Cpy, L, 0, 8, 4, 0, RETURN_ACCESS_DENIED,
       nullptr},
      {"CpySourceRightAfterDestMax", SafeFunction::Cpy, L, 0, 4, 4, 0, RETURN_SUCCESS,
       "efg|efg|ijklmno|"},
      {"CpyDestinationRightAfterSource", SafeFunction::Cpy, L, 4, 4, 0, 0, RETURN_SUCCESS,
       "abc|abc|ijklmno|"},
      {"CpySourceTerminatorAtDestination", SafeFunction::Cpy, L, 3, 4, 0, 0,
       RETURN_ACCESS_DENIED, nullptr},
      {"CpyDestinationInsideSource", SafeFunction::Cpy, L, 1, 4, 0, 0, RETURN_ACCESS_DENIED,
       nullptr},
      {"CpyTooSmallReportedBeforeOverlap", SafeFunction::Cpy, L, 4, 6, 8, 0,
       RETURN_BUFFER_TOO_SMALL, nullptr},
      {"NCpySourceInsideDestination", SafeFunction::NCpy, L, 0, 8, 5, 1, RETURN_ACCESS_DENIED,
       nullptr},
      {"NCpyCopiedPartRightAfterDestMax", SafeFunction::NCpy, L, 0, 6, 6, 1, RETURN_SUCCESS,
       "g|c|efg|ijklmno|"},
      {"CatSourceBeyondTerminatorInsideDestination", SafeFunction::Cat, L, 0, 8, 4, 0,
       RETURN_ACCESS_DENIED, nullptr},
      {"CatSourceRightAfterDestMax", SafeFunction::Cat, "ab|XXXXXcd|", 0, 8, 8, 0,
       RETURN_SUCCESS, "abcd|XXXcd|"},
      {"CatDestinationRightAfterSource", SafeFunction::Cat, "cd|ab|XXX|", 3, 6, 0, 0,
       RETURN_SUCCESS, "cd|abcd|X|"},
      {"NCatSourceInsideDestination", SafeFunction::NCat, "ab|cdef|", 0, 8, 3, 2,
       RETURN_ACCESS_DENIED, nullptr},
  };
  for (const OverlapCase &Case : Cases) {
    SCOPED_TRACE(Case.Name);
    LayoutBuffer<TypeParam> Buffer(Case.Before);
    TypeParam *Destination = Buffer.Chars + Case.DestinationOffset;
    const TypeParam *Source = Buffer.Chars + Case.SourceOffset;
    // The switch handles each SafeFunction value. A new enumerator needs its own case, or its rows
    // would be compared with this starting value.
    RETURN_STATUS Status = RETURN_SUCCESS;
    switch (Case.Function) {
      case SafeFunction::Cpy:
        Status = Ops::CpyS(Destination, Case.DestMax, Source);
        break;
      case SafeFunction::NCpy:
        Status = Ops::NCpyS(Destination, Case.DestMax, Source, Case.Length);
        break;
      case SafeFunction::Cat:
        Status = Ops::CatS(Destination, Case.DestMax, Source);
        break;
      case SafeFunction::NCat:
        Status = Ops::NCatS(Destination, Case.DestMax, Source, Case.Length);
        break;
    }
    EXPECT_EQ(StatusText(Status), StatusText(Case.Status));
    // Source and destination share the buffer, so this also shows that the source was left intact.
    EXPECT_EQ(Buffer.Layout(),
              LayoutBuffer<TypeParam>::Pad(Case.After != nullptr ? Case.After : Case.Before));
  }
}

// The maximum itself is a legal DestMax and Length; one more is not.
TYPED_TEST(SafeStringTest, DestMaxAndLengthAtTheMaximum) {
  using Ops = StringOps<TypeParam>;
  constexpr UINTN Max = Ops::MaxLength;
  // The vector really has Max characters, so a DestMax of Max describes it truthfully.
  std::vector<TypeParam> Destination(Max, (TypeParam)'#');
  std::basic_string<TypeParam> Source = Text<TypeParam>("abc");

  Destination[0] = 0;
  // The calls build on one another: the copy gives "abc", the append "abcabc", the next copy goes
  // back to "abc" and the last append makes "abcabc" again. That is why the terminator is expected
  // at index 6.
  EXPECT_EQ(Ops::CpyS(Destination.data(), Max, Source.c_str()), RETURN_SUCCESS);
  EXPECT_EQ(Ops::CatS(Destination.data(), Max, Source.c_str()), RETURN_SUCCESS);
  EXPECT_EQ(Ops::NCpyS(Destination.data(), Max, Source.c_str(), Max), RETURN_SUCCESS);
  EXPECT_EQ(Ops::NCatS(Destination.data(), Max, Source.c_str(), Max), RETURN_SUCCESS);
  EXPECT_EQ(Destination[6], 0);
  EXPECT_EQ(Ops::Len(Destination.data()), 6U);

  // Here DestMax is one more than the vector holds. The n forms keep DestMax legal and exceed the
  // limit with Length alone, so each of the two checks is reached.
  EXPECT_EQ(Ops::CpyS(Destination.data(), Max + 1, Source.c_str()), RETURN_INVALID_PARAMETER);
  EXPECT_EQ(Ops::CatS(Destination.data(), Max + 1, Source.c_str()), RETURN_INVALID_PARAMETER);
  EXPECT_EQ(Ops::NCpyS(Destination.data(), Max, Source.c_str(), Max + 1),
            RETURN_INVALID_PARAMETER);
  EXPECT_EQ(Ops::NCatS(Destination.data(), Max, Source.c_str(), Max + 1),
            RETURN_INVALID_PARAMETER);
  // Still "abcabc" in length after four refused calls, so none of them cut or extended the string.
  EXPECT_EQ(Ops::Len(Destination.data()), 6U);
}

// The n forms read no more than Length characters of Source, so a source
// without a terminator of its own is fine (AddressSanitizer sees any
// read past the three characters).
TYPED_TEST(SafeStringTest, NFormsReadOnlyLengthCharacters) {
  using Ops = StringOps<TypeParam>;
  std::vector<TypeParam> Source = {(TypeParam)'x', (TypeParam)'y', (TypeParam)'z'};
  // The calls below pass DestMax 8 although this layout has three characters, so LayoutBuffer has
  // to provide at least eight whatever the layout.
  LayoutBuffer<TypeParam> Destination("ab|");

  EXPECT_EQ(Ops::NCatS(Destination.Chars, 8, Source.data(), 3), RETURN_SUCCESS);
  EXPECT_EQ(Destination.Layout(), LayoutBuffer<TypeParam>::Pad("abxyz|"));
  EXPECT_EQ(Ops::NCpyS(Destination.Chars, 8, Source.data(), 3), RETURN_SUCCESS);
  // The 'z' at index 4 is left from "abxyz". The copy wrote indexes 0 to 3 only, three characters
  // and a terminator.
  EXPECT_EQ(Destination.Layout(), LayoutBuffer<TypeParam>::Pad("xyz|z|"));
}

//
// Width conversions
//

constexpr UINTN kPlainForm = MAX_UINTN;  // Length of a case for the form without n

struct ConvertCase {
  const char *Name;
  const char *Source;  // as Text<> gives it; nullptr: NULL Source
  // kPlainForm is MAX_UINTN, so a row cannot test the n form with that length.
  UINTN Length;        // kPlainForm: the plain function
  UINTN DestMax;
  RETURN_STATUS Status;
  const char *After;  // destination afterwards; nullptr: as before
  // Counts characters without the terminator: "hel" gives 3. Rows for the plain form or for an
  // error leave it 0, and it is not compared there.
  UINTN Converted;    // *DestinationLength of the n form on success
  bool NullDestination;
  // Has an effect in the n form alone, since the plain form takes no length pointer.
  bool NullDestinationLength;
};

// Cases both directions share; the destination starts as "XXXXXXXX|".
const std::vector<ConvertCase> &CommonConvertCases() {
  // Built once and shared by both directions. The strings stay within ASCII, so the expected text
  // is the same whichever width is the source.
  static const std::vector<ConvertCase> Cases = {
      {"ExactFit", "hello", kPlainForm, 6, RETURN_SUCCESS, "hello|XX|", 0, false, false},
      {"NoRoomForTerminator", "hello", kPlainForm, 5, RETURN_BUFFER_TOO_SMALL, nullptr, 0, false,
       false},
      {"ZeroDestMax", "hello", kPlainForm, 0, RETURN_INVALID_PARAMETER, nullptr, 0, false, false},
      {"DestMaxAboveMaximum", "hello", kPlainForm, kAboveMaximum, RETURN_INVALID_PARAMETER,
       nullptr, 0, false, false},
      {"NullSource", nullptr, kPlainForm, 8, RETURN_INVALID_PARAMETER, nullptr, 0, false, false},
      {"NullDestination", "hello", kPlainForm, 8, RETURN_INVALID_PARAMETER, nullptr, 0, true,
       false},
      {"NLengthBelowDestMaxTruncates", "hello", 3, 4, RETURN_SUCCESS, "hel|XXXX|", 3, false,
       false},
      {"NLengthEqualDestMaxTooSmall", "hello", 4, 4, RETURN_BUFFER_TOO_SMALL, nullptr, 0, false,
       false},
      {"NLengthPastShortSource", "hi", 10, 3, RETURN_SUCCESS, "hi|XXXXX|", 2, false, false},
      {"NZeroLength", "hi", 0, 3, RETURN_SUCCESS, "|XXXXXXX|", 0, false, false},
      {"NLengthAboveMaximum", "hi", kAboveMaximum, 3, RETURN_INVALID_PARAMETER, nullptr, 0,
       false, false},
      {"NNullDestinationLength", "hi", 2, 3, RETURN_INVALID_PARAMETER, nullptr, 0, false, true},
  };
  return Cases;
}

// The conversions take the source first and the destination after it, the reverse of the copy
// functions above. FromT and ToT must be named by the caller; the two function types are deduced.
template <typename FromT, typename ToT, typename PlainT, typename NFormT>
void RunConvertCases(const std::vector<ConvertCase> &Cases, PlainT Plain, NFormT NForm) {
  for (const ConvertCase &Case : Cases) {
    SCOPED_TRACE(Case.Name);
    LayoutBuffer<ToT> Destination("XXXXXXXX|");
    std::basic_string<FromT> Source = Text<FromT>(Case.Source != nullptr ? Case.Source : "");
    const FromT *SourcePointer = Case.Source != nullptr ? Source.c_str() : nullptr;
    ToT *DestinationPointer = Case.NullDestination ? nullptr : Destination.Chars;
    // A value that no row expects as Converted, so a length written on an error path is noticed.
    constexpr UINTN Untouched = 12345;
    UINTN Converted = Untouched;
    RETURN_STATUS Status;
    if (Case.Length == kPlainForm) {
      Status = Plain(SourcePointer, DestinationPointer, Case.DestMax);
    } else {
      Status = NForm(SourcePointer, Case.Length, DestinationPointer, Case.DestMax,
                     Case.NullDestinationLength ? nullptr : &Converted);
      // A failed call must leave the caller's length alone; a successful one must store the
      // converted count.
      EXPECT_EQ(Converted, Status == RETURN_SUCCESS ? Case.Converted : Untouched);
    }
    EXPECT_EQ(StatusText(Status), StatusText(Case.Status));
    EXPECT_EQ(Destination.Layout(),
              LayoutBuffer<ToT>::Pad(Case.After != nullptr ? Case.After : "XXXXXXXX|"));
  }
}

TEST(WidthConversionTest, UnicodeToAscii) {
  RunConvertCases<CHAR16, CHAR8>(CommonConvertCases(), UnicodeStrToAsciiStrS,
                                 UnicodeStrnToAsciiStrS);

  // A character keeps its low 8 bits: U+0141 becomes 'A', U+00FF stays 0xFF.
  LayoutBuffer<CHAR8> Destination("XXXXXXXX|");
  // Both characters lie outside ASCII and the first loses its upper byte, yet the call succeeds.
  // The status does not tell a caller that text was lost.
  EXPECT_EQ(UnicodeStrToAsciiStrS(u"\u0141\u00FF", Destination.Chars, 8), RETURN_SUCCESS);
  EXPECT_EQ(Destination.Layout(), LayoutBuffer<CHAR8>::Pad("A\xFF|XXXXX|"));
}

TEST(WidthConversionTest, AsciiToUnicode) {
  // A copy, because the shared list is const and the extra row belongs to this direction alone.
  std::vector<ConvertCase> Cases = CommonConvertCases();
  // Bytes above 0x7F are zero-extended, not sign-extended to 0xFFxx.
  Cases.push_back({"HighBytesZeroExtended", "\xE9\xFF", kPlainForm, 4, RETURN_SUCCESS,
                   "\xE9\xFF|XXXXX|", 0, false, false});
  RunConvertCases<CHAR8, CHAR16>(Cases, AsciiStrToUnicodeStrS, AsciiStrnToUnicodeStrS);
}

// Overlap counts in bytes across the two widths: the destination of DestMax
// characters of its own width must not touch any byte of the source string.
TEST(WidthConversionTest, OverlapAcrossWidths) {
  {
    // u"abc" takes bytes 0..7 of the memory.
    CHAR16 Memory[16] = u"abc";
    CHAR8 *Bytes = (CHAR8 *)Memory;
    // The destination covers bytes 6 to 9, and bytes 6 and 7 hold the source's terminator.
    // Touching just the terminator is enough to be denied.
    EXPECT_EQ(UnicodeStrToAsciiStrS(Memory, Bytes + 6, 4), RETURN_ACCESS_DENIED);
    EXPECT_EQ(StrCmp(Memory, u"abc"), 0);
    // Byte 8 is the first one past the source, so the two ranges touch without overlapping.
    EXPECT_EQ(UnicodeStrToAsciiStrS(Memory, Bytes + 8, 4), RETURN_SUCCESS);
    EXPECT_EQ(AsciiStrCmp(Bytes + 8, "abc"), 0);
  }
  {
    // "abc" takes bytes 8..11; a destination of 4 CHAR16 at byte 0 ends at 7.
    CHAR16 Memory[16] = {};
    CHAR8 *Bytes = (CHAR8 *)Memory;
    // The rest of Memory is zero, so byte 11 already ends the string.
    Bytes[8] = 'a';
    Bytes[9] = 'b';
    Bytes[10] = 'c';
    // Five CHAR16 cover bytes 0 to 9 and reach the source at byte 8. "abc" would need only the
    // first four, but the claimed size decides.
    EXPECT_EQ(AsciiStrToUnicodeStrS(Bytes + 8, Memory, 5), RETURN_ACCESS_DENIED);
    // Still zero, so the refusal came before the first character was written.
    EXPECT_EQ(Memory[0], 0);
    EXPECT_EQ(AsciiStrToUnicodeStrS(Bytes + 8, Memory, 4), RETURN_SUCCESS);
    EXPECT_EQ(StrCmp(Memory, u"abc"), 0);
  }
}

}  // namespace
