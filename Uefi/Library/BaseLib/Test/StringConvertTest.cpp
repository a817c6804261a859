// Decimal, hex and GUID text conversions in both widths.

#include "StringTestSupport.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// Table-driven typed tests of text-to-number, text-to-bytes and text-to-GUID conversion, each
// instantiated for CHAR8 and CHAR16. A test widens its narrow literals with Text, calls the
// conversion through StringOps, and compares status, value and stop position with the table. The
// number tests share one runner, which receives the radix as a small family object. Outputs are
// preset to recognisable values before calls that should fail, so a write on failure shows up.
// GUID results are mostly checked by printing them back with GuidText.
template <typename CharT>
class StringConvertTest : public ::testing::Test {};
TYPED_TEST_SUITE(StringConvertTest, CharTypes, CharTypeNames);

// One row serves all four functions of a family, so Value must hold for UINTN as well as UINT64.
// Rows expecting MAX_UINT64 therefore need a 64-bit UINTN. Status and End apply only to the S
// forms; the plain forms are held to Value alone, even on overflow.
struct NumberCase {
  const char *Text;
  RETURN_STATUS Status;
  UINT64 Value;
  UINTN End;  // offset of *EndPointer in Text
};

// Runs every case through the four functions of a family (UINTN and UINT64,
// with and without S) and checks that they agree with the table.
template <typename CharT, typename FamilyT>
void RunNumberCases(const std::vector<NumberCase> &Cases, FamilyT Family) {
  for (const NumberCase &Case : Cases) {
    SCOPED_TRACE(std::string("\"") + Case.Text + "\"");
    // The string must stay alive for the whole iteration, because End points into its characters
    // and is compared with c_str() plus an offset.
    auto String = Text<CharT>(Case.Text);
    CharT *End = nullptr;
    // No row expects 12345, so a function that returns the right status without storing a result
    // still fails the value check.
    UINTN Natural = 12345;
    EXPECT_EQ(StatusText(Family.UintnS(String.c_str(), &End, &Natural)), StatusText(Case.Status));
    EXPECT_EQ(Natural, Case.Value);
    EXPECT_EQ(End, String.c_str() + Case.End);

    UINT64 Wide = 12345;
    // Cleared because the first call left End at the position this call should produce; otherwise
    // a Uint64S that never set it would pass.
    End = nullptr;
    EXPECT_EQ(StatusText(Family.Uint64S(String.c_str(), &End, &Wide)), StatusText(Case.Status));
    EXPECT_EQ(Wide, Case.Value);
    EXPECT_EQ(End, String.c_str() + Case.End);

    // The plain forms have no status or end pointer, so overflow can be seen only as the saturated
    // value: "18446744073709551616" must give MAX_UINT64, not a wrapped 0.
    EXPECT_EQ(Family.Uintn(String.c_str()), Case.Value);
    EXPECT_EQ(Family.Uint64(String.c_str()), Case.Value);
  }
}

// Stateless adapter giving the decimal functions the four member names RunNumberCases calls.
// Because the runner is a template, any type with these members will do, and the rows need no
// radix column.
template <typename CharT>
struct DecimalFamily {
  using Ops = StringOps<CharT>;
  RETURN_STATUS UintnS(const CharT *S, CharT **E, UINTN *D) { return Ops::DecimalToUintnS(S, E, D); }
  RETURN_STATUS Uint64S(const CharT *S, CharT **E, UINT64 *D) {
    return Ops::DecimalToUint64S(S, E, D);
  }
  UINTN Uintn(const CharT *S) { return Ops::DecimalToUintn(S); }
  UINT64 Uint64(const CharT *S) { return Ops::DecimalToUint64(S); }
};

// The hexadecimal counterpart; its member names and signatures must match DecimalFamily for the
// same runner to compile against it.
template <typename CharT>
struct HexFamily {
  using Ops = StringOps<CharT>;
  RETURN_STATUS UintnS(const CharT *S, CharT **E, UINTN *D) { return Ops::HexToUintnS(S, E, D); }
  RETURN_STATUS Uint64S(const CharT *S, CharT **E, UINT64 *D) { return Ops::HexToUint64S(S, E, D); }
  UINTN Uintn(const CharT *S) { return Ops::HexToUintn(S); }
  UINT64 Uint64(const CharT *S) { return Ops::HexToUint64(S); }
};

// End offsets count from the start of the text, including blanks: "  \t42abc" has three blanks and
// two digits, so it stops at 5. In both overflow rows the first 19 digits fit in 64 bits and the
// 20th does not, hence offset 19 although the second text is longer. Trailing text such as "abc"
// ends the number without an error, and "-5" stops at the sign.
TYPED_TEST(StringConvertTest, Decimal) {
  RunNumberCases<TypeParam>(
      {
          {"0", RETURN_SUCCESS, 0, 1},
          {"1234", RETURN_SUCCESS, 1234, 4},
          {"  \t42abc", RETURN_SUCCESS, 42, 5},
          {"0000123", RETURN_SUCCESS, 123, 7},
          {"12 34", RETURN_SUCCESS, 12, 2},
          {"", RETURN_SUCCESS, 0, 0},
          // With no digit the end is after the blanks and zeros.
          {"   ", RETURN_SUCCESS, 0, 3},
          {"abc", RETURN_SUCCESS, 0, 0},
          {"-5", RETURN_SUCCESS, 0, 0},
          {" \n5", RETURN_SUCCESS, 0, 1},  // only space and tab are blanks
          {"0x10", RETURN_SUCCESS, 0, 1},
          {"18446744073709551615", RETURN_SUCCESS, MAX_UINT64, 20},
          {"000018446744073709551615", RETURN_SUCCESS, MAX_UINT64, 24},
          // The end of an overflow is the digit that overflowed.
          {"18446744073709551616", RETURN_UNSUPPORTED, MAX_UINT64, 19},
          {"99999999999999999999999", RETURN_UNSUPPORTED, MAX_UINT64, 19},
      },
      DecimalFamily<TypeParam>{});
}

// Zeros are skipped before the prefix is looked for, so "00x10" is 0x10 and ends at 5. Only one
// prefix is taken: "0x0x1" reads the second 0 as a digit and stops at the next x, offset 3.
// Sixteen significant digits fill 64 bits, so in "0x10000000000000000" the 17th digit, at offset 2
// + 16 = 18, overflows. For "  x1F" the end goes back to offset 0, before the blanks, not to the
// x.
TYPED_TEST(StringConvertTest, Hex) {
  RunNumberCases<TypeParam>(
      {
          {"0x1F", RETURN_SUCCESS, 0x1F, 4},
          {"0X1f", RETURN_SUCCESS, 0x1F, 4},
          {"1F", RETURN_SUCCESS, 0x1F, 2},
          {"deadBEEF", RETURN_SUCCESS, 0xDEADBEEF, 8},
          {" \t0xABCDEF", RETURN_SUCCESS, 0xABCDEF, 10},
          {"00x10", RETURN_SUCCESS, 0x10, 5},
          {"12G4", RETURN_SUCCESS, 0x12, 2},
          {"0x0x1", RETURN_SUCCESS, 0, 3},
          {"", RETURN_SUCCESS, 0, 0},
          // A prefix with no digit after it.
          {"0x", RETURN_SUCCESS, 0, 2},
          {"0xg", RETURN_SUCCESS, 0, 2},
          // An "x" without its zero is no prefix: nothing is read at all.
          {"x1F", RETURN_SUCCESS, 0, 0},
          {"  x1F", RETURN_SUCCESS, 0, 0},
          {"FFFFFFFFFFFFFFFF", RETURN_SUCCESS, MAX_UINT64, 16},
          {"0x00000000FFFFFFFFFFFFFFFF", RETURN_SUCCESS, MAX_UINT64, 26},
          {"0x10000000000000000", RETURN_UNSUPPORTED, MAX_UINT64, 18},
          {"FFFFFFFFFFFFFFFF0", RETURN_UNSUPPORTED, MAX_UINT64, 16},
      },
      HexFamily<TypeParam>{});
}

TYPED_TEST(StringConvertTest, InvalidParameters) {
  using Ops = StringOps<TypeParam>;
  // The limit differs by character width, so it is taken from StringOps.
  constexpr UINTN Max = Ops::MaxLength;
  // Valid text, so the null data pointer is the only reason for the rejections below.
  auto Digits = Text<TypeParam>("12");
  TypeParam *End = nullptr;
  UINTN Data = 7;

  EXPECT_EQ(Ops::DecimalToUintnS(nullptr, &End, &Data), RETURN_INVALID_PARAMETER);
  EXPECT_EQ(Ops::HexToUintnS(nullptr, &End, &Data), RETURN_INVALID_PARAMETER);
  EXPECT_EQ(Ops::DecimalToUintnS(Digits.c_str(), &End, nullptr), RETURN_INVALID_PARAMETER);
  EXPECT_EQ(Ops::HexToUintnS(Digits.c_str(), &End, nullptr), RETURN_INVALID_PARAMETER);
  // Checked after all four rejected calls: none of them may have touched End or Data.
  EXPECT_EQ(End, nullptr);
  EXPECT_EQ(Data, 7U);
  // With no status to return, the plain forms report a null string as 0, the same result as for
  // text without digits.
  EXPECT_EQ(Ops::DecimalToUintn(nullptr), 0U);
  EXPECT_EQ(Ops::HexToUint64(nullptr), 0U);

  // A string of the maximum length is accepted, one character more is not.
  std::basic_string<TypeParam> Zeros(Max, (TypeParam)'0');
  // Data still holds 7 here, so reading 0 afterwards proves that the call stored its result.
  EXPECT_EQ(Ops::DecimalToUintnS(Zeros.c_str(), &End, &Data), RETURN_SUCCESS);
  EXPECT_EQ(Data, 0U);
  EXPECT_EQ(End, Zeros.c_str() + Max);
  Zeros.push_back((TypeParam)'0');
  // End still holds a position from before push_back, which may have moved the characters, and
  // Data is 0. Both are reset so that the checks below show the rejected call wrote neither.
  End = nullptr;
  Data = 7;
  EXPECT_EQ(Ops::HexToUintnS(Zeros.c_str(), &End, &Data), RETURN_INVALID_PARAMETER);
  EXPECT_EQ(End, nullptr);
  EXPECT_EQ(Data, 7U);
}

TYPED_TEST(StringConvertTest, HexToBytes) {
  using Ops = StringOps<TypeParam>;
  // Length counts characters and MaxBufferSize counts bytes, two characters making one byte.
  // Successful rows list one byte more than is converted, and that 0xEE shows nothing was written
  // past the result. "0A1g" starts with a valid pair, yet both bytes must stay 0xEE: all text is
  // checked before anything is stored.
  struct {
    const char *Name;
    const char *Text;
    UINTN Length;
    UINTN MaxBufferSize;
    RETURN_STATUS Status;
    std::vector<UINT8> Bytes;  // the first bytes of the buffer afterwards
  } const Cases[] = {
      {"Converts", "0A1bFf", 6, 3, RETURN_SUCCESS, {0x0A, 0x1B, 0xFF, 0xEE}},
      {"OnlyLengthCharacters", "0A1bZZ", 4, 2, RETURN_SUCCESS, {0x0A, 0x1B, 0xEE}},
      {"ZeroLength", "0A", 0, 0, RETURN_SUCCESS, {0xEE}},
      {"OddLength", "0A1", 3, 4, RETURN_INVALID_PARAMETER, {0xEE}},
      {"BufferTooSmall", "0A1b", 4, 1, RETURN_BUFFER_TOO_SMALL, {0xEE}},
      {"NotHex", "0A1g", 4, 2, RETURN_UNSUPPORTED, {0xEE, 0xEE}},
      {"TerminatorWithinLength", "0A", 4, 2, RETURN_UNSUPPORTED, {0xEE, 0xEE}},
  };
  for (const auto &Case : Cases) {
    SCOPED_TRACE(Case.Name);
    auto String = Text<TypeParam>(Case.Text);
    // Larger than any MaxBufferSize or Bytes list in the table, so the comparison below stays
    // within the array.
    UINT8 Buffer[8];
    std::fill(std::begin(Buffer), std::end(Buffer), 0xEE);
    EXPECT_EQ(StatusText(Ops::HexToBytes(String.c_str(), Case.Length, Buffer, Case.MaxBufferSize)),
              StatusText(Case.Status));
    EXPECT_EQ(std::vector<UINT8>(Buffer, Buffer + Case.Bytes.size()), Case.Bytes);
  }
  // One byte is exactly what two characters need, leaving the null pointer as the only fault in
  // each call.
  UINT8 Byte = 0;
  EXPECT_EQ(Ops::HexToBytes(nullptr, 2, &Byte, 1), RETURN_INVALID_PARAMETER);
  auto String = Text<TypeParam>("0A");
  EXPECT_EQ(Ops::HexToBytes(String.c_str(), 2, nullptr, 1), RETURN_INVALID_PARAMETER);
}

// Prints a GUID in upper case with every field zero-padded, so expected texts compared with it
// must be upper case too. The first three fields print as numbers and Data4 byte by byte, two
// bytes before the last dash and six after it.
std::string GuidText(const GUID &Guid) {
  char Text[GUID_STRING_LENGTH + 1];
  std::snprintf(Text, sizeof(Text), "%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X",
                Guid.Data1, Guid.Data2, Guid.Data3, Guid.Data4[0], Guid.Data4[1], Guid.Data4[2],
                Guid.Data4[3], Guid.Data4[4], Guid.Data4[5], Guid.Data4[6], Guid.Data4[7]);
  return Text;
}

TYPED_TEST(StringConvertTest, GuidFields) {
  using Ops = StringOps<TypeParam>;
  // Mixed case shows that both cases of hex digits are accepted. Fields are compared directly, not
  // through GuidText, so an error shared by parser and printer cannot hide.
  auto String = Text<TypeParam>("8be4DF61-93ca-11D2-aa0D-00E098032B8C");
  GUID Guid = {};
  ASSERT_EQ(Ops::ToGuid(String.c_str(), &Guid), RETURN_SUCCESS);
  EXPECT_EQ(Guid.Data1, 0x8BE4DF61U);
  EXPECT_EQ(Guid.Data2, 0x93CA);
  EXPECT_EQ(Guid.Data3, 0x11D2);
  // The last two groups are stored in text order, one byte per pair of digits, with the dash
  // between AA0D and 00E0 leaving no gap.
  const UINT8 Data4[8] = {0xAA, 0x0D, 0x00, 0xE0, 0x98, 0x03, 0x2B, 0x8C};
  EXPECT_EQ(std::vector<UINT8>(Guid.Data4, Guid.Data4 + 8), std::vector<UINT8>(Data4, Data4 + 8));
}

TYPED_TEST(StringConvertTest, GuidRoundTrip) {
  using Ops = StringOps<TypeParam>;
  const char *Texts[] = {
      "00000000-0000-0000-0000-000000000000",
      "FFFFFFFF-FFFF-FFFF-FFFF-FFFFFFFFFFFF",
      "01234567-89AB-CDEF-0123-456789ABCDEF",
      "A5B1C2D3-0E0F-4A4B-8C9D-102030405060",
  };
  for (const char *Expected : Texts) {
    SCOPED_TRACE(Expected);
    auto String = Text<TypeParam>(Expected);
    GUID Guid;
    // ASSERT rather than EXPECT, because Guid is uninitialised and must not be printed if the
    // conversion failed.
    ASSERT_EQ(Ops::ToGuid(String.c_str(), &Guid), RETURN_SUCCESS);
    EXPECT_EQ(GuidText(Guid), Expected);
  }
}

TYPED_TEST(StringConvertTest, MalformedGuidText) {
  using Ops = StringOps<TypeParam>;
  const char *Texts[] = {
      "",
      "8BE4DF61",
      "8BE4DF6193CA-11D2-AA0D-00E098032B8C",    // a dash missing
      "8BE4DF6-193CA-11D2-AA0D-00E098032B8C",   // a dash one place early
      "8BE4DF61-93CA-11D2-AA0D-00E098032B8",    // last group short
      "8BE4DF61-93CA-11D2-AA0D-00E0-98032B8C",  // a dash inside the last group
      "8BE4DF61-93CA-11D2-AA0D-00E098032B8G",   // not a hex digit
      "8BE4DF61:93CA:11D2:AA0D:00E098032B8C",
      "{8BE4DF61-93CA-11D2-AA0D-00E098032B8C}",
      " 8BE4DF61-93CA-11D2-AA0D-00E098032B8C",
      "0x8BE4DF61-93CA-11D2-AA0D-00E098032B8C",
      "+8BE4DF6-93CA-11D2-AA0D-00E098032B8C",
  };
  for (const char *Malformed : Texts) {
    SCOPED_TRACE(Malformed);
    auto String = Text<TypeParam>(Malformed);
    GUID Guid;
    // A known fill makes partial writes visible. In the row ending in G, 35 good characters come
    // before the bad one, and still no field may change.
    std::fill((UINT8 *)&Guid, (UINT8 *)&Guid + sizeof(Guid), 0x5A);
    EXPECT_EQ(StatusText(Ops::ToGuid(String.c_str(), &Guid)), StatusText(RETURN_UNSUPPORTED));
    EXPECT_EQ(GuidText(Guid), "5A5A5A5A-5A5A-5A5A-5A5A-5A5A5A5A5A5A");
  }

  // Left uninitialised because it serves only as a non-null argument and is never read.
  GUID Guid;
  auto Valid = Text<TypeParam>("8BE4DF61-93CA-11D2-AA0D-00E098032B8C");
  EXPECT_EQ(Ops::ToGuid(nullptr, &Guid), RETURN_INVALID_PARAMETER);
  EXPECT_EQ(Ops::ToGuid(Valid.c_str(), nullptr), RETURN_INVALID_PARAMETER);
}

// The conversion reads exactly the 36 characters of a GUID, so a GUID
// embedded in longer text (a device path node, a variable name) parses.
TYPED_TEST(StringConvertTest, GuidFollowedByText) {
  using Ops = StringOps<TypeParam>;
  // Extra text is accepted only after the GUID; MalformedGuidText shows that a leading brace or
  // space is rejected.
  auto String = Text<TypeParam>("8BE4DF61-93CA-11D2-AA0D-00E098032B8C),Rest");
  GUID Guid;
  ASSERT_EQ(Ops::ToGuid(String.c_str(), &Guid), RETURN_SUCCESS);
  EXPECT_EQ(GuidText(Guid), "8BE4DF61-93CA-11D2-AA0D-00E098032B8C");
}

}  // namespace
