// Byte, word and dword sums, their checksums, and CRC-32.

#include <Library/BaseLib.h>

#include <array>

namespace {

// Adds the little-endian elements of type T in the first Length bytes;
// trailing bytes that do not fill a whole element are left out.
template <typename T>
T InternalSum(const VOID *Buffer, UINTN Length) {
  if (Buffer == NULL) {
    return 0;
  }
  // Reading byte by byte makes the sum independent of the alignment of Buffer and of the byte
  // order of the processor.
  const UINT8 *Bytes = (const UINT8 *)Buffer;
  T Sum = 0;
  // Length counts bytes, not elements: 5 bytes summed as UINT16 use offsets 0 and 2 and leave out
  // the last byte.
  for (UINTN Offset = 0; Offset + sizeof(T) <= Length; Offset += sizeof(T)) {
    T Element = 0;
    for (UINTN Index = sizeof(T); Index > 0; Index--) {
      // The highest byte goes in first, so the bytes 34 12 (hex) build 0x12 and then 0x1234.
      Element = (T)((Element << 8) | Bytes[Offset + Index - 1]);
    }
    Sum = (T)(Sum + Element);
  }
  return Sum;
}

constexpr UINT32 CRC32_POLYNOMIAL = 0xEDB88320U;

// Entry Index holds the effect of eight single-bit CRC steps on that byte value, which lets
// CalculateCrc32 take a whole byte per lookup.
constexpr std::array<UINT32, 256> InternalBuildCrcTable() {
  std::array<UINT32, 256> Table{};
  for (UINT32 Index = 0; Index < 256; Index++) {
    UINT32 Value = Index;
    for (UINTN Bit = 0; Bit < 8; Bit++) {
      Value = ((Value & 1) != 0) ? (Value >> 1) ^ CRC32_POLYNOMIAL : Value >> 1;
    }
    Table[Index] = Value;
  }
  return Table;
}

constexpr std::array<UINT32, 256> mCrcTable = InternalBuildCrcTable();

}  // namespace

UINT8 EFIAPI CalculateSum8(IN CONST UINT8 *Buffer, IN UINTN Length) {
  return InternalSum<UINT8>(Buffer, Length);
}

UINT8 EFIAPI CalculateCheckSum8(IN CONST UINT8 *Buffer, IN UINTN Length) {
  // The two's complement of the sum: adding it to the sum gives 0 modulo 256. A sum of 0xF0 gives
  // 0x10.
  return (UINT8)(0 - CalculateSum8(Buffer, Length));
}

UINT16 EFIAPI CalculateSum16(IN CONST UINT16 *Buffer, IN UINTN Length) {
  return InternalSum<UINT16>(Buffer, Length);
}

UINT16 EFIAPI CalculateCheckSum16(IN CONST UINT16 *Buffer, IN UINTN Length) {
  return (UINT16)(0 - CalculateSum16(Buffer, Length));
}

UINT32 EFIAPI CalculateSum32(IN CONST UINT32 *Buffer, IN UINTN Length) {
  return InternalSum<UINT32>(Buffer, Length);
}

UINT32 EFIAPI CalculateCheckSum32(IN CONST UINT32 *Buffer, IN UINTN Length) {
  return 0U - CalculateSum32(Buffer, Length);
}

UINT32 EFIAPI CalculateCrc32(IN CONST VOID *Buffer, IN UINTN Length) {
  if (Buffer == NULL) {
    return 0;
  }
  const UINT8 *Bytes = (const UINT8 *)Buffer;
  // Starting from all ones makes leading zero bytes count. With Length 0 the final XOR turns this
  // back into 0.
  UINT32 Crc = 0xFFFFFFFFU;
  for (UINTN Index = 0; Index < Length; Index++) {
    Crc = mCrcTable[(Crc ^ Bytes[Index]) & 0xFF] ^ (Crc >> 8);
  }
  return Crc ^ 0xFFFFFFFFU;
}
