/*
 * Checks PrintLib's formatted text, returned lengths and number conversions against literal
 * expected strings. A table pairs a format and its result with a small function that supplies the
 * arguments. The parameterized test runs that table once per Form, and Print picks the library
 * call, widens the format where needed and brings CHAR16 output back to narrow text, so one
 * expected string serves both character types. The other tests call the library directly or
 * through the length wrappers for what the table cannot show, such as truncation, characters
 * outside ASCII, null arguments and refused conversions. They share constant data alone, so their
 * order does not matter.
 */
#include <Uefi.h>

#include <Library/PrintLib.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <ostream>
#include <string>

namespace {

// The print and length forms. Each table case runs through all of them:
// the text must be the same whatever the format and output character type,
// and the length forms must agree with it.
enum class Form {
  AsciiSPrint,
  AsciiSPrintUnicodeFormat,
  UnicodeSPrint,
  UnicodeSPrintAsciiFormat,
  // Without a suffix this form takes a CHAR16 format, while AsciiSPrint without a suffix takes a
  // CHAR8 one.
  SPrintLength,
  SPrintLengthAsciiFormat,
};

// The names end up in generated test names, which GoogleTest limits to letters, digits and
// underscores and requires to be unique. Leaving out a default case lets a compiler that checks
// enum switches point at a form without a name.
const char *FormName(Form F) {
  switch (F) {
    case Form::AsciiSPrint: return "AsciiSPrint";
    case Form::AsciiSPrintUnicodeFormat: return "AsciiSPrintUnicodeFormat";
    case Form::UnicodeSPrint: return "UnicodeSPrint";
    case Form::UnicodeSPrintAsciiFormat: return "UnicodeSPrintAsciiFormat";
    case Form::SPrintLength: return "SPrintLength";
    case Form::SPrintLengthAsciiFormat: return "SPrintLengthAsciiFormat";
  }
  return "Unknown";
}

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of Form.
// Failures then show the form's name instead of a raw value.
void PrintTo(Form F, std::ostream *Out) { *Out << FormName(F); }

bool IsLengthForm(Form F) { return F == Form::SPrintLength || F == Form::SPrintLengthAsciiFormat; }

// Turns each byte into one CHAR16 unit without decoding UTF-8.
std::u16string Widen(const char *Text) {
  std::u16string Wide;
  for (; *Text != '\0'; Text++) {
    // The cast to unsigned char stops sign extension where char is signed: byte 0xE9 becomes
    // 0x00E9, not 0xFFE9.
    Wide.push_back(static_cast<unsigned char>(*Text));
  }
  return Wide;
}

// CHAR16 output as ASCII, with anything else spelled out so a mismatch shows.
std::string Narrow(const CHAR16 *Text) {
  // Reads up to the terminating NUL, so the text must have one. ASCII control characters such as
  // CR and LF pass through as they are, which lets line ends be compared directly.
  std::string Narrowed;
  for (; *Text != 0; Text++) {
    if (*Text < 0x80) {
      Narrowed.push_back(static_cast<char>(*Text));
    } else {
      char Escape[16];
      std::snprintf(Escape, sizeof(Escape), "\\u{%04X}", static_cast<unsigned>(*Text));
      Narrowed += Escape;
    }
  }
  return Narrowed;
}

// SPrintLength takes a VA_LIST, so this variadic wrapper builds one from ordinary arguments.
// Nothing checks the arguments against the format; a wrong type here is undefined behaviour, as in
// the print calls themselves.
UINTN LengthOf(const CHAR16 *Format, ...) {
  VA_LIST Marker;
  VA_START(Marker, Format);
  UINTN Length = SPrintLength(Format, Marker);
  VA_END(Marker);
  return Length;
}

// The same wrapper for a CHAR8 format. The two cannot be merged into one variadic function,
// because the format's type decides which library function is called.
UINTN LengthOfAsciiFormat(const CHAR8 *Format, ...) {
  VA_LIST Marker;
  VA_START(Marker, Format);
  UINTN Length = SPrintLengthAsciiFormat(Format, Marker);
  VA_END(Marker);
  return Length;
}

struct Printed {
  std::string Text;  // empty for the length forms
  // Counted in characters without the NUL, for CHAR16 output too, and filled in by the length
  // forms as well.
  UINTN Returned;
};

// Taking the arguments by value makes string literals decay to pointers before they reach the
// ellipsis, where the usual promotions apply: 'Z' arrives as an int, as it would from a direct
// call.
template <typename... Args>
Printed Print(Form F, const char *Format, Args... Arguments) {
  std::u16string WideFormat = Widen(Format);
  // Neither buffer is initialized, so reading the text back relies on the library writing a NUL. A
  // table case must stay below 512 characters, or the four printing forms would cut it and
  // disagree with the length forms.
  CHAR8 Narrow8[512];
  CHAR16 Wide16[512];
  switch (F) {
    case Form::AsciiSPrint: {
      UINTN N = AsciiSPrint(Narrow8, sizeof(Narrow8), Format, Arguments...);
      return {Narrow8, N};
    }
    case Form::AsciiSPrintUnicodeFormat: {
      UINTN N = AsciiSPrintUnicodeFormat(Narrow8, sizeof(Narrow8), WideFormat.c_str(), Arguments...);
      return {Narrow8, N};
    }
    case Form::UnicodeSPrint: {
      // The size is in bytes: 1024 here for 512 characters.
      UINTN N = UnicodeSPrint(Wide16, sizeof(Wide16), WideFormat.c_str(), Arguments...);
      return {Narrow(Wide16), N};
    }
    case Form::UnicodeSPrintAsciiFormat: {
      UINTN N = UnicodeSPrintAsciiFormat(Wide16, sizeof(Wide16), Format, Arguments...);
      return {Narrow(Wide16), N};
    }
    case Form::SPrintLength:
      return {"", LengthOf(WideFormat.c_str(), Arguments...)};
    case Form::SPrintLengthAsciiFormat:
      return {"", LengthOfAsciiFormat(Format, Arguments...)};
  }
  // Reached only if F holds none of the enumerators.
  return {"", 0};
}

struct PrintCase {
  const char *Expected;
  const char *Format;
  // A plain function pointer can hold cases whose arguments differ in number and type, because the
  // lambda in PRINT_CASE captures nothing and spells the arguments in its body. Whatever an
  // argument names must therefore have static storage, as kGuid and kTime do.
  Printed (*Run)(Form);
};

// PRINT_CASE (Expected, Format, Arguments...): the arguments are passed with
// exactly the types written, as a caller's would be.
#define PRINT_CASE(Expected, Format, ...) \
  PrintCase { Expected, Format, [](Form F) { return Print(F, Format __VA_OPT__(, ) __VA_ARGS__); } }

// No two of its sixteen bytes are equal, so a swapped byte or field changes the printed text.
constexpr GUID kGuid = {0x12345678, 0x9ABC, 0xDEF0, {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF}};
// Small values in each field show that leading zeros are kept: 0x2 has to print as 0002.
constexpr GUID kSmallGuid = {0x1, 0x2, 0x3, {0x0, 0x1, 0x2, 0x3, 0x4, 0x5, 0x6, 0x7}};
// The fields run year, month, day, hour, minute, second. The expected text 03/07/2024  09:05 pads
// single digits and leaves out the 59 seconds without rounding up.
constexpr EFI_TIME kTime = {2024, 3, 7, 9, 5, 59, 0, 0, 0, 0, 0};

// For %p cases, where the value is printed as a number and need not be a valid address.
VOID *AsPointer(UINTN Value) { return reinterpret_cast<VOID *>(Value); }

// Some rows differ from C's printf. A width with %X fills with zeros and with %x fills with
// spaces; a comma flag cancels zero fill, so %0,10d gives 1,234,567 after one space. A width or
// precision passed through * is a UINTN, hence the casts: a bare int would have the wrong type for
// the variadic read. A status without a name prints its low 32 bits, so 0x12345678ABCD becomes
// 5678ABCD. In a format, \n, \r\n and \n\r each give one CR LF.
const PrintCase kPrintCases[] = {
    // Integers without l take an int.
    PRINT_CASE("-42", "%d", -42),
    PRINT_CASE("7", "%i", 7),
    PRINT_CASE("-2147483648", "%d", MIN_INT32),
    PRINT_CASE("4294967295", "%u", -1),
    PRINT_CASE("FFFFFFFF", "%x", -1),
    PRINT_CASE("ABC", "%x", 0xabc),
    PRINT_CASE("1F", "%X", 0x1F),
    PRINT_CASE("0", "%x", 0),
    // 64-bit with l, L, ll.
    PRINT_CASE("123456789ABCDEF0", "%lx", 0x123456789ABCDEF0ULL),
    PRINT_CASE("123456789ABCDEF0", "%llx", 0x123456789ABCDEF0ULL),
    PRINT_CASE("FFFFFFFFFFFFFFFF", "%LX", MAX_UINT64),
    PRINT_CASE("-5000000000", "%ld", static_cast<INT64>(-5000000000LL)),
    PRINT_CASE("-9223372036854775808", "%ld", MIN_INT64),
    PRINT_CASE("18446744073709551615", "%lu", MAX_UINT64),
    // Width, flags and precision of numbers.
    PRINT_CASE("0000BEEF", "%08X", 0xBEEF),
    PRINT_CASE("0000BEEF", "%8X", 0xBEEF),
    PRINT_CASE("    BEEF", "%8x", 0xBEEF),
    PRINT_CASE("0000BEEF", "%08x", 0xBEEF),
    PRINT_CASE("BEEF    |", "%-8X|", 0xBEEF),
    PRINT_CASE("   42", "%5d", 42),
    PRINT_CASE("42   |", "%-5d|", 42),
    PRINT_CASE("-0042", "%05d", -42),
    PRINT_CASE("  -42", "%5d", -42),
    PRINT_CASE("+42", "%+d", 42),
    PRINT_CASE(" 42", "% d", 42),
    PRINT_CASE("+42", "%+ d", 42),
    PRINT_CASE("-42", "%+d", -42),
    PRINT_CASE("005", "%.3d", 5),
    PRINT_CASE("  -005", "%6.3d", -5),
    PRINT_CASE("    42", "%*d", static_cast<UINTN>(6), 42),
    PRINT_CASE("1,234,567", "%,d", 1234567),
    PRINT_CASE("-1,234", "%,d", -1234),
    PRINT_CASE("123", "%,d", 123),
    PRINT_CASE("1,234,567,890,123", "%,ld", static_cast<INT64>(1234567890123LL)),
    PRINT_CASE(" 1,234,567", "%0,10d", 1234567),
    PRINT_CASE("4,294,967,295", "%,u", -1),
    // Pointers print as 64-bit hexadecimal.
    PRINT_CASE("1234ABCD", "%p", AsPointer(0x1234ABCD)),
    PRINT_CASE("FFFF000012345678", "%p", AsPointer(0xFFFF000012345678ULL)),
    PRINT_CASE("000000001234ABCD", "%16p", AsPointer(0x1234ABCD)),
    // Strings and characters, in either width.
    PRINT_CASE("text", "%a", "text"),
    PRINT_CASE("abc     |", "%-8a|", "abc"),
    PRINT_CASE("     abc", "%8a", "abc"),
    PRINT_CASE("   ab", "%5.2a", "abcdef"),
    PRINT_CASE("abc", "%.*a", static_cast<UINTN>(3), "abcdef"),
    PRINT_CASE("   abc", "%*a", static_cast<UINTN>(6), "abc"),
    PRINT_CASE("<null string>", "%a", static_cast<const CHAR8 *>(NULL)),
    PRINT_CASE("wide", "%s", u"wide"),
    PRINT_CASE("wide", "%S", u"wide"),
    PRINT_CASE("wi", "%.2s", u"wide"),
    PRINT_CASE("<null string>", "%s", static_cast<const CHAR16 *>(NULL)),
    PRINT_CASE("Z", "%c", 'Z'),
    PRINT_CASE("  Z", "%3c", 'Z'),
    PRINT_CASE("[name=fan0 id=3]", "[name=%a id=%d]", "fan0", 3),
    PRINT_CASE("fan0 u\"wide\" 0x1F", "%a u\"%s\" 0x%x", "fan0", u"wide", 0x1F),
    // Status codes by name.
    PRINT_CASE("Success", "%r", EFI_SUCCESS),
    PRINT_CASE("Not Found", "%r", EFI_NOT_FOUND),
    PRINT_CASE("Warning Buffer Too Small", "%r", EFI_WARN_BUFFER_TOO_SMALL),
    PRINT_CASE("00000024", "%r", ENCODE_ERROR(36)),
    PRINT_CASE("00000008", "%r", ENCODE_WARNING(8)),
    PRINT_CASE("5678ABCD", "%r", static_cast<RETURN_STATUS>(0x12345678ABCDULL)),
    PRINT_CASE("   Success|", "%10r|", EFI_SUCCESS),
    // GUIDs and times.
    PRINT_CASE("12345678-9ABC-DEF0-0123-456789ABCDEF", "%g", &kGuid),
    PRINT_CASE("00000001-0002-0003-0001-020304050607", "%g", &kSmallGuid),
    PRINT_CASE("<null guid>", "%g", static_cast<const GUID *>(NULL)),
    PRINT_CASE("03/07/2024  09:05", "%t", &kTime),
    PRINT_CASE("<null time>", "%t", static_cast<const EFI_TIME *>(NULL)),
    // Percent signs and unknown types.
    PRINT_CASE("%", "%%"),
    PRINT_CASE("100%", "100%%"),
    PRINT_CASE("q", "%q"),
    PRINT_CASE("ab", "ab%"),
    // Line ends.
    PRINT_CASE("a\r\nb", "a\nb"),
    PRINT_CASE("a\r\nb", "a\n\rb"),
    PRINT_CASE("a\r\nb", "a\r\nb"),
    PRINT_CASE("a\rb", "a\rb"),
    PRINT_CASE("\r\n\r\n", "\n\n"),
    PRINT_CASE("\r\n\r\n", "\n\r\n"),
    PRINT_CASE("\r\r\n", "\r\r\n"),
    PRINT_CASE("a\r\n\rb", "a\r\n\rb"),
    PRINT_CASE("Status = Not Found\r\n", "Status = %r\n", EFI_NOT_FOUND),
    // A line end inside a string argument is text, not format.
    PRINT_CASE("a\nb", "%a", "a\nb"),
};

class PrintFormTest : public ::testing::TestWithParam<Form> {};

// Uses EXPECT throughout, so one wrong row does not hide those after it.
TEST_P(PrintFormTest, FormatsEveryConversionAsTheTableSays) {
  for (const PrintCase &Case : kPrintCases) {
    // The rows fail at the same source line, so the format string is what tells them apart.
    SCOPED_TRACE(testing::Message() << "format \"" << Case.Format << "\"");
    Printed Result = Case.Run(GetParam());
    if (!IsLengthForm(GetParam())) {
      EXPECT_EQ(Result.Text, Case.Expected);
    }
    // Expected strings are plain ASCII, so strlen gives the character count for CHAR16 output as
    // well. This is the whole check for the length forms.
    EXPECT_EQ(Result.Returned, std::strlen(Case.Expected));
  }
}

// The list is kept by hand: a form added to the enum is not tested until it is added here too.
INSTANTIATE_TEST_SUITE_P(AllForms, PrintFormTest,
                         ::testing::Values(Form::AsciiSPrint, Form::AsciiSPrintUnicodeFormat,
                                           Form::UnicodeSPrint, Form::UnicodeSPrintAsciiFormat,
                                           Form::SPrintLength, Form::SPrintLengthAsciiFormat),
                         [](const ::testing::TestParamInfo<Form> &Info) {
                           return std::string(FormName(Info.param));
                         });

// Warnings and errors number their codes separately and differ in the top bit, so both series are
// listed. The names are compared exactly, uneven capitals included, as in "Media changed" beside
// "No Media".
TEST(PrintStatusTest, NamesEveryDefinedStatus) {
  struct {
    RETURN_STATUS Status;
    const char *Name;
  } const kNames[] = {
      {RETURN_SUCCESS, "Success"},
      {RETURN_WARN_UNKNOWN_GLYPH, "Warning Unknown Glyph"},
      {RETURN_WARN_DELETE_FAILURE, "Warning Delete Failure"},
      {RETURN_WARN_WRITE_FAILURE, "Warning Write Failure"},
      {RETURN_WARN_BUFFER_TOO_SMALL, "Warning Buffer Too Small"},
      {RETURN_WARN_STALE_DATA, "Warning Stale Data"},
      {RETURN_WARN_FILE_SYSTEM, "Warning File System"},
      {RETURN_WARN_RESET_REQUIRED, "Warning Reset Required"},
      {RETURN_LOAD_ERROR, "Load Error"},
      {RETURN_INVALID_PARAMETER, "Invalid Parameter"},
      {RETURN_UNSUPPORTED, "Unsupported"},
      {RETURN_BAD_BUFFER_SIZE, "Bad Buffer Size"},
      {RETURN_BUFFER_TOO_SMALL, "Buffer Too Small"},
      {RETURN_NOT_READY, "Not Ready"},
      {RETURN_DEVICE_ERROR, "Device Error"},
      {RETURN_WRITE_PROTECTED, "Write Protected"},
      {RETURN_OUT_OF_RESOURCES, "Out of Resources"},
      {RETURN_VOLUME_CORRUPTED, "Volume Corrupt"},
      {RETURN_VOLUME_FULL, "Volume Full"},
      {RETURN_NO_MEDIA, "No Media"},
      {RETURN_MEDIA_CHANGED, "Media changed"},
      {RETURN_NOT_FOUND, "Not Found"},
      {RETURN_ACCESS_DENIED, "Access Denied"},
      {RETURN_NO_RESPONSE, "No Response"},
      {RETURN_NO_MAPPING, "No mapping"},
      {RETURN_TIMEOUT, "Time out"},
      {RETURN_NOT_STARTED, "Not started"},
      {RETURN_ALREADY_STARTED, "Already started"},
      {RETURN_ABORTED, "Aborted"},
      {RETURN_ICMP_ERROR, "ICMP Error"},
      {RETURN_TFTP_ERROR, "TFTP Error"},
      {RETURN_PROTOCOL_ERROR, "Protocol Error"},
      {RETURN_INCOMPATIBLE_VERSION, "Incompatible Version"},
      {RETURN_SECURITY_VIOLATION, "Security Violation"},
      {RETURN_CRC_ERROR, "CRC Error"},
      {RETURN_END_OF_MEDIA, "End of Media"},
      {ENCODE_ERROR(29), "Reserved (29)"},
      {ENCODE_ERROR(30), "Reserved (30)"},
      {RETURN_END_OF_FILE, "End of File"},
      {RETURN_INVALID_LANGUAGE, "Invalid Language"},
      {RETURN_COMPROMISED_DATA, "Compromised Data"},
      {RETURN_IP_ADDRESS_CONFLICT, "IP Address Conflict"},
      {RETURN_HTTP_ERROR, "HTTP Error"},
      // The error bit alone has no name.
      {ENCODE_ERROR(0), "00000000"},
  };
  for (const auto &Entry : kNames) {
    CHAR8 Buffer[64];
    // The status goes through the ellipsis at its full width; narrowing it to an int would lose
    // the error bit.
    AsciiSPrint(Buffer, sizeof(Buffer), "%r", Entry.Status);
    EXPECT_STREQ(Buffer, Entry.Name) << "status 0x" << std::hex << Entry.Status;
  }
}

TEST(PrintGuidTest, ReadsAGuidAtAnUnalignedAddress) {
  // Aligning the array to 8 makes Storage + 1 certain to be misaligned; without it the offset
  // address could happen to suit a GUID.
  alignas(8) UINT8 Storage[1 + sizeof(GUID)];
  // Copied as bytes, since storing through a GUID pointer at that address would itself be a
  // misaligned access.
  std::memcpy(Storage + 1, &kGuid, sizeof(GUID));
  CHAR8 Buffer[64];
  AsciiSPrint(Buffer, sizeof(Buffer), "%g", reinterpret_cast<const GUID *>(Storage + 1));
  EXPECT_STREQ(Buffer, "12345678-9ABC-DEF0-0123-456789ABCDEF");
}

// Characters outside ASCII: kept whole in CHAR16 output, low byte in CHAR8
// output; a CHAR8 byte above 0x7F widens without sign extension; a CHAR16
// format character whose low byte is '%' is not a conversion.
TEST(PrintWideTextTest, KeepsOrNarrowsCharactersByOutputType) {
  CHAR16 Wide[32];
  // U+0125 has the low byte 0x25, the code of '%'. If the format were narrowed before parsing, the
  // last two characters would act as %d and print the spare argument 5. The count of 9 is two
  // characters from the string, one from %c, three bars, U+0416, U+0125 and the d.
  EXPECT_EQ(UnicodeSPrint(Wide, sizeof(Wide), u"%s|%c|\u0416|\u0125d", u"\u0141x", 0x263A, 5), 9U);
  EXPECT_EQ(std::u16string(Wide), u"\u0141x|\u263A|\u0416|\u0125d");

  CHAR8 Narrow8[32];
  // Low bytes are kept: U+0141 gives 0x41, 'A', and 0x263A gives 0x3A, ':'.
  EXPECT_EQ(AsciiSPrint(Narrow8, sizeof(Narrow8), "%s|%c", u"\u0141x", 0x263A), 4U);
  EXPECT_STREQ(Narrow8, "Ax|:");

  // The bytes C3 A9 are the UTF-8 form of one character but must come out as two, since widening
  // works byte by byte.
  EXPECT_EQ(UnicodeSPrintAsciiFormat(Wide, sizeof(Wide), "\xC3\xA9|%a", "\xE9"), 4U);
  EXPECT_EQ(std::u16string(Wide), u"\u00C3\u00A9|\u00E9");
}

// BufferSize is in bytes for both output types, and the output always ends
// with a NUL inside it. Bytes past BufferSize stay as they were.
TEST(PrintTruncationTest, CutsTheOutputToTheBufferSize) {
  // Seven bytes hold "abcdef" and its NUL in CHAR8, but just three whole CHAR16 units, so "ab" and
  // a NUL with one byte left over. One byte cannot hold even a CHAR16 NUL, hence NULL rather than
  // an empty string.
  struct {
    UINTN BufferSize;
    const char *Ascii;    // NULL: nothing written at all
    const char *Unicode;  // NULL: nothing written at all
  } const kCases[] = {
      {0, NULL, NULL},        {1, "", NULL},          {2, "a", ""},
      {3, "ab", ""},          {6, "abcde", "ab"},     {7, "abcdef", "ab"},
      {13, "abcdef", "abcde"}, {14, "abcdef", "abcdef"}, {15, "abcdef", "abcdef"},
  };
  // A value that occurs in none of the expected outputs, so an overwritten byte is noticed.
  constexpr UINT8 kSentinel = 0x5A;
  for (const auto &Case : kCases) {
    SCOPED_TRACE(testing::Message() << "BufferSize " << Case.BufferSize);

    // Larger than the biggest BufferSize in the table, so a write past the stated size lands in
    // the array and is seen.
    UINT8 Ascii[32];
    std::memset(Ascii, kSentinel, sizeof(Ascii));
    // The text is split between the format and its argument so that cuts fall in both: size 2 cuts
    // inside "ab", size 6 inside "cdef".
    UINTN AsciiLength =
        AsciiSPrint(reinterpret_cast<CHAR8 *>(Ascii), Case.BufferSize, "ab%a", "cdef");
    // Stays 0 when nothing may be written, which makes the loop below check the whole array.
    UINTN AsciiWritten = 0;
    if (Case.Ascii != NULL) {
      EXPECT_STREQ(reinterpret_cast<CHAR8 *>(Ascii), Case.Ascii);
      AsciiWritten = std::strlen(Case.Ascii) + 1;
    }
    // The result is the number of characters stored, not the length the full text would have had,
    // unlike snprintf: size 3 returns 2.
    EXPECT_EQ(AsciiLength, Case.Ascii != NULL ? std::strlen(Case.Ascii) : 0);
    // Starts right after the NUL rather than at BufferSize, so unused room inside the buffer must
    // stay untouched too. ASSERT stops at the first bad byte instead of reporting up to 32.
    for (UINTN Index = AsciiWritten; Index < sizeof(Ascii); Index++) {
      ASSERT_EQ(Ascii[Index], kSentinel) << "byte " << Index;
    }

    // The bytes are handed over as a CHAR16 buffer, so they need its alignment.
    alignas(CHAR16) UINT8 Unicode[32];
    std::memset(Unicode, kSentinel, sizeof(Unicode));
    UINTN UnicodeLength =
        UnicodeSPrint(reinterpret_cast<CHAR16 *>(Unicode), Case.BufferSize, u"ab%a", "cdef");
    UINTN UnicodeWritten = 0;
    if (Case.Unicode != NULL) {
      EXPECT_EQ(Narrow(reinterpret_cast<CHAR16 *>(Unicode)), Case.Unicode);
      // Converts characters to bytes: "ab" and its NUL take 6, so with size 7 the byte at index 6
      // must still hold the sentinel.
      UnicodeWritten = (std::strlen(Case.Unicode) + 1) * sizeof(CHAR16);
    }
    EXPECT_EQ(UnicodeLength, Case.Unicode != NULL ? std::strlen(Case.Unicode) : 0);
    for (UINTN Index = UnicodeWritten; Index < sizeof(Unicode); Index++) {
      ASSERT_EQ(Unicode[Index], kSentinel) << "byte " << Index;
    }
  }
}

// The CR of a translated line end, padding and number digits each count as
// characters where the output is cut.
TEST(PrintTruncationTest, CutsInsideLineEndsPaddingAndNumbers) {
  // In full, 123456 prints as two spaces and the digits with %8d, as 123,456 with %,d and as
  // 0001E240 with %08X. A size of n keeps the first n - 1 characters, which may leave a CR without
  // its LF.
  struct {
    const char *Format;
    UINTN BufferSize;
    const char *Expected;
  } const kCases[] = {
      {"ab\n", 4, "ab\r"},
      {"ab\n", 5, "ab\r\n"},
      {"%8d", 4, "  1"},
      {"%,d", 6, "123,4"},
      {"%08X", 6, "0001E"},
  };
  for (const auto &Case : kCases) {
    SCOPED_TRACE(testing::Message() << "format \"" << Case.Format << "\" BufferSize "
                                    << Case.BufferSize);
    CHAR8 Buffer[16];
    // The same argument goes to each row; formats without a conversion ignore it.
    EXPECT_EQ(AsciiSPrint(Buffer, Case.BufferSize, Case.Format, 123456), std::strlen(Case.Expected));
    EXPECT_STREQ(Buffer, Case.Expected);
  }
}

// 1000 padded characters, the bar and CR LF make 1003. That exceeds Print's 512-character buffers,
// so the length wrappers are called directly.
TEST(PrintLengthTest, CountsOutputThatNoBufferCouldHold) {
  EXPECT_EQ(LengthOfAsciiFormat("%1000a|\n", "x"), 1003U);
  EXPECT_EQ(LengthOf(u"%1000a|\n", "x"), 1003U);
}

TEST(PrintArgumentsTest, ToleratesNullBufferAndFormat) {
  // Starts out filled so that the null format call is seen to write an empty string, not merely to
  // return 0.
  CHAR8 Buffer[8] = "junk";
  EXPECT_EQ(AsciiSPrint(NULL, 8, "%a", "text"), 0U);
  EXPECT_EQ(AsciiSPrint(Buffer, sizeof(Buffer), NULL), 0U);
  EXPECT_STREQ(Buffer, "");
  EXPECT_EQ(LengthOfAsciiFormat(NULL), 0U);
}

struct ValueCase {
  UINTN Flags;
  INT64 Value;
  // The most characters to produce, with 0 for no limit. The sign counts: -42 in width 5 with
  // PREFIX_ZERO gives -0042.
  UINTN Width;
  const char *Expected;
};

// Unlike a printf width, this one cuts: 12345 in width 3 gives 123. Shorter values are filled only
// with PREFIX_ZERO, and not when COMMA_TYPE is set as well. MIN_INT64 is listed because its
// magnitude does not fit an INT64. The last row uses the largest width accepted; one more is
// refused in the test below.
const ValueCase kValueCases[] = {
    {0, 0, 0, "0"},
    {0, -1234, 0, "-1234"},
    {0, MIN_INT64, 0, "-9223372036854775808"},
    {COMMA_TYPE, 1234567, 0, "1,234,567"},
    {COMMA_TYPE, -1234567, 0, "-1,234,567"},
    {COMMA_TYPE, MAX_INT64, 0, "9,223,372,036,854,775,807"},
    {PREFIX_ZERO, 42, 5, "00042"},
    {PREFIX_ZERO, -42, 5, "-0042"},
    {PREFIX_ZERO, 42, 0, "42"},
    {PREFIX_ZERO | COMMA_TYPE, 1234, 8, "1,234"},
    {LEFT_JUSTIFY, 42, 5, "42"},
    {RADIX_HEX, 0xBEEF, 0, "BEEF"},
    {RADIX_HEX | PREFIX_ZERO, 0xBEEF, 8, "0000BEEF"},
    {RADIX_HEX, -1, 0, "FFFFFFFFFFFFFFFF"},
    {0, 12345, 3, "123"},
    {PREFIX_ZERO, 7, MAXIMUM_VALUE_CHARACTERS - 1, "0000000000000000000000000000000000007"},
};

TEST(ValueToStringTest, ConvertsInBothCharacterTypes) {
  for (const ValueCase &Case : kValueCases) {
    SCOPED_TRACE(testing::Message() << "flags 0x" << std::hex << Case.Flags << std::dec
                                    << " value " << Case.Value << " width " << Case.Width);
    CHAR8 Ascii[64];
    // ASSERT, because after a failed conversion the uninitialized buffer may hold no string to
    // compare.
    ASSERT_EQ(AsciiValueToStringS(Ascii, sizeof(Ascii), Case.Flags, Case.Value, Case.Width),
              RETURN_SUCCESS);
    EXPECT_STREQ(Ascii, Case.Expected);

    CHAR16 Unicode[64];
    ASSERT_EQ(UnicodeValueToStringS(Unicode, sizeof(Unicode), Case.Flags, Case.Value, Case.Width),
              RETURN_SUCCESS);
    EXPECT_EQ(Narrow(Unicode), Case.Expected);
  }
}

TEST(ValueToStringTest, RejectsBadArgumentsAndShortBuffers) {
  struct {
    bool NullBuffer;
    // Bytes for the CHAR8 call; the CHAR16 call gets twice as many, so both have room for the same
    // number of characters and share one expected status.
    UINTN AsciiSize;
    UINTN Flags;
    UINTN Width;
    RETURN_STATUS Expected;
  } const kCases[] = {
      {true, 64, 0, 0, RETURN_INVALID_PARAMETER},
      {false, 64, 0x02, 0, RETURN_INVALID_PARAMETER},
      {false, 64, COMMA_TYPE | RADIX_HEX, 0, RETURN_INVALID_PARAMETER},
      {false, 64, 0, MAXIMUM_VALUE_CHARACTERS, RETURN_INVALID_PARAMETER},
      {false, 5, 0, 0, RETURN_BUFFER_TOO_SMALL},  // "12345" needs 6
      {false, 6, 0, 0, RETURN_SUCCESS},
      {false, 3, 0, 2, RETURN_SUCCESS},  // cut to "12"
  };
  for (const auto &Case : kCases) {
    SCOPED_TRACE(testing::Message() << "size " << Case.AsciiSize << " flags 0x" << std::hex
                                    << Case.Flags << std::dec << " width " << Case.Width);
    // The real array is larger than the shorter sizes passed, and its known text shows whether a
    // refused call wrote anything.
    CHAR8 Ascii[64] = "untouched";
    EXPECT_EQ(AsciiValueToStringS(Case.NullBuffer ? NULL : Ascii, Case.AsciiSize, Case.Flags,
                                  12345, Case.Width),
              Case.Expected);
    CHAR16 Unicode[64] = u"untouched";
    EXPECT_EQ(UnicodeValueToStringS(Case.NullBuffer ? NULL : Unicode, Case.AsciiSize * 2,
                                    Case.Flags, 12345, Case.Width),
              Case.Expected);
    // Rows that succeed are checked by status alone. With NullBuffer set the arrays are never
    // passed, so this comparison matters for the other refusals.
    if (Case.Expected != RETURN_SUCCESS) {
      EXPECT_STREQ(Ascii, "untouched");
      EXPECT_EQ(std::u16string(Unicode), u"untouched");
    }
  }
}

}  // namespace
