// The SerDes debug print.

#include <Uefi.h>

#include <Library/BaseLib.h>
#include <Library/BootConfigBlockLib.h>
#include <Library/DebugLib.h>
#include <Library/PrintLib.h>
#include <Library/SerdesAccessLib.h>
#include <Library/SerialPortLib.h>

namespace {

// Bounds both the format and the finished text, each with its terminator.
constexpr UINTN mPrintBufferSize = 256;

// Flags, width, precision and size between '%' and the conversion.
BOOLEAN IsConversionModifier(IN CHAR8 Character) {
  return (Character == '-' || Character == '+' || Character == ' ' || Character == ',' ||
          Character == '.' || Character == '*' || Character == 'l' || Character == 'L' ||
          (Character >= '0' && Character <= '9'))
             ? TRUE
             : FALSE;
}

// Copies Format (which fits Buffer) with every "%s" conversion turned into
// "%a": the SerDes messages hand 8-bit strings to %s.
VOID CopyWithAsciiStrings(OUT CHAR8 *Buffer, IN CONST CHAR8 *Format) {
  // Each step writes one character for each one it reads, so the result is as long as Format and
  // the caller's length check covers Buffer too.
  UINTN Out = 0;
  for (UINTN In = 0; Format[In] != '\0';) {
    CHAR8 Character = Format[In++];
    Buffer[Out++] = Character;
    if (Character != '%') {
      continue;
    }
    // The pair is copied whole; otherwise its second '%' would open a conversion and "%%s" would
    // wrongly become "%%a".
    if (Format[In] == '%') {
      Buffer[Out++] = Format[In++];
      continue;
    }
    while (IsConversionModifier(Format[In])) {
      Buffer[Out++] = Format[In++];
    }
    if (Format[In] == 's') {
      Buffer[Out++] = 'a';
      In++;
    }
  }
  Buffer[Out] = '\0';
}

}  // namespace

VOID EFIAPI EfiSerialPortPrint(IN CONST CHAR8 *Format, ...) {
  if (BootConfigRead(BootConfigSerdesPrintSuppress) == BOOT_CONFIG_SERDES_PRINT_SUPPRESSED ||
      Format == NULL) {
    return;
  }
  // The size counts the terminator, so the longest format accepted has 255 characters.
  UINTN FormatSize = AsciiStrSize(Format);
  if (FormatSize > mPrintBufferSize) {
    DEBUG((DEBUG_ERROR, "[%a]:[%dL] Too long format string %d including \\0\n", __func__,
           __LINE__, (INT32)FormatSize));
    return;
  }
  CHAR8 OwnFormat[mPrintBufferSize];
  CopyWithAsciiStrings(OwnFormat, Format);

  CHAR8 Text[mPrintBufferSize];
  VA_LIST Marker;
  VA_START(Marker, Format);
  // Text that does not fit is cut at 255 characters, and Length leaves out the terminator, so the
  // serial port gets just the characters.
  UINTN Length = AsciiVSPrint(Text, sizeof(Text), OwnFormat, Marker);
  VA_END(Marker);
  // An empty format, or one whose arguments expand to nothing, also ends here and is logged as a
  // failure.
  if (Length == 0) {
    DEBUG((DEBUG_ERROR, "(%a) PrintOp Failed, Code Line: %ld, ReturnValue is 0.\n", __func__,
           (INT64)__LINE__));
    return;
  }
  SerialPortWrite((UINT8 *)Text, Length);
}
