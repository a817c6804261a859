// Bit fields, shifts, rotations, bit scans, byte swaps and 64-bit
// arithmetic, on the values at the edges: bit 63, full-width fields,
// invalid ranges, wrapping products, division by zero.

#include <Library/BaseLib.h>

#include <gtest/gtest.h>

namespace {

// The functions of one width behind one call, so one table covers all four.
struct BitFieldOps {
  // The start and end bit are both inclusive, so 4..7 is a field of four bits. Operands and
  // results are carried as UINT64 so that one table can hold rows of different widths.
  UINT64 (*Read)(UINT64, UINTN, UINTN);
  UINT64 (*Write)(UINT64, UINTN, UINTN, UINT64);
  UINT64 (*Or)(UINT64, UINTN, UINTN, UINT64);
  UINT64 (*And)(UINT64, UINTN, UINTN, UINT64);
  // The AND data comes first and the OR data second. A field of 0x56 with 0x0F and 0xA0 becomes
  // 0x06 and then 0xA6.
  UINT64 (*AndThenOr)(UINT64, UINTN, UINTN, UINT64, UINT64);
};

// The library functions are template arguments, not run-time parameters, because the lambdas below
// must capture nothing: a capturing lambda does not convert to the plain function pointers in
// BitFieldOps.
template <typename T, T (*ReadT)(T, UINTN, UINTN), T (*WriteT)(T, UINTN, UINTN, T),
          T (*OrT)(T, UINTN, UINTN, T), T (*AndT)(T, UINTN, UINTN, T),
          T (*AndThenOrT)(T, UINTN, UINTN, T, T)>
constexpr BitFieldOps MakeOps() {
  // The lambdas have to stay in the order of the BitFieldOps fields. Write, Or and And share one
  // signature, so swapping two of them would still compile. The casts cut the table values to T
  // before the call, and the unsigned result widens back with zeros.
  return {
      [](UINT64 O, UINTN S, UINTN E) -> UINT64 { return ReadT((T)O, S, E); },
      [](UINT64 O, UINTN S, UINTN E, UINT64 V) -> UINT64 { return WriteT((T)O, S, E, (T)V); },
      [](UINT64 O, UINTN S, UINTN E, UINT64 V) -> UINT64 { return OrT((T)O, S, E, (T)V); },
      [](UINT64 O, UINTN S, UINTN E, UINT64 V) -> UINT64 { return AndT((T)O, S, E, (T)V); },
      [](UINT64 O, UINTN S, UINTN E, UINT64 A, UINT64 B) -> UINT64 {
        return AndThenOrT((T)O, S, E, (T)A, (T)B);
      },
  };
}

// A width other than 8, 16 or 32 gets the 64-bit functions, so a mistyped Width in a table runs
// the wrong functions instead of failing here.
BitFieldOps OpsOfWidth(unsigned Width) {
  switch (Width) {
    case 8:
      return MakeOps<UINT8, BitFieldRead8, BitFieldWrite8, BitFieldOr8, BitFieldAnd8,
                     BitFieldAndThenOr8>();
    case 16:
      return MakeOps<UINT16, BitFieldRead16, BitFieldWrite16, BitFieldOr16, BitFieldAnd16,
                     BitFieldAndThenOr16>();
    case 32:
      return MakeOps<UINT32, BitFieldRead32, BitFieldWrite32, BitFieldOr32, BitFieldAnd32,
                     BitFieldAndThenOr32>();
    default:
      return MakeOps<UINT64, BitFieldRead64, BitFieldWrite64, BitFieldOr64, BitFieldAnd64,
                     BitFieldAndThenOr64>();
  }
}

TEST(BitFieldTest, ReadWriteOrAnd) {
  // Data wider than the field is cut to the field; an invalid range reads 0
  // and leaves the operand as it is.
  struct {
    unsigned Width;
    UINT64 Operand;
    UINTN StartBit;
    UINTN EndBit;
    // Serves as the value for Write, Or and And alike. The worked numbers below follow the 16-bit
    // row 0x1234, bits 4..11, data 0xABC, of which the field takes 0xBC.
    UINT64 Data;
    // The field moved down to bit 0: 0x1234 gives 0x23.
    UINT64 Read;
    // The field is replaced and the bits around it stay: 0x1BC4.
    UINT64 Write;
    // 0x23 | 0xBC is 0xBF, which gives 0x1BF4.
    UINT64 Or;
    // 0x23 & 0xBC is 0x20, which gives 0x1204. Bits outside the field are kept, not cleared as a
    // plain AND with the data would do.
    UINT64 And;
  } const Cases[] = {
      {8, 0xA5, 0, 7, 0x3C, 0xA5, 0x3C, 0xBD, 0x24},
      {8, 0xA5, 4, 7, 0xF3, 0xA, 0x35, 0xB5, 0x25},
      {16, 0x8001, 15, 15, 0x0, 0x1, 0x1, 0x8001, 0x1},
      {16, 0x1234, 4, 11, 0xABC, 0x23, 0x1BC4, 0x1BF4, 0x1204},
      {32, 0xFFFFFFFF, 0, 31, 0x12345678, 0xFFFFFFFF, 0x12345678, 0xFFFFFFFF, 0x12345678},
      {32, 0x12345678, 8, 15, 0x1FF, 0x56, 0x1234FF78, 0x1234FF78, 0x12345678},
      {32, 0x80000000, 31, 31, 0x1, 0x1, 0x80000000, 0x80000000, 0x80000000},
      {64, 0x8000000000000000, 63, 63, 0x0, 0x1, 0x0, 0x8000000000000000, 0x0},
      {64, 0x0123456789ABCDEF, 0, 63, 0xFEDCBA9876543210, 0x0123456789ABCDEF,
       0xFEDCBA9876543210, 0xFFFFFFFFFFFFFFFF, 0x0},
      {64, 0x0123456789ABCDEF, 32, 63, 0xFFFFFFFF, 0x01234567, 0xFFFFFFFF89ABCDEF,
       0xFFFFFFFF89ABCDEF, 0x0123456789ABCDEF},
      {64, 0xFFFFFFFFFFFFFFFF, 1, 62, 0x0, 0x3FFFFFFFFFFFFFFF, 0x8000000000000001,
       0xFFFFFFFFFFFFFFFF, 0x8000000000000001},
      // Invalid ranges.
      {8, 0xA5, 3, 8, 0xFF, 0, 0xA5, 0xA5, 0xA5},
      {16, 0x1234, 5, 4, 0xFF, 0, 0x1234, 0x1234, 0x1234},
      {32, 0x12345678, 0, 32, 0x0, 0, 0x12345678, 0x12345678, 0x12345678},
      {64, 0x0123456789ABCDEF, 0, 64, 0x0, 0, 0x0123456789ABCDEF, 0x0123456789ABCDEF,
       0x0123456789ABCDEF},
      {64, 0x0123456789ABCDEF, 64, 64, 0x1, 0, 0x0123456789ABCDEF, 0x0123456789ABCDEF,
       0x0123456789ABCDEF},
  };
  for (const auto &Case : Cases) {
    SCOPED_TRACE(testing::Message() << Case.Width << "-bit " << Case.StartBit << ".."
                                    << Case.EndBit);
    BitFieldOps Ops = OpsOfWidth(Case.Width);
    // The operand is passed by value, so the four checks start from the same number and do not
    // build on one another.
    EXPECT_EQ(Ops.Read(Case.Operand, Case.StartBit, Case.EndBit), Case.Read);
    EXPECT_EQ(Ops.Write(Case.Operand, Case.StartBit, Case.EndBit, Case.Data), Case.Write);
    EXPECT_EQ(Ops.Or(Case.Operand, Case.StartBit, Case.EndBit, Case.Data), Case.Or);
    EXPECT_EQ(Ops.And(Case.Operand, Case.StartBit, Case.EndBit, Case.Data), Case.And);
  }
}

TEST(BitFieldTest, AndThenOr) {
  struct {
    unsigned Width;
    UINT64 Operand;
    UINTN StartBit;
    UINTN EndBit;
    // The last row ends at bit 16 of a 16-bit value. Its zero data would clear the upper byte if
    // the range were merely clipped to 15, so an unchanged 0x1234 proves that the range was
    // refused.
    UINT64 AndData;
    UINT64 OrData;
    UINT64 Result;
  } const Cases[] = {
      {8, 0xFF, 0, 7, 0x0F, 0x30, 0x3F},
      {32, 0x12345678, 8, 15, 0x0F, 0xA0, 0x1234A678},
      {64, 0xFFFFFFFFFFFFFFFF, 60, 63, 0x0, 0x5, 0x5FFFFFFFFFFFFFFF},
      {16, 0x1234, 8, 16, 0x0, 0x0, 0x1234},
  };
  for (const auto &Case : Cases) {
    SCOPED_TRACE(testing::Message() << Case.Width << "-bit " << Case.StartBit << ".."
                                    << Case.EndBit);
    EXPECT_EQ(OpsOfWidth(Case.Width)
                  .AndThenOr(Case.Operand, Case.StartBit, Case.EndBit, Case.AndData, Case.OrData),
              Case.Result);
  }
}

TEST(BitFieldTest, CountOnes) {
  EXPECT_EQ(BitFieldCountOnes32(0xF0F0F0F0, 4, 7), 4);
  EXPECT_EQ(BitFieldCountOnes32(0xF0F0F0F0, 0, 31), 16);
  EXPECT_EQ(BitFieldCountOnes32(MAX_UINT32, 0, 31), 32);
  EXPECT_EQ(BitFieldCountOnes64(MAX_UINT64, 0, 63), 64);
  EXPECT_EQ(BitFieldCountOnes64(BIT63, 63, 63), 1);
  // The set bit lies just above the field, so it must not be counted.
  EXPECT_EQ(BitFieldCountOnes64(BIT63, 0, 62), 0);
  // The operand has all bits set, so a count of 0 can come only from refusing the range: bit 32 is
  // outside a 32-bit value, and 5..4 is reversed.
  EXPECT_EQ(BitFieldCountOnes32(MAX_UINT32, 0, 32), 0);
  EXPECT_EQ(BitFieldCountOnes64(MAX_UINT64, 5, 4), 0);
}

TEST(ShiftTest, ShiftsAtAndBeyondTheWidth) {
  EXPECT_EQ(LShiftU64(1, 63), BIT63);
  // The C++ shift operators are undefined for a count of 64 or more on a 64-bit value. These
  // functions have to define that case: logical shifts give 0.
  EXPECT_EQ(LShiftU64(1, 64), 0U);
  EXPECT_EQ(LShiftU64(MAX_UINT64, 200), 0U);
  EXPECT_EQ(RShiftU64(BIT63, 63), 1U);
  EXPECT_EQ(RShiftU64(MAX_UINT64, 64), 0U);
  // The sign bit is copied into the vacated places: bit 63 moved down by 4 leaves bits 63 to 59
  // set, which is 0xF8 in the top byte.
  EXPECT_EQ(ARShiftU64(BIT63, 4), 0xF800000000000000ULL);
  EXPECT_EQ(ARShiftU64(BIT63, 63), MAX_UINT64);
  // At a count of 64 just copies of the sign remain: all ones for a negative value, 0 for a
  // positive one as in the last check.
  EXPECT_EQ(ARShiftU64(BIT63, 64), MAX_UINT64);
  EXPECT_EQ(ARShiftU64(0x7000000000000000ULL, 4), 0x0700000000000000ULL);
  EXPECT_EQ(ARShiftU64(0x7FFFFFFFFFFFFFFFULL, 64), 0U);
}

TEST(ShiftTest, Rotations) {
  EXPECT_EQ(LRotU32(0x80000001, 1), 0x00000003U);
  EXPECT_EQ(RRotU32(0x80000001, 1), 0xC0000000U);
  EXPECT_EQ(LRotU32(0x12345678, 0), 0x12345678U);
  EXPECT_EQ(LRotU32(0x12345678, 32), 0x12345678U);  // modulo the width
  // 36 is taken modulo 32, so this rotates by 4 and the lowest digit, 8, comes round to the top.
  EXPECT_EQ(RRotU32(0x12345678, 36), 0x81234567U);
  // Bit 63 wraps to bit 3 and bit 0 moves to bit 4: 0x8 + 0x10 = 0x18. The next line turns it
  // back.
  EXPECT_EQ(LRotU64(BIT63 | 1, 4), 0x18ULL);
  EXPECT_EQ(RRotU64(0x18, 4), BIT63 | 1);
  EXPECT_EQ(LRotU64(0x0123456789ABCDEFULL, 64), 0x0123456789ABCDEFULL);
  EXPECT_EQ(RRotU64(0x0123456789ABCDEFULL, 8), 0xEF0123456789ABCDULL);
}

TEST(ShiftTest, BitScansAndPowersOfTwo) {
  // With no bit set the answer is -1, since 0 already means that bit 0 was found.
  EXPECT_EQ(LowBitSet32(0), -1);
  EXPECT_EQ(HighBitSet32(0), -1);
  EXPECT_EQ(LowBitSet64(0), -1);
  EXPECT_EQ(HighBitSet64(0), -1);
  EXPECT_EQ(LowBitSet32(0x80000000), 31);
  EXPECT_EQ(HighBitSet32(0x80000001), 31);
  EXPECT_EQ(LowBitSet32(0x80000001), 0);
  EXPECT_EQ(LowBitSet64(BIT63), 63);
  EXPECT_EQ(HighBitSet64(BIT63 | 1), 63);
  EXPECT_EQ(LowBitSet64(BIT40 | BIT63), 40);

  // The result is the largest power of two not above the operand, so 6 gives 4. Zero has none and
  // gives 0.
  EXPECT_EQ(GetPowerOfTwo32(0), 0U);
  EXPECT_EQ(GetPowerOfTwo32(1), 1U);
  EXPECT_EQ(GetPowerOfTwo32(6), 4U);
  EXPECT_EQ(GetPowerOfTwo32(MAX_UINT32), 0x80000000U);
  EXPECT_EQ(GetPowerOfTwo64(0), 0U);
  EXPECT_EQ(GetPowerOfTwo64(MAX_UINT64), BIT63);
  EXPECT_EQ(GetPowerOfTwo64(BIT32 + 1), BIT32);
}

TEST(ShiftTest, SwapBytes) {
  EXPECT_EQ(SwapBytes16(0x1234), 0x3412);
  EXPECT_EQ(SwapBytes32(0x12345678), 0x78563412U);
  EXPECT_EQ(SwapBytes64(0x0102030405060708ULL), 0x0807060504030201ULL);
}

TEST(ArithmeticTest, ProductsKeepTheLow64Bits) {
  // Twice 2^64 - 1 is 2^65 - 2, and its low 64 bits are 2^64 - 2.
  EXPECT_EQ(MultU64x32(MAX_UINT64, 2), MAX_UINT64 - 1);
  EXPECT_EQ(MultU64x32(0x100000000ULL, 0xFFFFFFFF), 0xFFFFFFFF00000000ULL);
  EXPECT_EQ(MultU64x64(0x100000000ULL, 0x100000000ULL), 0U);
  // (2^32 - 1) squared is 2^64 - 2^33 + 1, which still fits in 64 bits.
  EXPECT_EQ(MultU64x64(0xFFFFFFFFULL, 0xFFFFFFFFULL), 0xFFFFFFFE00000001ULL);
  EXPECT_EQ(MultS64x64(-3, 7), -21);
  EXPECT_EQ(MultS64x64(-3, -7), 21);
  // Out of range products wrap (and are no undefined behaviour).
  EXPECT_EQ(MultS64x64(MAX_INT64, 2), -2);
  // The true product is 2^63, one more than MAX_INT64, and its bit pattern is that of MIN_INT64.
  EXPECT_EQ(MultS64x64(MIN_INT64, -1), MIN_INT64);
}

TEST(ArithmeticTest, UnsignedDivision) {
  // 99 is not an expected remainder anywhere below, so a function that fails to store one is
  // noticed.
  UINT32 Remainder32 = 99;
  UINT64 Remainder64 = 99;
  // 2^64 - 1 is (2^32 - 1) * (2^32 + 1), so the quotient needs more than 32 bits although the
  // divisor has 32.
  EXPECT_EQ(DivU64x32(MAX_UINT64, 0xFFFFFFFF), 0x100000001ULL);
  EXPECT_EQ(ModU64x32(MAX_UINT64, 10), 5U);
  EXPECT_EQ(DivU64x32Remainder(100, 7, &Remainder32), 14U);
  EXPECT_EQ(Remainder32, 2U);
  // The remainder pointer is optional; the quotient must not depend on it.
  EXPECT_EQ(DivU64x32Remainder(100, 7, nullptr), 14U);
  EXPECT_EQ(DivU64x64Remainder(MAX_UINT64, BIT63, &Remainder64), 1U);
  EXPECT_EQ(Remainder64, (UINT64)MAX_INT64);
  EXPECT_EQ(DivU64x64Remainder(5, MAX_UINT64, &Remainder64), 0U);
  EXPECT_EQ(Remainder64, 5U);

  // Division by zero gives 0 and a remainder of 0.
  EXPECT_EQ(DivU64x32(1234, 0), 0U);
  EXPECT_EQ(ModU64x32(1234, 0), 0U);
  // Remainder32 still holds 2 and Remainder64 holds 5 from the divisions above, so reading 0 shows
  // that the zero divisor case stores a remainder as well.
  EXPECT_EQ(DivU64x32Remainder(1234, 0, &Remainder32), 0U);
  EXPECT_EQ(Remainder32, 0U);
  EXPECT_EQ(DivU64x64Remainder(1234, 0, &Remainder64), 0U);
  EXPECT_EQ(Remainder64, 0U);
}

TEST(ArithmeticTest, SignedDivision) {
  struct {
    INT64 Dividend;
    INT64 Divisor;
    INT64 Quotient;
    // For a nonzero divisor, Quotient * Divisor + Remainder gives the dividend back modulo 2^64:
    // -3 * 2 + -1 = -7.
    INT64 Remainder;
  } const Cases[] = {
      {7, 2, 3, 1},
      {-7, 2, -3, -1},  // toward zero; the remainder takes the dividend's sign
      {7, -2, -3, 1},
      {-7, -2, 3, -1},
      {MIN_INT64, 1, MIN_INT64, 0},
      {MIN_INT64, -1, MIN_INT64, 0},  // the one quotient that does not fit
      {MIN_INT64, MAX_INT64, -1, -1},
      {42, 0, 0, 0},
  };
  for (const auto &Case : Cases) {
    SCOPED_TRACE(testing::Message() << Case.Dividend << " / " << Case.Divisor);
    // Reset for each row, so that an expected remainder of 0 has to be stored by this call and is
    // not left over from the previous one.
    INT64 Remainder = 99;
    EXPECT_EQ(DivS64x64Remainder(Case.Dividend, Case.Divisor, &Remainder), Case.Quotient);
    EXPECT_EQ(Remainder, Case.Remainder);
    EXPECT_EQ(DivS64x64Remainder(Case.Dividend, Case.Divisor, nullptr), Case.Quotient);
  }
}

}  // namespace
