// Filling memory with bytes and with 16- to 64-bit elements.

#include "MemLibInternals.h"

namespace {

// Stores Length / sizeof (T) little-endian copies of Value: whole elements
// when Buffer is aligned for T, byte by byte otherwise.
template <typename T>
VOID *InternalSetElements(VOID *Buffer, UINTN Length, T Value) {
  if (Buffer == NULL) {
    return Buffer;
  }
  // The division drops a partial last element: Length 7 with 4-byte elements stores one and leaves
  // three bytes alone.
  UINTN Count = Length / sizeof(T);
  // The mask works as an alignment test because sizeof(T) is a power of two.
  if (((UINTN)Buffer & (sizeof(T) - 1)) == 0) {
    typedef T __attribute__((__may_alias__)) ALIASED_T;
    ALIASED_T *Elements = (ALIASED_T *)Buffer;
    for (UINTN Index = 0; Index < Count; Index++) {
      Elements[Index] = Value;
    }
  } else {
    UINT8 *Bytes = (UINT8 *)Buffer;
    for (UINTN Index = 0; Index < Count * sizeof(T); Index++) {
      // The remainder picks which byte of Value is due: 0x0102 as UINT16 gives 02, 01, 02, 01.
      Bytes[Index] = (UINT8)(Value >> (8 * (Index % sizeof(T))));
    }
  }
  return Buffer;
}

}  // namespace

VOID *EFIAPI SetMem(OUT VOID *Buffer, IN UINTN Length, IN UINT8 Value) {
  if ((Buffer == NULL) || (Length == 0)) {
    return Buffer;
  }
  UINT8 *Bytes = (UINT8 *)Buffer;
  // Single bytes up to the next word boundary, so that the fill below takes its whole-element
  // branch; an address ending in 3 needs five of them.
  while ((Length > 0) && !InternalIsWordAligned((UINTN)Bytes)) {
    *Bytes++ = Value;
    Length--;
  }
  UINTN Words = Length / MEM_WORD_SIZE;
  // The multiplication repeats the byte in all eight positions without a carry: 0x3C becomes
  // 0x3C3C3C3C3C3C3C3C.
  InternalSetElements<MEM_WORD>(Bytes, Words * MEM_WORD_SIZE, Value * 0x0101010101010101ULL);
  Bytes += Words * MEM_WORD_SIZE;
  Length -= Words * MEM_WORD_SIZE;
  // At most seven bytes are left after the last whole word.
  while (Length > 0) {
    *Bytes++ = Value;
    Length--;
  }
  // Bytes was advanced instead of Buffer, so the caller's own pointer is returned.
  return Buffer;
}

VOID *EFIAPI SetMem16(OUT VOID *Buffer, IN UINTN Length, IN UINT16 Value) {
  return InternalSetElements(Buffer, Length, Value);
}

VOID *EFIAPI SetMem32(OUT VOID *Buffer, IN UINTN Length, IN UINT32 Value) {
  return InternalSetElements(Buffer, Length, Value);
}

VOID *EFIAPI SetMem64(OUT VOID *Buffer, IN UINTN Length, IN UINT64 Value) {
  return InternalSetElements(Buffer, Length, Value);
}

VOID *EFIAPI SetMemN(OUT VOID *Buffer, IN UINTN Length, IN UINTN Value) {
  return InternalSetElements(Buffer, Length, Value);
}

VOID *EFIAPI ZeroMem(OUT VOID *Buffer, IN UINTN Length) { return SetMem(Buffer, Length, 0); }
