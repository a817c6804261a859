// Lengths, comparisons, searches and upper-casing of CHAR16 and ASCII
// strings.

#include "StringTestSupport.h"

#include <type_traits>

namespace {

// Checks string measuring, comparing, searching and upper-casing against tables of literals. The
// typed tests run once per character width, converting the literals with Text and calling through
// StringOps. AsciiStriCmp is tested separately with a plain TEST on narrow literals. Comparisons
// are held to the exact difference and searches to the exact pointer, so a result with merely the
// right sign or content fails.
template <typename CharT>
class StringTest : public ::testing::Test {};
TYPED_TEST_SUITE(StringTest, CharTypes, CharTypeNames);

TYPED_TEST(StringTest, LengthsAndSizes) {
  using Ops = StringOps<TypeParam>;
  // Sizes are in bytes, so expectations are multiples of the character width: "abc" with its
  // terminator takes 4 bytes in CHAR8 and 8 in CHAR16.
  constexpr UINTN C = sizeof(TypeParam);
  auto Abc = Text<TypeParam>("abc");
  auto Empty = Text<TypeParam>("");

  EXPECT_EQ(Ops::Len(Abc.c_str()), 3U);
  EXPECT_EQ(Ops::Size(Abc.c_str()), 4 * C);
  EXPECT_EQ(Ops::Len(Empty.c_str()), 0U);
  EXPECT_EQ(Ops::Size(Empty.c_str()), C);
  EXPECT_EQ(Ops::Len(nullptr), 0U);
  // A null string has size 0 while an empty one has size C for its terminator, so Size tells them
  // apart where Len does not.
  EXPECT_EQ(Ops::Size(nullptr), 0U);

  struct {
    UINTN MaxSize;
    UINTN Length;
    UINTN Size;
  } const Cases[] = {
      {0, 0, 0},      // MaxSize 0 reads nothing
      {2, 2, 3 * C},  // no terminator within MaxSize: (MaxSize + 1) characters
      {3, 3, 4 * C},  // the terminator is the character after MaxSize
      {4, 3, 4 * C},
      {100, 3, 4 * C},
  };
  for (const auto &Case : Cases) {
    SCOPED_TRACE(Case.MaxSize);
    EXPECT_EQ(Ops::NLenS(Abc.c_str(), Case.MaxSize), Case.Length);
    EXPECT_EQ(Ops::NSizeS(Abc.c_str(), Case.MaxSize), Case.Size);
  }
  EXPECT_EQ(Ops::NLenS(nullptr, 5), 0U);
  EXPECT_EQ(Ops::NSizeS(nullptr, 5), 0U);
}

// The comparisons return the difference of the first mismatching characters
// as unsigned codes, so "\xE9" sorts after "a" in both widths.
TYPED_TEST(StringTest, Comparisons) {
  using Ops = StringOps<TypeParam>;
  // The shorter string takes part with its terminator: "abc" against "ab" gives 'c' - 0. Length
  // limits only NCmp, so "abcX" and "abcY" are equal at 3 but differ by -1 at 4, and a Length of 0
  // makes any pair equal.
  struct {
    const char *First;
    const char *Second;
    UINTN Length;  // for the n form
    INTN Cmp;
    INTN NCmp;
  } const Cases[] = {
      {"", "", 5, 0, 0},
      {"abc", "abc", 5, 0, 0},
      {"abc", "abd", 5, 'c' - 'd', 'c' - 'd'},
      {"abc", "ab", 5, 'c', 'c'},
      {"ab", "abc", 5, -'c', -'c'},
      {"abcX", "abcY", 3, 'X' - 'Y', 0},
      {"abcX", "abcY", 4, 'X' - 'Y', 'X' - 'Y'},
      {"abc", "xyz", 0, 'a' - 'x', 0},
      {"\xE9", "a", 5, 0xE9 - 'a', 0xE9 - 'a'},
      {"a", "A", 5, 'a' - 'A', 'a' - 'A'},
  };
  for (const auto &Case : Cases) {
    SCOPED_TRACE(std::string(Case.First) + " / " + Case.Second);
    auto First = Text<TypeParam>(Case.First);
    auto Second = Text<TypeParam>(Case.Second);
    EXPECT_EQ(Ops::Cmp(First.c_str(), Second.c_str()), Case.Cmp);
    EXPECT_EQ(Ops::NCmp(First.c_str(), Second.c_str(), Case.Length), Case.NCmp);
  }

  auto A = Text<TypeParam>("a");
  // A null string compares like an empty one, its first character counting as 0.
  EXPECT_EQ(Ops::Cmp(nullptr, A.c_str()), -'a');
  EXPECT_EQ(Ops::Cmp(A.c_str(), nullptr), 'a');
  EXPECT_EQ(Ops::Cmp(nullptr, nullptr), 0);
}

TEST(AsciiStriCmpTest, ComparesUpperCased) {
  // Folding upwards is visible in the sign: '_' is 95 and 'A' is 65, giving 30, whereas folding
  // down to 'a' (97) would give -2. The last two pairs differ by 32, the same distance as between
  // letter cases, so folding by clearing that bit without a range check would wrongly make them
  // equal.
  struct {
    const char *First;
    const char *Second;
    INTN Result;
  } const Cases[] = {
      {"HeLLo", "hello", 0},
      {"abc", "ABD", 'C' - 'D'},
      {"abc", "AB", 'C'},
      // '_' lies between the cases: upper-cased, 'a' is below it.
      {"_", "a", '_' - 'A'},
      // Only letters fold.
      {"[", "{", '[' - '{'},
      {"\xE9", "\xC9", 0xE9 - 0xC9},
  };
  for (const auto &Case : Cases) {
    SCOPED_TRACE(std::string(Case.First) + " / " + Case.Second);
    EXPECT_EQ(AsciiStriCmp(Case.First, Case.Second), Case.Result);
  }
}

TYPED_TEST(StringTest, Search) {
  using Ops = StringOps<TypeParam>;
  // In "aaab" the search for "aab" matches two characters at offset 0 before failing, so it must
  // resume at offset 1 and not after the matched part. An empty search text is found at the start,
  // even in an empty string.
  struct {
    const char *String;
    const char *Search;
    INTN Offset;  // -1: not found
  } const Cases[] = {
      {"hello world", "o w", 4},
      {"aaab", "aab", 1},  // a partial match must not swallow the real start
      {"abcabc", "cab", 2},
      {"abc", "", 0},
      {"", "", 0},
      {"abc", "abcd", -1},
      {"abc", "bd", -1},
      {"", "a", -1},
  };
  for (const auto &Case : Cases) {
    SCOPED_TRACE(std::string(Case.String) + " / " + Case.Search);
    auto String = Text<TypeParam>(Case.String);
    auto Search = Text<TypeParam>(Case.Search);
    TypeParam *Found = Ops::Str(String.c_str(), Search.c_str());
    if (Case.Offset < 0) {
      EXPECT_EQ(Found, nullptr);
    } else {
      // Compares addresses, so the result must point into the searched string itself.
      EXPECT_EQ(Found, String.c_str() + Case.Offset);
    }
  }
  auto A = Text<TypeParam>("a");
  EXPECT_EQ(Ops::Str(nullptr, A.c_str()), nullptr);
  EXPECT_EQ(Ops::Str(A.c_str(), nullptr), nullptr);
}

TYPED_TEST(StringTest, ToUpperFoldsOnlyAsciiLetters) {
  using Ops = StringOps<TypeParam>;
  // The backquote and '{' are the direct neighbours of 'a' and 'z', which catches a range check
  // that is off by one.
  struct {
    UINTN In;
    UINTN Out;
  } const Cases[] = {
      {'a', 'A'}, {'z', 'Z'}, {'A', 'A'}, {'`', '`'}, {'{', '{'}, {'0', '0'}, {0xE9, 0xE9},
  };
  for (const auto &Case : Cases) {
    SCOPED_TRACE(Case.In);
    TypeParam Upper = Ops::ToUpper((TypeParam)Case.In);
    // Going through the unsigned type keeps 0xE9 as 0xE9; where CHAR8 is signed, widening it
    // directly would sign-extend to a huge UINTN.
    EXPECT_EQ((UINTN)(std::make_unsigned_t<TypeParam>)Upper, Case.Out);
  }
}

}  // namespace
