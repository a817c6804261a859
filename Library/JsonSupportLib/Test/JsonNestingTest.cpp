/*
 * Checks JsonNestingWithin, which tells whether a text's brackets nest no deeper than a bound. A
 * table pairs texts and bounds with the expected verdict, and a second test varies the length and
 * passes null pointers.
 */
#include <gtest/gtest.h>

#include <string>

#include <Library/JsonSupportLib.h>

namespace {

struct NestingCase {
  const char* name;
  std::string text;
  UINTN max_depth;
  bool within;
};

TEST(JsonNestingTest, CountsObjectsAndArraysOutsideStrings) {
  // In the escaped-backslash row the string closes right after the two backslashes, so { [ [
  // reaches depth 3 against a bound of 2.
  const NestingCase cases[] = {
      {"flat object", R"({"a":1,"b":"x"})", 1, true},
      {"empty text", "", 0, true},
      {"one level too deep", R"({"a":[1]})", 1, false},
      {"exactly the bound", R"({"a":[{"b":[]}]})", 4, true},
      {"brackets in a string", R"({"a":"[[[[{{{{"})", 1, true},
      {"escaped quote keeps the string open", R"({"a":"\"[[[["})", 1, true},
      {"escaped backslash ends before the quote", R"({"a":"\\",[[]]})", 2, false},
      {"closing brackets never go below zero", R"(]]]]{"a":[]})", 2, true},
      {"unclosed string hides the rest", R"({"a":"[[[[)", 1, true},
      {"very deep", std::string(20000, '[') + std::string(20000, ']'), 4, false},
  };
  for (const NestingCase& c : cases) {
    EXPECT_EQ(JsonNestingWithin(c.text.data(), c.text.size(), c.max_depth) == TRUE, c.within) << c.name;
  }
}

TEST(JsonNestingTest, NeverReadsPastTheLength) {
  // Only the first two bytes count: the third bracket lies past the length.
  const char text[] = {'[', '[', '['};
  EXPECT_TRUE(JsonNestingWithin(text, 2, 2));
  EXPECT_FALSE(JsonNestingWithin(text, 3, 2));
  EXPECT_TRUE(JsonNestingWithin(nullptr, 0, 0));
  // A null pointer passes with length 0, but with length 1 the answer is FALSE.
  EXPECT_FALSE(JsonNestingWithin(nullptr, 1, 0));
}

}  // namespace
