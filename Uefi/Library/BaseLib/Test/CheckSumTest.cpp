// Sums, checksums and CRC-32.

#include <Library/BaseLib.h>

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(Crc32Test, KnownValues) {
  const char *Check = "123456789";
  EXPECT_EQ(CalculateCrc32(Check, 9), 0xCBF43926U);
  const char *Fox = "The quick brown fox jumps over the lazy dog";
  EXPECT_EQ(CalculateCrc32(Fox, std::strlen(Fox)), 0x414FA339U);
  UINT8 Zeros[32] = {};
  EXPECT_EQ(CalculateCrc32(Zeros, sizeof(Zeros)), 0x190A55ADU);
  EXPECT_EQ(CalculateCrc32(Check, 0), 0U);
  EXPECT_EQ(CalculateCrc32(nullptr, 9), 0U);
}

TEST(CheckSumTest, Sum8AndCheckSum8) {
  UINT8 Table[6] = {0x10, 0x20, 0xF0, 0x7F, 0x80, 0x00};
  EXPECT_EQ(CalculateSum8(Table, 5), 0x1F);  // 0x21F, carries dropped
  // As in an ACPI table: a checksum byte stored in the buffer makes the
  // whole sum 0.
  Table[5] = CalculateCheckSum8(Table, 5);
  EXPECT_EQ(Table[5], 0xE1);
  EXPECT_EQ(CalculateSum8(Table, 6), 0);
  EXPECT_EQ(CalculateCheckSum8(Table, 0), 0);
  EXPECT_EQ(CalculateSum8(nullptr, 4), 0);
}

// The wide sums take little-endian elements at any address and leave out a
// partial element at the end.
TEST(CheckSumTest, Sum16AndSum32) {
  alignas(8) UINT8 Memory[16] = {0x00, 0x01, 0x02, 0x03, 0x04, 0xFF, 0xFF, 0xFF, 0xFF, 0xAA};
  const UINT8 *Odd = Memory + 1;  // 01 02 03 04 FF FF FF FF AA

  EXPECT_EQ(CalculateSum16((const UINT16 *)Odd, 4), 0x0201 + 0x0403);
  EXPECT_EQ(CalculateSum16((const UINT16 *)Odd, 5), 0x0201 + 0x0403);
  EXPECT_EQ(CalculateSum16((const UINT16 *)Odd, 8), (UINT16)(0x0201 + 0x0403 + 0xFFFF + 0xFFFF));
  EXPECT_EQ(CalculateCheckSum16((const UINT16 *)Odd, 4), (UINT16)(0x10000 - 0x0604));

  EXPECT_EQ(CalculateSum32((const UINT32 *)Odd, 8), 0x04030200U);  // 0x04030201 + 0xFFFFFFFF
  EXPECT_EQ(CalculateSum32((const UINT32 *)Odd, 7), 0x04030201U);
  EXPECT_EQ(CalculateSum32((const UINT32 *)Odd, 3), 0U);
  EXPECT_EQ(CalculateCheckSum32((const UINT32 *)Odd, 4), 0U - 0x04030201U);
  EXPECT_EQ(CalculateSum32(nullptr, 8), 0U);
}

}  // namespace
