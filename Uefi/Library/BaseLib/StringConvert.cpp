// Decimal, hex and GUID text to binary, for CHAR16 and ASCII strings.

#include "BaseLibInternals.h"

#include <limits>

namespace {

// Turns text into numbers, byte arrays and GUIDs, with one set of templates for both character
// types. Numbers pass through InternalStartConversion, which checks the arguments and skips blanks
// and zeros, and then through the digit loop of InternalStrToValueS; the functions without a
// status wrap that and keep only the value. GUID text is cut into groups that
// InternalStrHexToBytes decodes. Number parsing stops quietly at the first character that is no
// digit, while the byte and GUID forms treat it as an error.
template <typename CharT>
constexpr BOOLEAN InternalIsDecimalDigit(CharT Char) {
  return (Char >= '0') && (Char <= '9');
}

template <typename CharT>
constexpr BOOLEAN InternalIsHexDigit(CharT Char) {
  return InternalIsDecimalDigit(Char) || ((Char >= 'A') && (Char <= 'F')) ||
         ((Char >= 'a') && (Char <= 'f'));
}

// The value of a hex digit; the caller has checked that it is one.
template <typename CharT>
constexpr UINTN InternalHexDigitValue(CharT Char) {
  // Decimal digits take this path, so the decimal conversion can use the same function. Otherwise
  // 'b' is raised to 'B' and gives 1 + 10 = 11.
  if (InternalIsDecimalDigit(Char)) {
    return (UINTN)(Char - '0');
  }
  return (UINTN)(InternalCharToUpper(Char) - 'A') + 10;
}

// The checks and the skipping of blanks common to both bases. Returns the
// first character after the blanks and leading zeros, and in *SkippedZero
// whether there was a leading zero.
template <typename CharT>
RETURN_STATUS InternalStartConversion(const CharT *String, const VOID *Data,
                                      const CharT **Digits, BOOLEAN *SkippedZero) {
  constexpr UINTN MaxLength = InternalMaxStringLength<CharT>();

  if ((String == NULL) || (Data == NULL)) {
    return RETURN_INVALID_PARAMETER;
  }
  // Looking one character beyond the limit tells a string of exactly MaxLength from a longer one,
  // without reading further.
  if (InternalStrnLen(String, MaxLength + 1) > MaxLength) {
    return RETURN_INVALID_PARAMETER;
  }

  // Only spaces and tabs are skipped. A sign or a line break stays in place and ends the number
  // before its first digit.
  while ((*String == ' ') || (*String == '\t')) {
    String++;
  }
  *SkippedZero = FALSE;
  // Leading zeros add nothing to the value, but a hex prefix is valid only after one, so the fact
  // is kept in SkippedZero. For "0" alone, Digits ends up at the terminator.
  while (*String == '0') {
    String++;
    *SkippedZero = TRUE;
  }
  *Digits = String;
  return RETURN_SUCCESS;
}

// Converts the longest run of digits and reports where it ended. Text without digits is a success
// with value 0. Data and EndPointer are left untouched when the argument checks fail.
template <typename CharT, typename ValueT>
RETURN_STATUS InternalStrToValueS(const CharT *String, CharT **EndPointer, ValueT *Data,
                                  BOOLEAN Hex) {
  constexpr ValueT MaxValue = std::numeric_limits<ValueT>::max();
  const CharT *Scan;
  BOOLEAN SkippedZero;

  RETURN_STATUS Status = InternalStartConversion(String, Data, &Scan, &SkippedZero);
  if (RETURN_ERROR(Status)) {
    return Status;
  }
  // This value stays only on the path where an "x" has no zero before it; the other paths
  // overwrite it with the place where scanning stopped.
  if (EndPointer != NULL) {
    *EndPointer = const_cast<CharT *>(String);
  }

  // A decimal conversion does not look for a prefix, so "0x10" gives 0 there and EndPointer names
  // the "x".
  if (Hex && (InternalCharToUpper(*Scan) == 'X')) {
    if (!SkippedZero) {
      // An "x" that does not follow a "0" is no prefix: the text holds no
      // number.
      *Data = 0;
      return RETURN_SUCCESS;
    }
    // The zeros before the "x" are already gone, so "0x1F" and "00x1F" both continue at "1F".
    Scan++;
  }

  const UINTN Base = Hex ? 16 : 10;
  ValueT Value = 0;
  while (Hex ? InternalIsHexDigit(*Scan) : InternalIsDecimalDigit(*Scan)) {
    UINTN Digit = InternalHexDigitValue(*Scan);
    // Tests before multiplying, since the product could wrap unnoticed. For UINT64 in base 10,
    // 1844674407370955161 followed by 5 is still accepted as the maximum, while a 6 lowers the
    // limit to 1844674407370955160 and is refused.
    if (Value > (MaxValue - Digit) / Base) {
      *Data = MaxValue;
      // On overflow EndPointer names the digit that no longer fitted, not the end of the digit
      // run.
      if (EndPointer != NULL) {
        *EndPointer = const_cast<CharT *>(Scan);
      }
      return RETURN_UNSUPPORTED;
    }
    // "1F" goes from 0 to 1 and then to 1 * 16 + 15 = 31.
    Value = (ValueT)(Value * Base + Digit);
    Scan++;
  }

  *Data = Value;
  if (EndPointer != NULL) {
    *EndPointer = const_cast<CharT *>(Scan);
  }
  return RETURN_SUCCESS;
}

// ValueT comes first so that callers name it and let CharT be deduced.
template <typename ValueT, typename CharT>
ValueT InternalStrToValue(const CharT *String, BOOLEAN Hex) {
  // The status is dropped, so this 0 is the result for a NULL or overlong String; an overflow
  // yields the maximum of ValueT.
  ValueT Value = 0;
  InternalStrToValueS(String, (CharT **)NULL, &Value, Hex);
  return Value;
}

// Length is the exact number of digits to read, not an upper limit: a shorter String fails. No
// blanks or prefix are accepted, and Length 0 succeeds without writing.
template <typename CharT>
RETURN_STATUS InternalStrHexToBytes(const CharT *String, UINTN Length, UINT8 *Buffer,
                                    UINTN MaxBufferSize) {
  if ((String == NULL) || (Buffer == NULL)) {
    return RETURN_INVALID_PARAMETER;
  }
  if (Length > InternalMaxStringLength<CharT>()) {
    return RETURN_INVALID_PARAMETER;
  }
  // Two digits make one byte, so an odd Length has no complete last byte.
  if ((Length & 1) != 0) {
    return RETURN_INVALID_PARAMETER;
  }
  if (MaxBufferSize < Length / 2) {
    return RETURN_BUFFER_TOO_SMALL;
  }

  // The scan stops at the first non-digit, so it never reads beyond the
  // terminator of a short String.
  for (UINTN Index = 0; Index < Length; Index++) {
    // All digits are checked before the first byte is stored, so bad text leaves Buffer unchanged.
    if (!InternalIsHexDigit(String[Index])) {
      return RETURN_UNSUPPORTED;
    }
  }

  for (UINTN Index = 0; Index < Length; Index += 2) {
    // The first digit of a pair is the high half: "1F" gives (1 << 4) | 15 = 0x1F.
    Buffer[Index / 2] = (UINT8)((InternalHexDigitValue(String[Index]) << 4) |
                                InternalHexDigitValue(String[Index + 1]));
  }
  return RETURN_SUCCESS;
}

// Expects 8-4-4-4-12 hex digits with dashes and no braces. Text after the last group is not
// examined.
template <typename CharT>
RETURN_STATUS InternalStrToGuid(const CharT *String, GUID *Guid) {
  // Hex digits in each dash-separated group.
  static constexpr UINT8 GroupDigits[] = {8, 4, 4, 4, 12};

  if ((String == NULL) || (Guid == NULL)) {
    return RETURN_INVALID_PARAMETER;
  }

  // The groups are collected here first, so Guid is written only once the whole text has been
  // accepted. Their 32 digits fill the 16 bytes exactly.
  UINT8 Bytes[sizeof(GUID)];
  UINTN Offset = 0;
  UINTN ByteCount = 0;
  for (UINTN Group = 0; Group < ARRAY_SIZE(GroupDigits); Group++) {
    // Offset only moves past characters already read as digits or dashes,
    // so String[Offset] is never beyond the terminator.
    if (Group != 0) {
      // A dash is required before every group but the first; a string that ends early fails here
      // on its terminator.
      if (String[Offset] != '-') {
        return RETURN_UNSUPPORTED;
      }
      Offset++;
    }
    // The remaining space is passed as the limit; it starts at 16 and is 6 for the last group,
    // which needs just that.
    if (RETURN_ERROR(InternalStrHexToBytes(String + Offset, GroupDigits[Group],
                                           Bytes + ByteCount, sizeof(Bytes) - ByteCount))) {
      return RETURN_UNSUPPORTED;
    }
    // Offset counts characters and ByteCount bytes. After the first group they are 8 and 4; after
    // the second, with its dash, 13 and 6.
    Offset += GroupDigits[Group];
    ByteCount += GroupDigits[Group] / 2;
  }

  // The first three groups are numbers written most significant digit first.
  Guid->Data1 = ((UINT32)Bytes[0] << 24) | ((UINT32)Bytes[1] << 16) | ((UINT32)Bytes[2] << 8) |
                Bytes[3];
  // Building the number by shifts gives the same value on any byte order: "1234" is stored as the
  // bytes 0x12 and 0x34 and becomes 0x1234.
  Guid->Data2 = (UINT16)((Bytes[4] << 8) | Bytes[5]);
  Guid->Data3 = (UINT16)((Bytes[6] << 8) | Bytes[7]);
  // Data4 is a byte array, so the fourth and fifth groups are copied in text order, two bytes and
  // then six.
  for (UINTN Index = 0; Index < sizeof(Guid->Data4); Index++) {
    Guid->Data4[Index] = Bytes[8 + Index];
  }
  return RETURN_SUCCESS;
}

}  // namespace

UINTN EFIAPI StrDecimalToUintn(IN CONST CHAR16 *String) {
  // UINTN has the width of the platform, so the value at which the result saturates differs
  // between 32- and 64-bit builds; the Uint64 forms do not vary.
  return InternalStrToValue<UINTN>(String, FALSE);
}

UINT64 EFIAPI StrDecimalToUint64(IN CONST CHAR16 *String) {
  return InternalStrToValue<UINT64>(String, FALSE);
}

UINTN EFIAPI StrHexToUintn(IN CONST CHAR16 *String) {
  return InternalStrToValue<UINTN>(String, TRUE);
}

UINT64 EFIAPI StrHexToUint64(IN CONST CHAR16 *String) {
  return InternalStrToValue<UINT64>(String, TRUE);
}

RETURN_STATUS EFIAPI StrDecimalToUintnS(IN CONST CHAR16 *String,
                                        OUT CHAR16 **EndPointer OPTIONAL, OUT UINTN *Data) {
  // ValueT is deduced from Data, so the type of the output variable sets the overflow limit.
  return InternalStrToValueS(String, EndPointer, Data, FALSE);
}

RETURN_STATUS EFIAPI StrDecimalToUint64S(IN CONST CHAR16 *String,
                                         OUT CHAR16 **EndPointer OPTIONAL, OUT UINT64 *Data) {
  return InternalStrToValueS(String, EndPointer, Data, FALSE);
}

RETURN_STATUS EFIAPI StrHexToUintnS(IN CONST CHAR16 *String, OUT CHAR16 **EndPointer OPTIONAL,
                                    OUT UINTN *Data) {
  return InternalStrToValueS(String, EndPointer, Data, TRUE);
}

RETURN_STATUS EFIAPI StrHexToUint64S(IN CONST CHAR16 *String, OUT CHAR16 **EndPointer OPTIONAL,
                                     OUT UINT64 *Data) {
  return InternalStrToValueS(String, EndPointer, Data, TRUE);
}

RETURN_STATUS EFIAPI StrHexToBytes(IN CONST CHAR16 *String, IN UINTN Length, OUT UINT8 *Buffer,
                                   IN UINTN MaxBufferSize) {
  return InternalStrHexToBytes(String, Length, Buffer, MaxBufferSize);
}

RETURN_STATUS EFIAPI StrToGuid(IN CONST CHAR16 *String, OUT GUID *Guid) {
  return InternalStrToGuid(String, Guid);
}

UINTN EFIAPI AsciiStrDecimalToUintn(IN CONST CHAR8 *String) {
  return InternalStrToValue<UINTN>(String, FALSE);
}

UINT64 EFIAPI AsciiStrDecimalToUint64(IN CONST CHAR8 *String) {
  return InternalStrToValue<UINT64>(String, FALSE);
}

UINTN EFIAPI AsciiStrHexToUintn(IN CONST CHAR8 *String) {
  return InternalStrToValue<UINTN>(String, TRUE);
}

UINT64 EFIAPI AsciiStrHexToUint64(IN CONST CHAR8 *String) {
  return InternalStrToValue<UINT64>(String, TRUE);
}

RETURN_STATUS EFIAPI AsciiStrDecimalToUintnS(IN CONST CHAR8 *String,
                                             OUT CHAR8 **EndPointer OPTIONAL, OUT UINTN *Data) {
  return InternalStrToValueS(String, EndPointer, Data, FALSE);
}

RETURN_STATUS EFIAPI AsciiStrDecimalToUint64S(IN CONST CHAR8 *String,
                                              OUT CHAR8 **EndPointer OPTIONAL, OUT UINT64 *Data) {
  return InternalStrToValueS(String, EndPointer, Data, FALSE);
}

RETURN_STATUS EFIAPI AsciiStrHexToUintnS(IN CONST CHAR8 *String,
                                         OUT CHAR8 **EndPointer OPTIONAL, OUT UINTN *Data) {
  return InternalStrToValueS(String, EndPointer, Data, TRUE);
}

RETURN_STATUS EFIAPI AsciiStrHexToUint64S(IN CONST CHAR8 *String,
                                          OUT CHAR8 **EndPointer OPTIONAL, OUT UINT64 *Data) {
  return InternalStrToValueS(String, EndPointer, Data, TRUE);
}

RETURN_STATUS EFIAPI AsciiStrHexToBytes(IN CONST CHAR8 *String, IN UINTN Length,
                                        OUT UINT8 *Buffer, IN UINTN MaxBufferSize) {
  return InternalStrHexToBytes(String, Length, Buffer, MaxBufferSize);
}

RETURN_STATUS EFIAPI AsciiStrToGuid(IN CONST CHAR8 *String, OUT GUID *Guid) {
  // CharT is deduced as CHAR8 here, so group rules and byte order match those of StrToGuid.
  return InternalStrToGuid(String, Guid);
}
