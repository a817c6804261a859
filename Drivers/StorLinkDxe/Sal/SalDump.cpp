// The CDB and buffer dumps.

#include "SalDump.h"

#include <Library/BaseLib.h>
#include <Library/DebugLib.h>

// Prints byte ranges through DEBUG in units of four bytes. Both dumps accept a NULL buffer, ending
// after the label or a short note, and neither reads beyond Length when it is not a multiple of
// four.
#define SAL_DUMP_ROW_BYTES 32

VOID EFIAPI SAL_DumpCdb(IN CONST CHAR8 *Label, IN CONST VOID *Bytes, IN UINT32 Length) {
  DEBUG((DEBUG_ERROR, "%a(%d)", Label, Length));
  if (Bytes == NULL) {
    DEBUG((DEBUG_ERROR, "\n"));
    return;
  }
  CONST UINT8 *Data = (CONST UINT8 *)Bytes;
  for (UINT32 Offset = 0; Offset < Length; Offset += 4) {
    UINT32 Word = 0;
    for (UINT32 Byte = 0; Byte < 4 && Offset + Byte < Length; Byte++) {
      // The lowest address becomes the lowest byte: 12 34 56 78 prints as 78563412. Bytes missing
      // from a short last word count as zero.
      Word |= (UINT32)Data[Offset + Byte] << (8 * Byte);
    }
    if (Offset % SAL_DUMP_ROW_BYTES == 0) DEBUG((DEBUG_ERROR, "%x: ", Offset));
    // With 32-byte rows, the word at offset 28 closes the first row.
    BOOLEAN RowEnds = (Offset + 4) % SAL_DUMP_ROW_BYTES == 0;
    DEBUG((DEBUG_ERROR, RowEnds ? "%x\n" : "%x ", Word));
    // Ends a last row that is not full.
    if (!RowEnds && Offset + 4 >= Length) DEBUG((DEBUG_ERROR, "\n"));
  }
}

VOID EFIAPI SAL_DumpBuffer(IN CONST CHAR8 *Label, IN CONST VOID *Bytes, IN UINT32 Length,
                           IN UINT32 Width) {
  DEBUG((DEBUG_ERROR, "%a\n", Label));
  if (Bytes == NULL) {
    DEBUG((DEBUG_ERROR, "buffer is null\n"));
    return;
  }
  CONST UINT8 *Data = (CONST UINT8 *)Bytes;
  UINT32 Words = Length / 4;
  for (UINT32 Index = 0; Index < Words; Index++) {
    CONST UINT8 *At = Data + 4 * Index;
    if (Width == 4) {
      DEBUG((DEBUG_ERROR, "%04X(dw%2d) 0x%08X \n", 4 * Index, Index,
             ReadUnaligned32((CONST UINT32 *)At)));
    } else {
      DEBUG((DEBUG_ERROR, "%04x(dw%2d) 0x%02X, 0x%02X, 0x%02X, 0x%02X \n", 4 * Index, Index, At[0],
             At[1], At[2], At[3]));
    }
  }
  // For Length 10 the loop covers two words, and bytes 8 and 9 are printed here.
  if (Length % 4 != 0) {
    DEBUG((DEBUG_ERROR, "%04x(dw%2d)", 4 * Words, Words));
    for (UINT32 Byte = 4 * Words; Byte < Length; Byte++) DEBUG((DEBUG_ERROR, " 0x%02x ", Data[Byte]));
  }
  DEBUG((DEBUG_ERROR, "\n"));
}
