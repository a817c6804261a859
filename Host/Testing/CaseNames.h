// GoogleTest names for the cases of a table that names its rows for people:
// the letters and digits of the row's name ("a day beyond the window" is
// "adaybeyondthewindow"). The row type has a `const char* name`.
//
//   INSTANTIATE_TEST_SUITE_P(Rows, MyTest, ::testing::ValuesIn(kRows), host::testing::CaseName<Row>);

#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <string>

namespace host::testing {

template <typename Row>
std::string CaseName(const ::testing::TestParamInfo<Row>& info) {
  std::string name;
  for (const char* p = info.param.name; *p != '\0'; ++p) {
    if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
  }
  return name;
}

}  // namespace host::testing
