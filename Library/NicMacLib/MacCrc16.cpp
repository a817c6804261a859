// CRC-16/XMODEM of the EEPROM record, from a table built at compile time.

#include <Uefi.h>

#include <Library/NicMacLib.h>

#include <array>

namespace {

constexpr UINT16 mPolynomial = 0x1021;

// Each entry is the register after eight shifts of its byte. For 0x01, seven shifts give 0x8000
// and the eighth leaves 0x1021.
constexpr std::array<UINT16, 256> MakeTable() {
  std::array<UINT16, 256> Table{};
  for (UINT32 Byte = 0; Byte < 256; Byte++) {
    UINT16 Crc = (UINT16)(Byte << 8);
    for (UINT32 Bit = 0; Bit < 8; Bit++) {
      Crc = (Crc & 0x8000) != 0 ? (UINT16)((Crc << 1) ^ mPolynomial) : (UINT16)(Crc << 1);
    }
    Table[Byte] = Crc;
  }
  return Table;
}

constexpr std::array<UINT16, 256> mCrcTable = MakeTable();

}  // namespace

UINT16 EFIAPI NicMacCrc16(IN CONST UINT8 *Data, IN UINTN Length) {
  UINT16 Crc = 0;
  for (UINTN Index = 0; Index < Length; Index++) {
    // From a zero start, zero bytes keep the register at 0, so an empty or all-zero input gives 0.
    Crc = (UINT16)((Crc << 8) ^ mCrcTable[(UINT8)((Crc >> 8) ^ Data[Index])]);
  }
  return Crc;
}
