// Little-endian loads and stores at any address, one byte at a time.

#include <Library/BaseLib.h>

namespace {

// Count is separate from sizeof(ValueT) so that a 24-bit read can use UINT32 with Count 3, its top
// byte staying 0. Null gives 0.
template <typename ValueT>
ValueT InternalReadBytes(const VOID *Buffer, UINTN Count) {
  if (Buffer == NULL) {
    return 0;
  }
  const UINT8 *Bytes = (const UINT8 *)Buffer;
  ValueT Value = 0;
  // Runs from the last byte down so that the first one ends up lowest: 11 22 gives 0x22, then
  // 0x2211.
  for (UINTN Index = Count; Index > 0; Index--) {
    Value = (ValueT)((Value << 8) | Bytes[Index - 1]);
  }
  return Value;
}

// Stores the low Count bytes, lowest first. Count must not exceed sizeof(ValueT), or the shift
// would reach past the value's width.
template <typename ValueT>
ValueT InternalWriteBytes(VOID *Buffer, UINTN Count, ValueT Value) {
  if (Buffer != NULL) {
    UINT8 *Bytes = (UINT8 *)Buffer;
    for (UINTN Index = 0; Index < Count; Index++) {
      Bytes[Index] = (UINT8)(Value >> (8 * Index));
    }
  }
  // The value comes back whole, even when Count left its top byte unstored or Buffer is null.
  return Value;
}

}  // namespace

UINT16 EFIAPI ReadUnaligned16(IN CONST UINT16 *Buffer) {
  return InternalReadBytes<UINT16>(Buffer, 2);
}

UINT16 EFIAPI WriteUnaligned16(OUT UINT16 *Buffer, IN UINT16 Value) {
  return InternalWriteBytes(Buffer, 2, Value);
}

UINT32 EFIAPI ReadUnaligned24(IN CONST UINT32 *Buffer) {
  return InternalReadBytes<UINT32>(Buffer, 3);
}

UINT32 EFIAPI WriteUnaligned24(OUT UINT32 *Buffer, IN UINT32 Value) {
  return InternalWriteBytes(Buffer, 3, Value);
}

UINT32 EFIAPI ReadUnaligned32(IN CONST UINT32 *Buffer) {
  return InternalReadBytes<UINT32>(Buffer, 4);
}

UINT32 EFIAPI WriteUnaligned32(OUT UINT32 *Buffer, IN UINT32 Value) {
  return InternalWriteBytes(Buffer, 4, Value);
}

UINT64 EFIAPI ReadUnaligned64(IN CONST UINT64 *Buffer) {
  return InternalReadBytes<UINT64>(Buffer, 8);
}

UINT64 EFIAPI WriteUnaligned64(OUT UINT64 *Buffer, IN UINT64 Value) {
  return InternalWriteBytes(Buffer, 8, Value);
}
