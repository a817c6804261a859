// CopyMem, SetMem, CompareMem, ScanMem and the GUID helpers.

#include <Library/BaseMemoryLib.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <numeric>
#include <vector>

namespace {

// The step 7 is odd, so values repeat only after 256 bytes. In a 96-byte buffer no two bytes are
// equal, and one copied to the wrong place shows.
std::vector<UINT8> Pattern(UINTN Size) {
  std::vector<UINT8> Bytes(Size);
  for (UINTN Index = 0; Index < Size; Index++) {
    Bytes[Index] = (UINT8)(Index * 7 + 1);
  }
  return Bytes;
}

// Every combination of source offset, destination offset and length within
// one buffer, against memmove: overlaps in both directions, and alignments
// that take the word path and that do not.
TEST(CopyMemTest, MatchesMemmoveForEveryOverlap) {
  constexpr UINTN Size = 96;
  // Offsets 0 to 19 pair every source alignment within an 8-byte word with every destination
  // alignment.
  for (UINTN Source = 0; Source < 20; Source++) {
    for (UINTN Destination = 0; Destination < 20; Destination++) {
      // The highest byte written is 19 + 59 = 78, so the end of the buffer stays free to show an
      // overrun.
      for (UINTN Length = 0; Length + MAX(Source, Destination) <= Size && Length <= 60;
           Length++) {
        std::vector<UINT8> Actual = Pattern(Size);
        std::vector<UINT8> Expected = Actual;
        std::memmove(Expected.data() + Destination, Expected.data() + Source, Length);
        VOID *Returned = CopyMem(Actual.data() + Destination, Actual.data() + Source, Length);
        ASSERT_EQ(Returned, Actual.data() + Destination);
        // Whole buffers are compared, so a changed byte outside the destination range fails as
        // well.
        ASSERT_EQ(Actual, Expected) << "source " << Source << ", destination " << Destination
                                    << ", length " << Length;
      }
    }
  }
}

TEST(CopyMemTest, LargeOverlappingMoves) {
  // The odd size keeps the lengths from all being whole words, so bytes are left over around the
  // word loop.
  constexpr UINTN Size = 3 * SIZE_4KB + 5;
  // Shifts of 8 and 4096 keep source and destination equally aligned and allow word moves; 1 and
  // 13 force the byte loop. Each shift is smaller than the length moved, so the ranges always
  // overlap.
  for (UINTN Shift : {1, 8, 13, 4096}) {
    SCOPED_TRACE(Shift);
    std::vector<UINT8> Up = Pattern(Size);
    std::vector<UINT8> Expected = Up;
    std::memmove(Expected.data() + Shift, Expected.data(), Size - Shift);
    // The destination lies above the source, so the copy has to run from the end down, or it would
    // overwrite source bytes before reading them.
    CopyMem(Up.data() + Shift, Up.data(), Size - Shift);
    EXPECT_EQ(Up, Expected);

    std::vector<UINT8> Down = Pattern(Size);
    Expected = Down;
    std::memmove(Expected.data(), Expected.data() + Shift, Size - Shift);
    // The destination lies below the source, so here the copy has to run from the start up.
    CopyMem(Down.data(), Down.data() + Shift, Size - Shift);
    EXPECT_EQ(Down, Expected);
  }
}

TEST(CopyMemTest, ZeroLengthTouchesNothing) {
  UINT8 Byte = 0x5A;
  const UINT8 Other = 0xA5;
  EXPECT_EQ(CopyMem(&Byte, &Other, 0), &Byte);
  EXPECT_EQ(Byte, 0x5A);
  EXPECT_EQ(CopyMem(nullptr, nullptr, 0), nullptr);
  // A null source with a non-zero length copies nothing and still returns the destination.
  EXPECT_EQ(CopyMem(&Byte, nullptr, 1), &Byte);
  EXPECT_EQ(Byte, 0x5A);
}

// SetMem and ZeroMem write exactly [Offset, Offset + Length) whatever the
// alignment.
TEST(SetMemTest, FillsExactlyTheRange) {
  constexpr UINTN Size = 64;
  // Offsets 0 to 7 cover every start within a word, and 8 is aligned again.
  for (UINTN Offset = 0; Offset < 9; Offset++) {
    // Short lengths include fills that end before the first word boundary, such as offset 1 with
    // length 3, where no whole word is stored.
    for (UINTN Length = 0; Offset + Length <= Size; Length++) {
      alignas(8) UINT8 Buffer[Size];
      std::fill(std::begin(Buffer), std::end(Buffer), 0xEE);
      EXPECT_EQ(SetMem(Buffer + Offset, Length, 0x3C), Buffer + Offset);
      for (UINTN Index = 0; Index < Size; Index++) {
        bool Inside = (Index >= Offset) && (Index < Offset + Length);
        ASSERT_EQ(Buffer[Index], Inside ? 0x3C : 0xEE)
            << "offset " << Offset << ", length " << Length << ", byte " << Index;
      }
      ZeroMem(Buffer + Offset, Length);
      // Before ZeroMem each byte is 0xEE or 0x3C, so the number of zeros is exactly the number of
      // bytes it cleared.
      ASSERT_EQ(std::count(std::begin(Buffer), std::end(Buffer), 0), (long)Length);
    }
  }
  EXPECT_EQ(SetMem(nullptr, 0, 1), nullptr);
}

// The element fills store little-endian elements at any address and leave
// the bytes of a partial last element alone.
TEST(SetMemTest, ElementFills) {
  struct {
    const char *Name;
    UINTN Offset;
    UINTN Length;
    // Selects the function under test; 0 stands for SetMemN.
    UINTN Width;
    std::vector<UINT8> After;  // Buffer[0..11]
  } const Cases[] = {
      {"SetMem16", 0, 5, 2,
       {0x02, 0x01, 0x02, 0x01, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE}},
      {"SetMem16Odd", 1, 4, 2,
       {0xEE, 0x02, 0x01, 0x02, 0x01, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE}},
      {"SetMem32", 4, 7, 4,
       {0xEE, 0xEE, 0xEE, 0xEE, 0x04, 0x03, 0x02, 0x01, 0xEE, 0xEE, 0xEE, 0xEE}},
      {"SetMem32Odd", 3, 8, 4,
       {0xEE, 0xEE, 0xEE, 0x04, 0x03, 0x02, 0x01, 0x04, 0x03, 0x02, 0x01, 0xEE}},
      {"SetMem64", 0, 11, 8,
       {0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01, 0xEE, 0xEE, 0xEE, 0xEE}},
      {"SetMem64Odd", 2, 8, 8,
       {0xEE, 0xEE, 0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01, 0xEE, 0xEE}},
      {"SetMemN", 0, 8, 0,
       {0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01, 0xEE, 0xEE, 0xEE, 0xEE}},
      {"Shorter than one element", 0, 7, 8,
       {0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE}},
  };
  for (const auto &Case : Cases) {
    SCOPED_TRACE(Case.Name);
    // The buffer is aligned to 8, so Offset alone decides between the whole-element and the
    // byte-by-byte branch.
    alignas(8) UINT8 Buffer[12];
    std::fill(std::begin(Buffer), std::end(Buffer), 0xEE);
    VOID *At = Buffer + Case.Offset;
    VOID *Returned = nullptr;
    switch (Case.Width) {
      case 2:
        // 0x0102 is stored as 02 01. With Length 5 two elements fit, and byte 4 keeps its 0xEE.
        Returned = SetMem16(At, Case.Length, 0x0102);
        break;
      case 4:
        Returned = SetMem32(At, Case.Length, 0x01020304);
        break;
      case 8:
        Returned = SetMem64(At, Case.Length, 0x0102030405060708ULL);
        break;
      default:
        // The element is a UINTN, and the expected row has eight bytes filled, so this case relies
        // on a 64-bit UINTN.
        Returned = SetMemN(At, Case.Length, 0x0102030405060708ULL);
        break;
    }
    EXPECT_EQ(Returned, At);
    EXPECT_EQ(std::vector<UINT8>(Buffer, Buffer + 12), Case.After);
  }
}

TEST(CompareMemTest, DifferenceOfTheFirstMismatchingBytes) {
  const UINT8 Base[] = {1, 2, 0x80, 9};
  const UINT8 Lower[] = {1, 2, 0x7F, 0};
  const UINT8 Higher[] = {1, 2, 0x81, 0};
  EXPECT_EQ(CompareMem(Base, Base + 0, 4), 0);
  // The third bytes decide, 0x80 - 0x7F = 1; the fourth ones are not reached.
  EXPECT_EQ(CompareMem(Base, Lower, 4), 1);
  // 0x80 - 0x81 = -1, although the fourth bytes, 9 and 0, would give the opposite sign.
  EXPECT_EQ(CompareMem(Base, Higher, 4), -1);
  // Bytes compare unsigned: 0x80 is above 0x01.
  const UINT8 One[] = {0x01};
  EXPECT_EQ(CompareMem(Base + 2, One, 1), 0x7F);
  EXPECT_EQ(CompareMem(One, Base + 2, 1), -0x7F);
  // Only Length bytes count.
  EXPECT_EQ(CompareMem(Base, Lower, 2), 0);
  // The arrays differ, but no byte is looked at.
  EXPECT_EQ(CompareMem(Base, Higher, 0), 0);
  EXPECT_EQ(CompareMem(nullptr, nullptr, 0), 0);
}

TEST(ScanMemTest, FirstWholeElementThatMatches) {
  // 00 12 34 00 | 34 12 34 12 | 78 56 34 12 | 78 56 34 12
  alignas(8) const UINT8 Bytes[] = {0x00, 0x12, 0x34, 0x00, 0x34, 0x12, 0x34, 0x12,
                                    0x78, 0x56, 0x34, 0x12, 0x78, 0x56, 0x34, 0x12};
  struct {
    const char *Name;
    // Selects the function under test; 0 stands for ScanMemN.
    UINTN Width;
    // Moves the element grid too: from offset 1 the bytes 12 34 form the first element, so 0x3412
    // is found there, though a scan from 0 misses it.
    UINTN Offset;  // where the scan starts
    // 11 bytes end one short of the 4-byte element at offset 8, so its match is not reported.
    UINTN Length;
    UINT64 Value;
    INTN Found;  // offset of the match in Bytes, -1: none
  } const Cases[] = {
      {"Byte", 1, 0, 16, 0x34, 2},
      {"ByteMiss", 1, 0, 16, 0x99, -1},
      {"ByteBeyondLength", 1, 0, 2, 0x34, -1},
      {"Word", 2, 0, 16, 0x1234, 4},
      // 12 34 at bytes 1-2 read as 0x3412, but elements start at even offsets.
      {"WordStraddlingElements", 2, 0, 16, 0x3412, -1},
      {"WordAtOddAddress", 2, 1, 15, 0x3412, 1},
      {"Dword", 4, 0, 16, 0x12345678, 8},
      {"DwordInPartialElement", 4, 0, 11, 0x12345678, -1},
      {"Qword", 8, 0, 16, 0x1234567812345678ULL, 8},
      {"QwordMiss", 8, 0, 16, 0x1234567812345679ULL, -1},
      {"Natural", 0, 0, 16, 0x1234567812345678ULL, 8},
  };
  for (const auto &Case : Cases) {
    SCOPED_TRACE(Case.Name);
    const VOID *Start = Bytes + Case.Offset;
    VOID *Found = nullptr;
    switch (Case.Width) {
      case 1:
        Found = ScanMem8(Start, Case.Length, (UINT8)Case.Value);
        break;
      case 2:
        Found = ScanMem16(Start, Case.Length, (UINT16)Case.Value);
        break;
      case 4:
        Found = ScanMem32(Start, Case.Length, (UINT32)Case.Value);
        break;
      case 8:
        Found = ScanMem64(Start, Case.Length, Case.Value);
        break;
      default:
        Found = ScanMemN(Start, Case.Length, Case.Value);
        break;
    }
    // Case.Found counts from Bytes and not from Start, so a scan that begins at offset 1 and
    // matches at once expects 1.
    EXPECT_EQ(Found, Case.Found < 0 ? nullptr : (const VOID *)(Bytes + Case.Found));
  }
  EXPECT_EQ(ScanMem8(nullptr, 4, 0), nullptr);
  // 0x00341200 is what the first four bytes read as, so a scan that ignored the zero length would
  // return a match.
  EXPECT_EQ(ScanMem32(Bytes, 0, 0x00341200), nullptr);
}

TEST(GuidTest, CompareCopyAndZero) {
  const GUID A = {0x8BE4DF61, 0x93CA, 0x11D2, {0xAA, 0x0D, 0x00, 0xE0, 0x98, 0x03, 0x2B, 0x8C}};
  GUID B = A;
  EXPECT_TRUE(CompareGuid(&A, &B));
  // Changes the lowest bit of the last byte, so the comparison has to reach the end of the GUID.
  B.Data4[7] ^= 1;
  EXPECT_FALSE(CompareGuid(&A, &B));
  B = A;
  // B is equal to A again except for the top bit of its first field.
  B.Data1 ^= 0x80000000;
  EXPECT_FALSE(CompareGuid(&A, &B));
  EXPECT_FALSE(CompareGuid(&A, nullptr));
  // Two null pointers are not equal GUIDs, although CompareMem returns 0 for them.
  EXPECT_FALSE(CompareGuid(nullptr, nullptr));

  GUID Copy = {};
  EXPECT_TRUE(IsZeroGuid(&Copy));
  EXPECT_EQ(CopyGuid(&Copy, &A), &Copy);
  EXPECT_TRUE(CompareGuid(&Copy, &A));
  EXPECT_FALSE(IsZeroGuid(&Copy));
  EXPECT_FALSE(IsZeroGuid(nullptr));
}

TEST(IsZeroBufferTest, EveryByteCounts) {
  // 33 bytes are four 8-byte words and one more, so the byte set below lies past the last whole
  // word.
  UINT8 Buffer[33] = {};
  EXPECT_TRUE(IsZeroBuffer(Buffer, sizeof(Buffer)));
  Buffer[32] = 1;
  EXPECT_FALSE(IsZeroBuffer(Buffer, sizeof(Buffer)));
  // The range stops just before the non-zero byte.
  EXPECT_TRUE(IsZeroBuffer(Buffer, 32));
  EXPECT_TRUE(IsZeroBuffer(nullptr, 0));
  // Without a buffer, only an empty range counts as zero.
  EXPECT_FALSE(IsZeroBuffer(nullptr, 1));
}

}  // namespace
