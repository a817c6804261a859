// DebugLib instance that formats into a stack buffer and writes the text to
// the debug serial port. Assertions print and return: the boot goes on.

#include <Uefi.h>

#include <Library/DebugLib.h>
#include <Library/PrintLib.h>
#include <Library/SerialPortLib.h>
#include <ModuleInfo.h>

namespace {

// Filled into memory that DebugClearMemory wipes, so stale use stands out.
constexpr UINT8 mClearMemoryValue = 0xAF;

}  // namespace

VOID EFIAPI DebugPrint(IN UINTN ErrorLevel, IN CONST CHAR8 *Format, ...) {
  VA_LIST Marker;
  VA_START(Marker, Format);
  DebugVPrint(ErrorLevel, Format, Marker);
  VA_END(Marker);
}

VOID EFIAPI DebugVPrint(IN UINTN ErrorLevel, IN CONST CHAR8 *Format, IN VA_LIST VaListMarker) {
  if (!DebugPrintLevelEnabled(ErrorLevel)) {
    return;
  }
  CHAR8 Buffer[MAX_DEBUG_MESSAGE_LENGTH];
  UINTN Length = AsciiVSPrint(Buffer, sizeof(Buffer), Format, VaListMarker);
  SerialPortWrite(reinterpret_cast<UINT8 *>(Buffer), Length);
}

VOID EFIAPI DebugAssert(IN CONST CHAR8 *FileName, IN UINTN LineNumber,
                        IN CONST CHAR8 *Description) {
  CHAR8 Buffer[MAX_DEBUG_MESSAGE_LENGTH];
  UINTN Length = AsciiSPrint(Buffer, sizeof(Buffer), "ASSERT [%a] %a(%d): %a\n",
                             gEfiCallerBaseName, FileName, static_cast<int>(LineNumber),
                             Description);
  SerialPortWrite(reinterpret_cast<UINT8 *>(Buffer), Length);
}

BOOLEAN EFIAPI DebugAssertEnabled(VOID) { return TRUE; }

BOOLEAN EFIAPI DebugPrintEnabled(VOID) { return TRUE; }

BOOLEAN EFIAPI DebugCodeEnabled(VOID) { return TRUE; }

BOOLEAN EFIAPI DebugClearMemoryEnabled(VOID) { return FALSE; }

BOOLEAN EFIAPI DebugPrintLevelEnabled(IN CONST UINTN ErrorLevel) {
  return (ErrorLevel & DEBUG_PRINT_ERROR_LEVEL_MASK) != 0;
}

VOID *EFIAPI DebugClearMemory(OUT VOID *Buffer, IN UINTN Length) {
  UINT8 *Bytes = static_cast<UINT8 *>(Buffer);
  for (UINTN Index = 0; Index < Length; Index++) {
    Bytes[Index] = mClearMemoryValue;
  }
  return Buffer;
}
