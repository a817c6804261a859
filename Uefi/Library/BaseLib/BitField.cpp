// Bit-field reads and updates on 8- to 64-bit operands.
//
// The arithmetic runs in UINT64 so that no shift ever reaches the width of
// its (possibly promoted) operand type.

#include <Library/BaseLib.h>

namespace {

// Reads, replaces, ORs, ANDs and counts the ones of a bit field inside an 8-, 16-, 32- or 64-bit
// operand. The public functions only pick the operand type; the templates check the range, build a
// mask in UINT64 and cast the result back. Write, Or and And are special cases of
// InternalBitFieldAndThenOr, so the update rule stands in one place. StartBit and EndBit are both
// inclusive and must lie inside the operand: with a bad range a read gives 0 and an update gives
// the operand back unchanged.
template <typename T>
constexpr BOOLEAN InternalIsValidRange(UINTN StartBit, UINTN EndBit) {
  // StartBit needs no check of its own against the width, as it cannot exceed EndBit. For UINT8,
  // 0..7 passes, while 4..8 and 5..4 fail.
  return (StartBit <= EndBit) && (EndBit < sizeof(T) * 8);
}

// Ones in bits StartBit..EndBit of a valid range.
constexpr UINT64 InternalFieldMask(UINTN StartBit, UINTN EndBit) {
  // Bits 4..7 give Width 4, Ones 0xF and the mask 0xF0.
  UINTN Width = EndBit - StartBit + 1;
  // A shift by 64 is undefined for a 64-bit value, so the full range 0..63 takes its mask from a
  // constant.
  UINT64 Ones = (Width == 64) ? MAX_UINT64 : ((1ULL << Width) - 1);
  return Ones << StartBit;
}

// The field is returned shifted down to bit 0. A result of 0 may mean a zero field or an invalid
// range; callers cannot tell them apart.
template <typename T>
T InternalBitFieldRead(T Operand, UINTN StartBit, UINTN EndBit) {
  if (!InternalIsValidRange<T>(StartBit, EndBit)) {
    return 0;
  }
  // Reading bits 4..7 of 0xAB masks it to 0xA0 and shifts that to 0xA.
  return (T)(((UINT64)Operand & InternalFieldMask(StartBit, EndBit)) >> StartBit);
}

// ANDs the field with AndData first and ORs it with OrData second, both given relative to bit 0 of
// the field. Bits outside the field keep their value even when the data is wider than the field.
template <typename T>
T InternalBitFieldAndThenOr(T Operand, UINTN StartBit, UINTN EndBit, T AndData, T OrData) {
  if (!InternalIsValidRange<T>(StartBit, EndBit)) {
    return Operand;
  }
  UINT64 Mask = InternalFieldMask(StartBit, EndBit);
  // ~Mask puts ones outside the field, so the AND can clear bits only inside it. For 0xAB, bits
  // 4..7 and AndData 0xC, the low byte of the right side is 0xCF and the result 0x8B.
  UINT64 Result = (UINT64)Operand & (~Mask | ((UINT64)AndData << StartBit));
  // Masking after the shift drops the bits of OrData that lie above EndBit. With OrData 0x1 the
  // 0x8B of the example becomes 0x9B.
  Result |= ((UINT64)OrData << StartBit) & Mask;
  return (T)Result;
}

// AndData 0 clears the field, so the OR that follows leaves exactly the low bits of Value in it.
template <typename T>
T InternalBitFieldWrite(T Operand, UINTN StartBit, UINTN EndBit, T Value) {
  return InternalBitFieldAndThenOr<T>(Operand, StartBit, EndBit, 0, Value);
}

// AndData of all ones makes the AND step neutral. The outer cast is needed because ~ promotes
// small types to int.
template <typename T>
T InternalBitFieldOr(T Operand, UINTN StartBit, UINTN EndBit, T OrData) {
  return InternalBitFieldAndThenOr<T>(Operand, StartBit, EndBit, (T)~(T)0, OrData);
}

// OrData 0 makes the OR step neutral, so only the AND changes the field.
template <typename T>
T InternalBitFieldAnd(T Operand, UINTN StartBit, UINTN EndBit, T AndData) {
  return InternalBitFieldAndThenOr<T>(Operand, StartBit, EndBit, AndData, 0);
}

// The loop runs once for each set bit, not once for each bit position, and not at all for 0.
UINT8 InternalCountOnes(UINT64 Value) {
  UINT8 Count = 0;
  while (Value != 0) {
    // Subtracting 1 flips the lowest set bit and the zeros below it, so the AND removes just that
    // bit: 12 (1100) becomes 8 (1000), then 0, for a count of 2.
    Value &= Value - 1;
    Count++;
  }
  return Count;
}

}  // namespace

UINT8 EFIAPI BitFieldRead8(IN UINT8 Operand, IN UINTN StartBit, IN UINTN EndBit) {
  return InternalBitFieldRead(Operand, StartBit, EndBit);
}

UINT8 EFIAPI BitFieldWrite8(IN UINT8 Operand, IN UINTN StartBit, IN UINTN EndBit,
                            IN UINT8 Value) {
  return InternalBitFieldWrite(Operand, StartBit, EndBit, Value);
}

UINT8 EFIAPI BitFieldOr8(IN UINT8 Operand, IN UINTN StartBit, IN UINTN EndBit, IN UINT8 OrData) {
  return InternalBitFieldOr(Operand, StartBit, EndBit, OrData);
}

UINT8 EFIAPI BitFieldAnd8(IN UINT8 Operand, IN UINTN StartBit, IN UINTN EndBit,
                          IN UINT8 AndData) {
  return InternalBitFieldAnd(Operand, StartBit, EndBit, AndData);
}

UINT8 EFIAPI BitFieldAndThenOr8(IN UINT8 Operand, IN UINTN StartBit, IN UINTN EndBit,
                                IN UINT8 AndData, IN UINT8 OrData) {
  return InternalBitFieldAndThenOr(Operand, StartBit, EndBit, AndData, OrData);
}

UINT16 EFIAPI BitFieldRead16(IN UINT16 Operand, IN UINTN StartBit, IN UINTN EndBit) {
  return InternalBitFieldRead(Operand, StartBit, EndBit);
}

UINT16 EFIAPI BitFieldWrite16(IN UINT16 Operand, IN UINTN StartBit, IN UINTN EndBit,
                              IN UINT16 Value) {
  return InternalBitFieldWrite(Operand, StartBit, EndBit, Value);
}

UINT16 EFIAPI BitFieldOr16(IN UINT16 Operand, IN UINTN StartBit, IN UINTN EndBit,
                           IN UINT16 OrData) {
  return InternalBitFieldOr(Operand, StartBit, EndBit, OrData);
}

UINT16 EFIAPI BitFieldAnd16(IN UINT16 Operand, IN UINTN StartBit, IN UINTN EndBit,
                            IN UINT16 AndData) {
  return InternalBitFieldAnd(Operand, StartBit, EndBit, AndData);
}

UINT16 EFIAPI BitFieldAndThenOr16(IN UINT16 Operand, IN UINTN StartBit, IN UINTN EndBit,
                                  IN UINT16 AndData, IN UINT16 OrData) {
  return InternalBitFieldAndThenOr(Operand, StartBit, EndBit, AndData, OrData);
}

UINT32 EFIAPI BitFieldRead32(IN UINT32 Operand, IN UINTN StartBit, IN UINTN EndBit) {
  return InternalBitFieldRead(Operand, StartBit, EndBit);
}

UINT32 EFIAPI BitFieldWrite32(IN UINT32 Operand, IN UINTN StartBit, IN UINTN EndBit,
                              IN UINT32 Value) {
  return InternalBitFieldWrite(Operand, StartBit, EndBit, Value);
}

UINT32 EFIAPI BitFieldOr32(IN UINT32 Operand, IN UINTN StartBit, IN UINTN EndBit,
                           IN UINT32 OrData) {
  return InternalBitFieldOr(Operand, StartBit, EndBit, OrData);
}

UINT32 EFIAPI BitFieldAnd32(IN UINT32 Operand, IN UINTN StartBit, IN UINTN EndBit,
                            IN UINT32 AndData) {
  return InternalBitFieldAnd(Operand, StartBit, EndBit, AndData);
}

UINT32 EFIAPI BitFieldAndThenOr32(IN UINT32 Operand, IN UINTN StartBit, IN UINTN EndBit,
                                  IN UINT32 AndData, IN UINT32 OrData) {
  return InternalBitFieldAndThenOr(Operand, StartBit, EndBit, AndData, OrData);
}

UINT64 EFIAPI BitFieldRead64(IN UINT64 Operand, IN UINTN StartBit, IN UINTN EndBit) {
  return InternalBitFieldRead(Operand, StartBit, EndBit);
}

UINT64 EFIAPI BitFieldWrite64(IN UINT64 Operand, IN UINTN StartBit, IN UINTN EndBit,
                              IN UINT64 Value) {
  return InternalBitFieldWrite(Operand, StartBit, EndBit, Value);
}

UINT64 EFIAPI BitFieldOr64(IN UINT64 Operand, IN UINTN StartBit, IN UINTN EndBit,
                           IN UINT64 OrData) {
  return InternalBitFieldOr(Operand, StartBit, EndBit, OrData);
}

UINT64 EFIAPI BitFieldAnd64(IN UINT64 Operand, IN UINTN StartBit, IN UINTN EndBit,
                            IN UINT64 AndData) {
  return InternalBitFieldAnd(Operand, StartBit, EndBit, AndData);
}

UINT64 EFIAPI BitFieldAndThenOr64(IN UINT64 Operand, IN UINTN StartBit, IN UINTN EndBit,
                                  IN UINT64 AndData, IN UINT64 OrData) {
  return InternalBitFieldAndThenOr(Operand, StartBit, EndBit, AndData, OrData);
}

// Counts the extracted field only. An invalid range reads as 0 and so counts 0 ones.
UINT8 EFIAPI BitFieldCountOnes32(IN UINT32 Operand, IN UINTN StartBit, IN UINTN EndBit) {
  return InternalCountOnes(InternalBitFieldRead(Operand, StartBit, EndBit));
}

UINT8 EFIAPI BitFieldCountOnes64(IN UINT64 Operand, IN UINTN StartBit, IN UINTN EndBit) {
  return InternalCountOnes(InternalBitFieldRead(Operand, StartBit, EndBit));
}
