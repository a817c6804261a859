// Unaligned little-endian reads and writes: any offset, exactly the bytes of
// the width touched.

#include <Library/BaseLib.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

// The array is aligned to 8, so each odd offset below is misaligned for any width above one byte.
TEST(UnalignedTest, ReadsAtOddAddresses) {
  alignas(8) UINT8 Bytes[16] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99};
  EXPECT_EQ(ReadUnaligned16((const UINT16 *)(Bytes + 1)), 0x2211);
  // Bytes 1 to 3 give 0x332211; byte 4 (0x44) must stay out, which leaves the top byte of the
  // result 0.
  EXPECT_EQ(ReadUnaligned24((const UINT32 *)(Bytes + 1)), 0x332211U);
  EXPECT_EQ(ReadUnaligned32((const UINT32 *)(Bytes + 3)), 0x66554433U);
  EXPECT_EQ(ReadUnaligned64((const UINT64 *)(Bytes + 1)), 0x8877665544332211ULL);
  // A null pointer reads as 0 instead of being followed.
  EXPECT_EQ(ReadUnaligned32(nullptr), 0U);
}

TEST(UnalignedTest, WritesTouchOnlyTheirBytes) {
  struct {
    UINTN Width;  // bytes
    UINT64 Value;
    // Byte 0 and the bytes past Width must still hold the 0xEE fill.
    std::vector<UINT8> After;  // Bytes[0..10] afterwards
  } const Cases[] = {
      {2, 0xBEEF, {0xEE, 0xEF, 0xBE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE}},
      {3, 0xAABBCCDD, {0xEE, 0xDD, 0xCC, 0xBB, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE}},
      {4, 0x01020304, {0xEE, 0x04, 0x03, 0x02, 0x01, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE}},
      {8, 0x0102030405060708ULL, {0xEE, 0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01, 0xEE, 0xEE}},
  };
  for (const auto &Case : Cases) {
    SCOPED_TRACE(Case.Width);
    alignas(8) UINT8 Bytes[11];
    std::fill(std::begin(Bytes), std::end(Bytes), 0xEE);
    VOID *At = Bytes + 1;
    UINT64 Returned = 0;
    switch (Case.Width) {
      case 2:
        Returned = WriteUnaligned16((UINT16 *)At, (UINT16)Case.Value);
        break;
      case 3:
        Returned = WriteUnaligned24((UINT32 *)At, (UINT32)Case.Value);
        break;
      case 4:
        Returned = WriteUnaligned32((UINT32 *)At, (UINT32)Case.Value);
        break;
      case 8:
        Returned = WriteUnaligned64((UINT64 *)At, Case.Value);
        break;
    }
    // The writer returns its whole argument: for Width 3 it stores DD CC BB, yet 0xAABBCCDD comes
    // back with the 0xAA that was not stored.
    EXPECT_EQ(Returned, Case.Value);
    EXPECT_EQ(std::vector<UINT8>(Bytes, Bytes + 11), Case.After);
  }
  // A null pointer skips the store, and the value is still returned.
  EXPECT_EQ(WriteUnaligned32(nullptr, 5), 5U);
}

}  // namespace
