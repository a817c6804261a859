// One formatting engine for every PrintLib form: FormatMarker is a template
// over the format character type and the output sink, so the eight print
// forms and the two length queries are thin wrappers.
//
// Every VA_ARG is taken in FormatMarker itself. A VA_LIST handed on to a
// helper by value would be a copy on AArch64, and the caller's position
// would not advance.

#include <Uefi.h>

#include <Library/PrintLib.h>

namespace {

// Upper case only, so 'x' and 'X' print the same digits. The table serves any radix up to 16.
CONST CHAR8 mDigits[] = "0123456789ABCDEF";

// The warning names, indexed by the status value (0 is success).
CONST CHAR8 *CONST mWarningNames[] = {
    "Success",
    "Warning Unknown Glyph",
    "Warning Delete Failure",
    "Warning Write Failure",
    "Warning Buffer Too Small",
    "Warning Stale Data",
    "Warning File System",
    "Warning Reset Required",
};

// The error names, indexed by the status value without its error bit, less 1.
CONST CHAR8 *CONST mErrorNames[] = {
    "Load Error",          "Invalid Parameter",    "Unsupported",
    "Bad Buffer Size",     "Buffer Too Small",     "Not Ready",
    "Device Error",        "Write Protected",      "Out of Resources",
    "Volume Corrupt",      "Volume Full",          "No Media",
    "Media changed",       "Not Found",            "Access Denied",
    "No Response",         "No mapping",           "Time out",
    "Not started",         "Already started",      "Aborted",
    "ICMP Error",          "TFTP Error",           "Protocol Error",
    "Incompatible Version", "Security Violation",  "CRC Error",
    "End of Media",        "Reserved (29)",        "Reserved (30)",
    "End of File",         "Invalid Language",     "Compromised Data",
    "IP Address Conflict", "HTTP Error",
};

// These two checks tie the table lengths to the highest status codes, since StatusText indexes by
// code. They catch a missing or extra name, but not two names in the wrong order.
static_assert(ARRAY_SIZE(mWarningNames) == RETURN_WARN_RESET_REQUIRED + 1);
static_assert(ARRAY_SIZE(mErrorNames) == (RETURN_HTTP_ERROR & ~MAX_BIT));

// Where the characters go. Buffer holds Capacity characters before its NUL
// (or is NULL with Capacity 0 to only count); Produced counts every
// character, also those that did not fit.
template <typename OutChar>
struct OUTPUT_SINK {
  // May be NULL only with Capacity 0, because both methods write only while Produced is below
  // Capacity.
  OutChar *Buffer;
  UINTN Capacity;
  UINTN Produced;

  // Storing into a CHAR8 sink keeps only the low byte of a wider character: 0x0141 becomes 0x41.
  VOID Put(UINT32 Character) {
    if (Produced < Capacity) {
      Buffer[Produced] = static_cast<OutChar>(Character);
    }
    Produced++;
  }

  // Stores what fits and adds the rest to Produced in one step. A huge width thus costs no long
  // loop once the buffer is full, or when the sink only counts.
  VOID Repeat(UINT32 Character, UINTN Count) {
    while (Count > 0 && Produced < Capacity) {
      Buffer[Produced++] = static_cast<OutChar>(Character);
      Count--;
    }
    Produced += Count;
  }
};

// A character as a code unit value, without sign extension of CHAR8.
inline UINT32 CharacterOf(CHAR8 Character) { return static_cast<UINT8>(Character); }
inline UINT32 CharacterOf(CHAR16 Character) { return Character; }

inline BOOLEAN IsDigit(UINT32 Character) { return Character >= '0' && Character <= '9'; }

// Flags, width and precision of one conversion.
struct FIELD {
  // 0 means no width, as the whole struct is zeroed for each conversion.
  UINTN Width;
  UINTN Precision;
  // Tells an explicit precision of 0, as in "%.0d", from none at all.
  BOOLEAN HasPrecision;
  BOOLEAN LeftJustify;
  BOOLEAN ZeroPad;
  BOOLEAN Plus;
  BOOLEAN Blank;
  BOOLEAN Comma;
  // Selects a 64-bit argument for d, i, u, x and X; the other conversions ignore it.
  BOOLEAN Long;
};

// Writes Value in Radix, most significant digit first and at least MinDigits
// digits (64 at most), at Text[Position]; returns the position after the
// last digit.
UINTN AppendDigits(CHAR8 *Text, UINTN Position, UINT64 Value, UINT32 Radix, UINTN MinDigits) {
  // Division yields the least significant digit first, so the digits are collected here and copied
  // out backwards. 64 places hold a 64-bit value even in radix 2. For example, 255 in radix 16
  // with MinDigits 4 collects F, F, 0, 0 and writes "00FF".
  CHAR8 Reversed[64];
  UINTN Count = 0;
  // The body runs before the test, so that a value of 0 still yields one digit.
  do {
    Reversed[Count++] = mDigits[Value % Radix];
    Value /= Radix;
  } while (Value != 0);
  while (Count < MinDigits && Count < sizeof(Reversed)) {
    Reversed[Count++] = '0';
  }
  while (Count > 0) {
    Text[Position++] = Reversed[--Count];
  }
  // No NUL has been written; callers that need a terminated string add it at this position.
  return Position;
}

// Little-endian value of Size bytes; GUIDs and times may sit at any address.
UINT32 ReadLittleEndian(CONST UINT8 *Bytes, UINTN Size) {
  UINT32 Value = 0;
  while (Size > 0) {
    // Starts at the highest byte, so the first byte ends up lowest: 34 12 in memory gives 0x1234.
    // Reading by bytes avoids an unaligned access.
    Size--;
    Value = (Value << 8) | Bytes[Size];
  }
  return Value;
}

// Text must hold 37 characters.
VOID FormatGuid(CHAR8 *Text, CONST GUID *Guid) {
  CONST UINT8 *Bytes = reinterpret_cast<CONST UINT8 *>(Guid);
  // The first three GUID fields are little-endian numbers, while the last eight bytes print in
  // memory order. The 32 digits, four hyphens and the NUL make up the 37 characters.
  UINTN Position = AppendDigits(Text, 0, ReadLittleEndian(Bytes, 4), 16, 8);
  Text[Position++] = '-';
  Position = AppendDigits(Text, Position, ReadLittleEndian(Bytes + 4, 2), 16, 4);
  Text[Position++] = '-';
  Position = AppendDigits(Text, Position, ReadLittleEndian(Bytes + 6, 2), 16, 4);
  Text[Position++] = '-';
  for (UINTN Index = 8; Index < 16; Index++) {
    if (Index == 10) {
      Text[Position++] = '-';
    }
    Position = AppendDigits(Text, Position, Bytes[Index], 16, 2);
  }
  Text[Position] = '\0';
}

// Text must hold 19 characters (a five-digit year).
VOID FormatTime(CHAR8 *Text, CONST EFI_TIME *Time) {
  CONST UINT8 *Bytes = reinterpret_cast<CONST UINT8 *>(Time);
  // The layout is month/day/year, two spaces, then hour:minute, as in "03/07/2024  09:05". The
  // minimum digit counts only pad with zeros; they do not cut off or check a larger value.
  UINTN Position = AppendDigits(Text, 0, Bytes[OFFSET_OF(EFI_TIME, Month)], 10, 2);
  Text[Position++] = '/';
  Position = AppendDigits(Text, Position, Bytes[OFFSET_OF(EFI_TIME, Day)], 10, 2);
  Text[Position++] = '/';
  Position = AppendDigits(Text, Position, ReadLittleEndian(Bytes + OFFSET_OF(EFI_TIME, Year), 2),
                          10, 4);
  Text[Position++] = ' ';
  Text[Position++] = ' ';
  Position = AppendDigits(Text, Position, Bytes[OFFSET_OF(EFI_TIME, Hour)], 10, 2);
  Text[Position++] = ':';
  Position = AppendDigits(Text, Position, Bytes[OFFSET_OF(EFI_TIME, Minute)], 10, 2);
  Text[Position] = '\0';
}

// The name of Status, or its low 32 bits in hexadecimal written into
// Unnamed (9 characters).
CONST CHAR8 *StatusText(RETURN_STATUS Status, CHAR8 *Unnamed) {
  if (RETURN_ERROR(Status)) {
    // Without the error bit the code counts from 1, hence the index less 1: code 2 selects the
    // second entry, "Invalid Parameter". Code 0 with the error bit set has no name and falls
    // through to the number.
    UINTN Code = Status & ~MAX_BIT;
    if (Code >= 1 && Code <= ARRAY_SIZE(mErrorNames)) {
      return mErrorNames[Code - 1];
    }
  } else if (Status < ARRAY_SIZE(mWarningNames)) {
    return mWarningNames[Status];
  }
  // On a 64-bit build the mask also drops the error bit, so an unnamed error with code 100 prints
  // as "00000064", just as the unnamed warning 100 does.
  UINTN End = AppendDigits(Unnamed, 0, Status & MAX_UINT32, 16, 8);
  Unnamed[End] = '\0';
  return Unnamed;
}

// Text in the field: at most Precision characters when one is given, padded
// with spaces to the width.
template <typename OutChar, typename TextChar>
VOID PutText(OUTPUT_SINK<OutChar> &Sink, CONST FIELD &Field, CONST TextChar *Text) {
  UINTN Length = 0;
  // The precision is tested before the character is read, so text without a NUL can be printed if
  // the precision stays within it.
  while ((!Field.HasPrecision || Length < Field.Precision) && Text[Length] != 0) {
    Length++;
  }
  // The width counts the shortened text: "%6.3a" with "abcdef" prints three spaces and "abc". The
  // '0' flag plays no part here.
  UINTN Pad = Field.Width > Length ? Field.Width - Length : 0;
  if (!Field.LeftJustify) {
    Sink.Repeat(' ', Pad);
  }
  for (UINTN Index = 0; Index < Length; Index++) {
    Sink.Put(CharacterOf(Text[Index]));
  }
  if (Field.LeftJustify) {
    Sink.Repeat(' ', Pad);
  }
}

// A number in the field: [spaces] [prefix] [zeros] digits [spaces].
// Precision is the fewest digits; ZeroPadToWidth (the '0' flag, or X and p)
// fills the width with zeros instead when neither a precision, '-' nor ','
// is given.
template <typename OutChar>
VOID PutNumber(OUTPUT_SINK<OutChar> &Sink, CONST FIELD &Field, UINT64 Magnitude, UINT32 Radix,
               CHAR8 Prefix, BOOLEAN ZeroPadToWidth) {
  // Holds the 20 decimal digits of the largest 64-bit value. Zeros from a precision or width go
  // straight to the sink instead, so a large width cannot overrun this array.
  CHAR8 Digits[24];
  UINTN Count = AppendDigits(Digits, 0, Magnitude, Radix, 1);
  BOOLEAN Comma = Field.Comma && Radix == 10;
  UINTN PrefixLength = (Prefix != '\0') ? 1 : 0;

  UINTN MinDigits = 1;
  // With commas in effect, a precision does not raise the digit count.
  if (!Comma && Field.HasPrecision) {
    MinDigits = Field.Precision;
    // An explicit precision of 0 prints no digits for the value 0; a sign and the width padding
    // still appear.
    if (MinDigits == 0 && Magnitude == 0) {
      Count = 0;
    }
  }
  if (ZeroPadToWidth && !Comma && !Field.HasPrecision && !Field.LeftJustify &&
      Field.Width > PrefixLength) {
    // The prefix takes one place of the width: "%05d" with -42 leaves 4 digits, so two zeros are
    // added and "-0042" results.
    MinDigits = Field.Width - PrefixLength;
  }

  // One comma for each full group of three behind the first digit: 7 digits need 2, 3 digits need
  // none. They must be counted before the padding is worked out.
  UINTN Separators = (Comma && Count > 0) ? (Count - 1) / 3 : 0;
  UINTN Zeros = (MinDigits > Count) ? MinDigits - Count : 0;
  UINTN Length = PrefixLength + Zeros + Count + Separators;
  UINTN Pad = Field.Width > Length ? Field.Width - Length : 0;

  if (!Field.LeftJustify) {
    Sink.Repeat(' ', Pad);
  }
  if (Prefix != '\0') {
    Sink.Put(static_cast<UINT8>(Prefix));
  }
  Sink.Repeat('0', Zeros);
  for (UINTN Index = 0; Index < Count; Index++) {
    Sink.Put(static_cast<UINT8>(Digits[Index]));
    // Digits still to come after this one. For 1234567 the commas fall where 6 and 3 remain,
    // giving "1,234,567".
    UINTN Remaining = Count - 1 - Index;
    if (Comma && Remaining > 0 && Remaining % 3 == 0) {
      Sink.Put(',');
    }
  }
  if (Field.LeftJustify) {
    Sink.Repeat(' ', Pad);
  }
}

// The prefix of a non-negative number under the '+' and ' ' flags.
inline CHAR8 SignPrefix(CONST FIELD &Field) {
  // '+' wins when both flags are given.
  return Field.Plus ? '+' : (Field.Blank ? ' ' : '\0');
}

// A line end of the format at Format[Index - 1], written as a serial
// terminal needs it; returns the index of the next format character.
template <typename OutChar, typename FormatChar>
UINTN PutLineEnd(OUTPUT_SINK<OutChar> &Sink, CONST FormatChar *Format, UINTN Index,
                 UINT32 Character) {
  // Reading one character ahead stays inside the format: the one before it was not NUL, so at
  // worst this is the terminator. "\n", "\n\r" and "\r\n" all come out as one CR LF, while a lone
  // "\r" stays a CR.
  UINT32 Next = CharacterOf(Format[Index]);
  Sink.Put('\r');
  if (Character == '\n') {
    Sink.Put('\n');
    return (Next == '\r') ? Index + 1 : Index;
  }
  if (Next == '\n') {
    Sink.Put('\n');
    return Index + 1;
  }
  return Index;
}

// Copies plain characters to the sink and turns each '%' sequence into a FIELD plus a type
// character that decides which argument is taken. Arguments are consumed strictly from left to
// right, any '*' width or precision before the value itself. Output that no longer fits does not
// stop the loop, so Produced ends as the full length.
template <typename OutChar, typename FormatChar>
VOID FormatMarker(OUTPUT_SINK<OutChar> &Sink, CONST FormatChar *Format, VA_LIST Marker) {
  UINTN Index = 0;
  for (;;) {
    UINT32 Character = CharacterOf(Format[Index]);
    if (Character == '\0') {
      return;
    }
    Index++;

    // Only line ends of the format are expanded; those inside string arguments pass through
    // PutText unchanged.
    if (Character == '\n' || Character == '\r') {
      Index = PutLineEnd(Sink, Format, Index, Character);
      continue;
    }
    if (Character != '%') {
      Sink.Put(Character);
      continue;
    }

    // Flags, width and precision, in any order as they come.
    FIELD Field = {};
    // Set by '.', it sends later digits and '*' to the precision instead of the width.
    BOOLEAN InPrecision = FALSE;
    for (BOOLEAN Parsing = TRUE; Parsing;) {
      // When the loop ends, Character is the type character and Index still points at it.
      Character = CharacterOf(Format[Index]);
      switch (Character) {
        case '-':
          Field.LeftJustify = TRUE;
          break;
        case '+':
          Field.Plus = TRUE;
          break;
        case ' ':
          Field.Blank = TRUE;
          break;
        case ',':
          Field.Comma = TRUE;
          break;
        case 'l':
        case 'L':
          Field.Long = TRUE;
          break;
        case '.':
          InPrecision = TRUE;
          Field.HasPrecision = TRUE;
          // A '.' with no digits after it therefore means a precision of 0.
          Field.Precision = 0;
          break;
        case '*':
          if (InPrecision) {
            // Both '*' forms read a UINTN, so callers must pass a value of that size, not a plain
            // int.
            Field.Precision = VA_ARG(Marker, UINTN);
          } else {
            Field.Width = VA_ARG(Marker, UINTN);
          }
          break;
        default:
          // A '0' that starts a number before the '.' is the flag: in "%05d" it sets ZeroPad and 5
          // becomes the width. The zero in "%10d" never gets here, as the digit loop below
          // consumes it.
          if (Character == '0' && !InPrecision) {
            Field.ZeroPad = TRUE;
          } else if (IsDigit(Character)) {
            UINTN Number = 0;
            while (IsDigit(CharacterOf(Format[Index]))) {
              Number = Number * 10 + (CharacterOf(Format[Index]) - '0');
              Index++;
            }
            // Back to the last digit, because the common increment after the switch steps over it.
            Index--;
            if (InPrecision) {
              Field.Precision = Number;
            } else {
              Field.Width = Number;
            }
          } else {
            Parsing = FALSE;
          }
          break;
      }
      if (Parsing) {
        Index++;
      }
    }

    // A conversion cut short by the end of the format prints nothing.
    if (Character == '\0') {
      // The check must come before the increment below, which would otherwise move Index past the
      // terminator.
      return;
    }
    Index++;

    switch (Character) {
      case 'd':
      case 'i': {
        // Only the chosen arm runs, so exactly one argument is consumed. The int is sign-extended
        // to 64 bits.
        INT64 Value = Field.Long ? VA_ARG(Marker, INT64) : VA_ARG(Marker, int);
        UINT64 Magnitude = static_cast<UINT64>(Value);
        CHAR8 Prefix = SignPrefix(Field);
        if (Value < 0) {
          // Negated as unsigned, which also works for the lowest INT64: its magnitude of 2^63 has
          // no signed counterpart.
          Magnitude = 0 - Magnitude;
          Prefix = '-';
        }
        PutNumber(Sink, Field, Magnitude, 10, Prefix, Field.ZeroPad);
        break;
      }
      case 'u': {
        // The cast to UINT32 stops sign extension: an int argument of -1 prints as 4294967295, not
        // as a 64-bit value.
        UINT64 Value = Field.Long ? VA_ARG(Marker, UINT64)
                                  : static_cast<UINT32>(VA_ARG(Marker, int));
        PutNumber(Sink, Field, Value, 10, '\0', Field.ZeroPad);
        break;
      }
      case 'x':
      case 'X': {
        UINT64 Value = Field.Long ? VA_ARG(Marker, UINT64)
                                  : static_cast<UINT32>(VA_ARG(Marker, int));
        // 'X' fills the width with zeros even without the flag: "%8X" with 0x1F prints "0000001F",
        // and "%8x" pads with spaces.
        PutNumber(Sink, Field, Value, 16, SignPrefix(Field),
                  Field.ZeroPad || Character == 'X');
        break;
      }
      case 'p': {
        UINTN Value = reinterpret_cast<UINTN>(VA_ARG(Marker, VOID *));
        PutNumber(Sink, Field, Value, 16, '\0', TRUE);
        break;
      }
      case 'a': {
        CONST CHAR8 *Text = VA_ARG(Marker, CONST CHAR8 *);
        // The replacement text goes through the same field, so a precision can shorten it.
        PutText(Sink, Field, (Text != NULL) ? Text : "<null string>");
        break;
      }
      case 's':
      case 'S': {
        CONST CHAR16 *Text = VA_ARG(Marker, CONST CHAR16 *);
        // Two calls instead of one conditional expression, because the text and its replacement
        // have different character types.
        if (Text != NULL) {
          PutText(Sink, Field, Text);
        } else {
          PutText(Sink, Field, "<null string>");
        }
        break;
      }
      case 'c': {
        // A CHAR16 arrives promoted to int. Treating it as a one-character string gives it width
        // handling, and a NUL character prints only the padding.
        CHAR16 Text[2] = {static_cast<CHAR16>(VA_ARG(Marker, int) & 0xFFFF), u'\0'};
        PutText(Sink, Field, Text);
        break;
      }
      case 'g': {
        CONST GUID *Guid = VA_ARG(Marker, CONST GUID *);
        CHAR8 Text[40];
        if (Guid != NULL) {
          FormatGuid(Text, Guid);
          PutText(Sink, Field, Text);
        } else {
          PutText(Sink, Field, "<null guid>");
        }
        break;
      }
      case 't': {
        CONST EFI_TIME *Time = VA_ARG(Marker, CONST EFI_TIME *);
        // The time fields are not range-checked, and a byte of 100 or more takes three digits. The
        // longest result is 22 characters plus the NUL, which fits here.
        CHAR8 Text[24];
        if (Time != NULL) {
          FormatTime(Text, Time);
          PutText(Sink, Field, Text);
        } else {
          PutText(Sink, Field, "<null time>");
        }
        break;
      }
      case 'r': {
        // StatusText may return this array, so it has to live until PutText has finished.
        CHAR8 Unnamed[12];
        PutText(Sink, Field, StatusText(VA_ARG(Marker, RETURN_STATUS), Unnamed));
        break;
      }
      // The '%' and its flags are dropped here, but the line end is still expanded as usual.
      case '\n':
      case '\r':
        Index = PutLineEnd(Sink, Format, Index, Character);
        break;
      default: {
        // '%' and unknown type characters print themselves.
        CHAR16 Text[2] = {static_cast<CHAR16>(Character), u'\0'};
        PutText(Sink, Field, Text);
        break;
      }
    }
  }
}

template <typename OutChar, typename FormatChar>
UINTN PrintToBuffer(OutChar *Buffer, UINTN BufferSize, CONST FormatChar *Format,
                    VA_LIST Marker) {
  // BufferSize is in bytes. Nine bytes of CHAR16 make 4 slots, enough for three characters and the
  // NUL.
  UINTN Slots = BufferSize / sizeof(OutChar);
  if (Buffer == NULL || Slots == 0) {
    return 0;
  }
  // One slot is held back, so the terminator always has room.
  OUTPUT_SINK<OutChar> Sink = {Buffer, Slots - 1, 0};
  if (Format != NULL) {
    FormatMarker(Sink, Format, Marker);
  }
  // Produced exceeds Capacity when the text was cut, so the result is the number of characters
  // stored, not the number needed. PrintLength gives the latter.
  UINTN Written = MIN(Sink.Produced, Sink.Capacity);
  Buffer[Written] = 0;
  return Written;
}

template <typename FormatChar>
UINTN PrintLength(CONST FormatChar *Format, VA_LIST Marker) {
  // With no capacity nothing is stored, so the CHAR8 type does not matter: the count is in
  // characters, without the NUL, for either output width.
  OUTPUT_SINK<CHAR8> Sink = {NULL, 0, 0};
  if (Format != NULL) {
    FormatMarker(Sink, Format, Marker);
  }
  return Sink.Produced;
}

template <typename OutChar>
RETURN_STATUS ValueToString(OutChar *Buffer, UINTN BufferSize, UINTN Flags, INT64 Value,
                            UINTN Width) {
  // Refuses unknown flags, commas in hexadecimal and too large a width before anything is written
  // to Buffer.
  if (Buffer == NULL || (Flags & ~static_cast<UINTN>(LEFT_JUSTIFY | COMMA_TYPE | PREFIX_ZERO |
                                                      RADIX_HEX)) != 0 ||
      ((Flags & COMMA_TYPE) != 0 && (Flags & RADIX_HEX) != 0) ||
      Width >= MAXIMUM_VALUE_CHARACTERS) {
    return RETURN_INVALID_PARAMETER;
  }
  // Must run before a Width of 0 is replaced below, or PREFIX_ZERO would fill up to that maximum.
  if (Width == 0 || (Flags & COMMA_TYPE) != 0) {
    Flags &= ~static_cast<UINTN>(PREFIX_ZERO);
  }
  if (Width == 0) {
    Width = MAXIMUM_VALUE_CHARACTERS - 1;
  }

  BOOLEAN Hex = (Flags & RADIX_HEX) != 0;
  // Hexadecimal shows the raw 64 bits and never a sign: -1 becomes sixteen F digits.
  BOOLEAN Negative = !Hex && Value < 0;
  UINT64 Magnitude = static_cast<UINT64>(Value);
  if (Negative) {
    Magnitude = 0 - Magnitude;
  }
  CHAR8 Digits[24];
  UINTN Count = AppendDigits(Digits, 0, Magnitude, Hex ? 16 : 10, 1);

  // Sign, zeros and digits fit: the zeros stop at Width, and 27 characters
  // hold the longest decimal with its sign and commas.
  CHAR8 Text[MAXIMUM_VALUE_CHARACTERS];
  UINTN Length = 0;
  if (Negative) {
    Text[Length++] = '-';
  }
  if ((Flags & PREFIX_ZERO) != 0) {
    // The sign counts towards the width: -42 with Width 6 becomes "-00042".
    while (Length + Count < Width) {
      Text[Length++] = '0';
    }
  }
  for (UINTN Index = 0; Index < Count; Index++) {
    Text[Length++] = Digits[Index];
    UINTN Remaining = Count - 1 - Index;
    if ((Flags & COMMA_TYPE) != 0 && Remaining > 0 && Remaining % 3 == 0) {
      Text[Length++] = ',';
    }
  }
  // Width is also an upper limit, and the leading characters are kept: 12345 with Width 3 gives
  // "123".
  Length = MIN(Length, Width);

  // Unlike the print forms, this one does not truncate to the buffer: if the text and its NUL do
  // not fit, Buffer stays untouched.
  if (BufferSize / sizeof(OutChar) < Length + 1) {
    return RETURN_BUFFER_TOO_SMALL;
  }
  for (UINTN Index = 0; Index < Length; Index++) {
    Buffer[Index] = static_cast<UINT8>(Text[Index]);
  }
  Buffer[Length] = 0;
  return RETURN_SUCCESS;
}

}  // namespace

// For this and the other print forms, BufferSize is in bytes, while the result counts characters
// without the NUL.
UINTN EFIAPI UnicodeVSPrint(OUT CHAR16 *StartOfBuffer, IN UINTN BufferSize,
                            IN CONST CHAR16 *FormatString, IN VA_LIST Marker) {
  return PrintToBuffer(StartOfBuffer, BufferSize, FormatString, Marker);
}

UINTN EFIAPI UnicodeSPrint(OUT CHAR16 *StartOfBuffer, IN UINTN BufferSize,
                           IN CONST CHAR16 *FormatString, ...) {
  VA_LIST Marker;
  VA_START(Marker, FormatString);
  // The result is kept in a local so that VA_END can run before the return.
  UINTN Length = UnicodeVSPrint(StartOfBuffer, BufferSize, FormatString, Marker);
  VA_END(Marker);
  return Length;
}

UINTN EFIAPI UnicodeVSPrintAsciiFormat(OUT CHAR16 *StartOfBuffer, IN UINTN BufferSize,
                                       IN CONST CHAR8 *FormatString, IN VA_LIST Marker) {
  return PrintToBuffer(StartOfBuffer, BufferSize, FormatString, Marker);
}

UINTN EFIAPI UnicodeSPrintAsciiFormat(OUT CHAR16 *StartOfBuffer, IN UINTN BufferSize,
                                      IN CONST CHAR8 *FormatString, ...) {
  VA_LIST Marker;
  VA_START(Marker, FormatString);
  UINTN Length = UnicodeVSPrintAsciiFormat(StartOfBuffer, BufferSize, FormatString, Marker);
  VA_END(Marker);
  return Length;
}

UINTN EFIAPI AsciiVSPrint(OUT CHAR8 *StartOfBuffer, IN UINTN BufferSize,
                          IN CONST CHAR8 *FormatString, IN VA_LIST Marker) {
  return PrintToBuffer(StartOfBuffer, BufferSize, FormatString, Marker);
}

UINTN EFIAPI AsciiSPrint(OUT CHAR8 *StartOfBuffer, IN UINTN BufferSize,
                         IN CONST CHAR8 *FormatString, ...) {
  VA_LIST Marker;
  VA_START(Marker, FormatString);
  UINTN Length = AsciiVSPrint(StartOfBuffer, BufferSize, FormatString, Marker);
  VA_END(Marker);
  return Length;
}

// Wide format characters and wide text are both narrowed to their low byte on the way into the
// CHAR8 buffer.
UINTN EFIAPI AsciiVSPrintUnicodeFormat(OUT CHAR8 *StartOfBuffer, IN UINTN BufferSize,
                                       IN CONST CHAR16 *FormatString, IN VA_LIST Marker) {
  return PrintToBuffer(StartOfBuffer, BufferSize, FormatString, Marker);
}

UINTN EFIAPI AsciiSPrintUnicodeFormat(OUT CHAR8 *StartOfBuffer, IN UINTN BufferSize,
                                      IN CONST CHAR16 *FormatString, ...) {
  VA_LIST Marker;
  VA_START(Marker, FormatString);
  UINTN Length = AsciiVSPrintUnicodeFormat(StartOfBuffer, BufferSize, FormatString, Marker);
  VA_END(Marker);
  return Length;
}

RETURN_STATUS EFIAPI UnicodeValueToStringS(IN OUT CHAR16 *Buffer, IN UINTN BufferSize,
                                           IN UINTN Flags, IN INT64 Value, IN UINTN Width) {
  return ValueToString(Buffer, BufferSize, Flags, Value, Width);
}

RETURN_STATUS EFIAPI AsciiValueToStringS(IN OUT CHAR8 *Buffer, IN UINTN BufferSize,
                                         IN UINTN Flags, IN INT64 Value, IN UINTN Width) {
  return ValueToString(Buffer, BufferSize, Flags, Value, Width);
}

// Counting consumes Marker. A caller that goes on to print the same arguments needs a separate
// copy of the list, and a buffer with room for one character more than this result.
UINTN EFIAPI SPrintLength(IN CONST CHAR16 *FormatString, IN VA_LIST Marker) {
  return PrintLength(FormatString, Marker);
}

UINTN EFIAPI SPrintLengthAsciiFormat(IN CONST CHAR8 *FormatString, IN VA_LIST Marker) {
  return PrintLength(FormatString, Marker);
}
