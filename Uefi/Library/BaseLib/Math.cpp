// Shifts, rotations, bit scans, byte swaps and 64-bit multiply and divide,
// each defined for every input (no shift by the width, no division by 0).

#include <Library/BaseLib.h>

// Plain 32- and 64-bit arithmetic, with the cases that C++ leaves undefined settled beforehand.
// Shifts of 64 or more give what shifting every bit out would give, rotations reduce their count
// modulo the width, and division by 0 gives quotient and remainder 0. The 32-bit bit scans widen
// to the 64-bit ones, and the unsigned divisions all end in DivU64x64Remainder, so the rule for a
// zero divisor is kept there.
UINT64 EFIAPI LShiftU64(IN UINT64 Operand, IN UINTN Count) {
  return (Count >= 64) ? 0 : Operand << Count;
}

UINT64 EFIAPI RShiftU64(IN UINT64 Operand, IN UINTN Count) {
  return (Count >= 64) ? 0 : Operand >> Count;
}

UINT64 EFIAPI ARShiftU64(IN UINT64 Operand, IN UINTN Count) {
  // A long arithmetic shift leaves only copies of the sign bit: all ones for a negative operand,
  // otherwise 0.
  if (Count >= 64) {
    return ((Operand & BIT63) != 0) ? MAX_UINT64 : 0;
  }
  // Right shift of a negative value is arithmetic in C++20.
  return (UINT64)((INT64)Operand >> Count);
}

UINT32 EFIAPI LRotU32(IN UINT32 Operand, IN UINTN Count) {
  Count %= 32;
  // Count 0 is split off because the opposite shift would then be by the full width of 32.
  return (Count == 0) ? Operand : (Operand << Count) | (Operand >> (32 - Count));
}

UINT32 EFIAPI RRotU32(IN UINT32 Operand, IN UINTN Count) {
  Count %= 32;
  return (Count == 0) ? Operand : (Operand >> Count) | (Operand << (32 - Count));
}

UINT64 EFIAPI LRotU64(IN UINT64 Operand, IN UINTN Count) {
  Count %= 64;
  // As in LRotU32, Count 0 would otherwise shift right by the full 64 bits.
  return (Count == 0) ? Operand : (Operand << Count) | (Operand >> (64 - Count));
}

UINT64 EFIAPI RRotU64(IN UINT64 Operand, IN UINTN Count) {
  Count %= 64;
  return (Count == 0) ? Operand : (Operand >> Count) | (Operand << (64 - Count));
}

// Returns -1 for 0, where the loop below would never end. For 8 it shifts three times and returns
// 3.
INTN EFIAPI LowBitSet64(IN UINT64 Operand) {
  if (Operand == 0) {
    return -1;
  }
  INTN Bit = 0;
  while ((Operand & 1) == 0) {
    Operand >>= 1;
    Bit++;
  }
  return Bit;
}

INTN EFIAPI HighBitSet64(IN UINT64 Operand) {
  // Starting at -1 gives 0 the result -1 without a separate test; 10 takes four shifts and returns
  // 3.
  INTN Bit = -1;
  while (Operand != 0) {
    Operand >>= 1;
    Bit++;
  }
  return Bit;
}

INTN EFIAPI LowBitSet32(IN UINT32 Operand) { return LowBitSet64(Operand); }

INTN EFIAPI HighBitSet32(IN UINT32 Operand) { return HighBitSet64(Operand); }

// The largest power of two not above Operand, so 10 gives 8. Zero is handled first because
// HighBitSet32 would return -1 as the shift count.
UINT32 EFIAPI GetPowerOfTwo32(IN UINT32 Operand) {
  return (Operand == 0) ? 0 : (UINT32)1 << HighBitSet32(Operand);
}

UINT64 EFIAPI GetPowerOfTwo64(IN UINT64 Operand) {
  return (Operand == 0) ? 0 : (UINT64)1 << HighBitSet64(Operand);
}

UINT16 EFIAPI SwapBytes16(IN UINT16 Value) { return (UINT16)((Value << 8) | (Value >> 8)); }

UINT32 EFIAPI SwapBytes32(IN UINT32 Value) {
  // Each half is swapped on its own and the halves change places: 0x11223344 becomes 0x44332211.
  return ((UINT32)SwapBytes16((UINT16)Value) << 16) | SwapBytes16((UINT16)(Value >> 16));
}

UINT64 EFIAPI SwapBytes64(IN UINT64 Value) {
  return ((UINT64)SwapBytes32((UINT32)Value) << 32) | SwapBytes32((UINT32)(Value >> 32));
}

UINT64 EFIAPI MultU64x32(IN UINT64 Multiplicand, IN UINT32 Multiplier) {
  return Multiplicand * Multiplier;
}

UINT64 EFIAPI MultU64x64(IN UINT64 Multiplicand, IN UINT64 Multiplier) {
  return Multiplicand * Multiplier;
}

INT64 EFIAPI MultS64x64(IN INT64 Multiplicand, IN INT64 Multiplier) {
  // Unsigned multiplication wraps where signed would overflow; the low 64
  // bits are the same for both.
  return (INT64)((UINT64)Multiplicand * (UINT64)Multiplier);
}

UINT64 EFIAPI DivU64x64Remainder(IN UINT64 Dividend, IN UINT64 Divisor,
                                 OUT UINT64 *Remainder OPTIONAL) {
  if (Divisor == 0) {
    if (Remainder != NULL) {
      *Remainder = 0;
    }
    return 0;
  }
  if (Remainder != NULL) {
    *Remainder = Dividend % Divisor;
  }
  return Dividend / Divisor;
}

UINT64 EFIAPI DivU64x32Remainder(IN UINT64 Dividend, IN UINT32 Divisor,
                                 OUT UINT32 *Remainder OPTIONAL) {
  UINT64 Rest;
  // The remainder is below the 32-bit Divisor, or 0 for Divisor 0, so narrowing it loses nothing.
  UINT64 Quotient = DivU64x64Remainder(Dividend, Divisor, &Rest);
  if (Remainder != NULL) {
    *Remainder = (UINT32)Rest;
  }
  return Quotient;
}

UINT64 EFIAPI DivU64x32(IN UINT64 Dividend, IN UINT32 Divisor) {
  return DivU64x64Remainder(Dividend, Divisor, NULL);
}

UINT32 EFIAPI ModU64x32(IN UINT64 Dividend, IN UINT32 Divisor) {
  UINT32 Remainder;
  DivU64x32Remainder(Dividend, Divisor, &Remainder);
  return Remainder;
}

INT64 EFIAPI DivS64x64Remainder(IN INT64 Dividend, IN INT64 Divisor,
                                OUT INT64 *Remainder OPTIONAL) {
  INT64 Quotient = 0;
  INT64 Rest = 0;
  if ((Dividend == MIN_INT64) && (Divisor == -1)) {
    // The true quotient, 2^63, does not fit; it wraps as the product would.
    Quotient = MIN_INT64;
  } else if (Divisor != 0) {
    // Division truncates towards zero and the remainder takes the sign of Dividend: -7 by 2 gives
    // -3 and -1. With Divisor 0 both keep their initial 0.
    Quotient = Dividend / Divisor;
    Rest = Dividend % Divisor;
  }
  if (Remainder != NULL) {
    *Remainder = Rest;
  }
  return Quotient;
}
