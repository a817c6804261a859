// Bit fields of slice registers: read-modify-write that keeps the other
// bits, either order of the bits, and the refusal of a value too wide.

#include "SerdesAccessFixture.h"

namespace serdes_test {
namespace {

constexpr UINT32 kIndex = 0x4000 + 0x200 * 3 + 0xEA;  // a data-slice register of lane 3

using SerdesBitsTest = SerdesAccessTest;

TEST_F(SerdesBitsTest, WritesTheFieldAndKeepsTheOtherBits) {
  struct Case {
    UINT32 bit_a, bit_b, value;
    uint16_t before, after;
  };
  const Case cases[] = {
      {7, 4, 0xA, 0xFFFF, 0xFFAF},
      {4, 7, 0xA, 0xFFFF, 0xFFAF},
      {15, 15, 1, 0x0000, 0x8000},
      {12, 15, 0x5, 0x0FFF, 0x5FFF},
      {0, 15, 0x1234, 0xFFFF, 0x1234},
      {5, 5, 0, 0xFFFF, 0xFFDF},
  };
  for (const Case& c : cases) {
    Macro(0, 6).SetSliceValue(kIndex, c.before);
    SerdesWriteRegBits(0, 6, kIndex, c.bit_a, c.bit_b, c.value);
    EXPECT_EQ(Macro(0, 6).SliceValue(kIndex), c.after) << c.bit_a << ":" << c.bit_b;
    EXPECT_EQ(SerdesReadRegBits(0, 6, kIndex, c.bit_b, c.bit_a), c.value) << c.bit_a << ":" << c.bit_b;
  }
  EXPECT_EQ(Log(), "");
}

TEST_F(SerdesBitsTest, AValueTooWideIsRefusedAndTheRegisterKept) {
  Macro(0, 6).SetSliceValue(kIndex, 0x1234);
  SerdesWriteRegBits(0, 6, kIndex, 3, 2, 4);
  EXPECT_EQ(Macro(0, 6).SliceValue(kIndex), 0x1234);
  EXPECT_EQ(Log(), "val:0x4 invalid\n");

  ClearLog();
  SerdesWriteRegBits(0, 6, kIndex, 16, 12, 1);
  EXPECT_EQ(Macro(0, 6).SliceValue(kIndex), 0x1234);
  EXPECT_EQ(TimesLogged("outside a 16-bit register"), 1u);
}

}  // namespace
}  // namespace serdes_test
