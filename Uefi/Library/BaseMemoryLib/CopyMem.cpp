// CopyMem: an overlap-safe copy. When source and destination share their
// alignment within a word, the middle of the range moves a word at a time.

#include "MemLibInternals.h"

namespace {

void InternalCopyForward(UINT8 *Dest, const UINT8 *Src, UINTN Length) {
  if (((UINTN)Dest & (MEM_WORD_SIZE - 1)) == ((UINTN)Src & (MEM_WORD_SIZE - 1))) {
    while ((Length > 0) && !InternalIsWordAligned((UINTN)Dest)) {
      *Dest++ = *Src++;
      Length--;
    }
    while (Length >= MEM_WORD_SIZE) {
      *(MEM_WORD *)Dest = *(const MEM_WORD *)Src;
      Dest += MEM_WORD_SIZE;
      Src += MEM_WORD_SIZE;
      Length -= MEM_WORD_SIZE;
    }
  }
  while (Length > 0) {
    *Dest++ = *Src++;
    Length--;
  }
}

// Copies from the end down, for a destination above an overlapping source.
void InternalCopyBackward(UINT8 *Dest, const UINT8 *Src, UINTN Length) {
  UINT8 *DestEnd = Dest + Length;
  const UINT8 *SrcEnd = Src + Length;
  if (((UINTN)DestEnd & (MEM_WORD_SIZE - 1)) == ((UINTN)SrcEnd & (MEM_WORD_SIZE - 1))) {
    while ((Length > 0) && !InternalIsWordAligned((UINTN)DestEnd)) {
      *--DestEnd = *--SrcEnd;
      Length--;
    }
    while (Length >= MEM_WORD_SIZE) {
      DestEnd -= MEM_WORD_SIZE;
      SrcEnd -= MEM_WORD_SIZE;
      *(MEM_WORD *)DestEnd = *(const MEM_WORD *)SrcEnd;
      Length -= MEM_WORD_SIZE;
    }
  }
  while (Length > 0) {
    *--DestEnd = *--SrcEnd;
    Length--;
  }
}

}  // namespace

VOID *EFIAPI CopyMem(OUT VOID *DestinationBuffer, IN CONST VOID *SourceBuffer, IN UINTN Length) {
  if ((Length == 0) || (DestinationBuffer == NULL) || (SourceBuffer == NULL) ||
      (DestinationBuffer == SourceBuffer)) {
    return DestinationBuffer;
  }

  UINTN Dest = (UINTN)DestinationBuffer;
  UINTN Src = (UINTN)SourceBuffer;
  if ((Dest > Src) && (Dest - Src < Length)) {
    InternalCopyBackward((UINT8 *)DestinationBuffer, (const UINT8 *)SourceBuffer, Length);
  } else {
    InternalCopyForward((UINT8 *)DestinationBuffer, (const UINT8 *)SourceBuffer, Length);
  }
  return DestinationBuffer;
}
