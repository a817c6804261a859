// Formatted text into a caller's buffer, with the format language of the
// debug log and the consoles.
//
// Every form takes the buffer size in bytes and always NUL-terminates the
// output within it: at most BufferSize - 1 characters into a CHAR8 buffer,
// at most BufferSize / 2 - 1 into a CHAR16 buffer. Output that does not fit
// is cut. The forms return the number of characters written, NUL excluded;
// a size too small for the NUL writes nothing and returns 0.
//
// A conversion is %[flags][width][.precision][l|L|ll]type.
//
//   flags      '-' left justify in the width (spaces on the right)
//              '+' sign of a positive number (d, i, x, X)
//              ' ' a space in front of a positive number (d, i, x, X)
//              '0' pad a number with zeros after its sign up to the width
//              ',' thousands separator for decimal numbers; '0' is ignored
//   width      decimal digits, or '*' for a UINTN argument
//   precision  decimal digits, or '*' for a UINTN argument: the most
//              characters taken from a string, the fewest digits of a number
//   l, L, ll   the number argument is 64-bit (INT64 or UINT64); without it
//              the argument is an int and only its low 32 bits count
//
//   d, i   signed decimal
//   u      unsigned decimal
//   x      hexadecimal, digits 0-9 A-F
//   X      hexadecimal, zero padded to the width
//   p      a pointer (VOID *) in hexadecimal, zero padded to the width
//   c      one character; the argument is an int holding a CHAR16 value
//   a      a CHAR8 string (CONST CHAR8 *)
//   s, S   a CHAR16 string (CONST CHAR16 *)
//   g      a GUID (CONST GUID *): 8-4-4-4-12 upper-case hexadecimal digits
//   t      an EFI_TIME (CONST EFI_TIME *) as "mm/dd/yyyy  hh:mm"
//   r      a RETURN_STATUS or EFI_STATUS (UINTN) by name, for example
//          "Not Found"; an unnamed status prints as 8 hexadecimal digits of
//          its low 32 bits
//   %      a percent sign
//
// A NULL string, GUID or time pointer prints "<null string>", "<null guid>"
// or "<null time>". CHAR16 text written into a CHAR8 buffer keeps only the
// low byte of each character. An unknown type character prints itself.
// Line ends of the format are written for a serial terminal: "\n" and
// "\n\r" as "\r\n"; "\r\n" and a lone "\r" unchanged.

#pragma once

#include <Base.h>

// Flags of UnicodeValueToStringS and AsciiValueToStringS.
#define LEFT_JUSTIFY 0x01
#define COMMA_TYPE 0x08
#define PREFIX_ZERO 0x20
#define RADIX_HEX 0x80

// Bound on the characters of a converted value, NUL included; the Width of
// the ValueToString functions must be below it.
#define MAXIMUM_VALUE_CHARACTERS 38

UINTN EFIAPI UnicodeVSPrint(OUT CHAR16 *StartOfBuffer, IN UINTN BufferSize,
                            IN CONST CHAR16 *FormatString, IN VA_LIST Marker);
UINTN EFIAPI UnicodeSPrint(OUT CHAR16 *StartOfBuffer, IN UINTN BufferSize,
                           IN CONST CHAR16 *FormatString, ...);
UINTN EFIAPI UnicodeVSPrintAsciiFormat(OUT CHAR16 *StartOfBuffer, IN UINTN BufferSize,
                                       IN CONST CHAR8 *FormatString, IN VA_LIST Marker);
UINTN EFIAPI UnicodeSPrintAsciiFormat(OUT CHAR16 *StartOfBuffer, IN UINTN BufferSize,
                                      IN CONST CHAR8 *FormatString, ...);

UINTN EFIAPI AsciiVSPrint(OUT CHAR8 *StartOfBuffer, IN UINTN BufferSize,
                          IN CONST CHAR8 *FormatString, IN VA_LIST Marker);
UINTN EFIAPI AsciiSPrint(OUT CHAR8 *StartOfBuffer, IN UINTN BufferSize,
                         IN CONST CHAR8 *FormatString, ...);
UINTN EFIAPI AsciiVSPrintUnicodeFormat(OUT CHAR8 *StartOfBuffer, IN UINTN BufferSize,
                                       IN CONST CHAR16 *FormatString, IN VA_LIST Marker);
UINTN EFIAPI AsciiSPrintUnicodeFormat(OUT CHAR8 *StartOfBuffer, IN UINTN BufferSize,
                                      IN CONST CHAR16 *FormatString, ...);

// Value as text into Buffer (BufferSize bytes), left justified, never padded
// with spaces. Decimal unless RADIX_HEX (then Value is taken as a 64-bit
// unsigned pattern); a negative decimal starts with '-'. COMMA_TYPE puts a
// comma between groups of three digits. PREFIX_ZERO pads with '0' after the
// sign so that the text is Width characters long; it is ignored when Width
// is 0 or COMMA_TYPE is set. Width 0 means no limit; otherwise only the
// first Width characters are kept. LEFT_JUSTIFY is accepted and ignored.
//
// RETURN_INVALID_PARAMETER: Buffer is NULL, Flags has another bit, both
// COMMA_TYPE and RADIX_HEX are set, or Width >= MAXIMUM_VALUE_CHARACTERS.
// RETURN_BUFFER_TOO_SMALL: the text and its NUL do not fit; nothing is
// written.
RETURN_STATUS EFIAPI UnicodeValueToStringS(IN OUT CHAR16 *Buffer, IN UINTN BufferSize,
                                           IN UINTN Flags, IN INT64 Value, IN UINTN Width);
RETURN_STATUS EFIAPI AsciiValueToStringS(IN OUT CHAR8 *Buffer, IN UINTN BufferSize,
                                         IN UINTN Flags, IN INT64 Value, IN UINTN Width);

// Number of characters the format would produce with no buffer limit, NUL
// excluded.
UINTN EFIAPI SPrintLength(IN CONST CHAR16 *FormatString, IN VA_LIST Marker);
UINTN EFIAPI SPrintLengthAsciiFormat(IN CONST CHAR8 *FormatString, IN VA_LIST Marker);
