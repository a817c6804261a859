// Comparing and scanning memory, and the GUID helpers.

#include "MemLibInternals.h"

namespace {

// The first whole little-endian element of type T equal to Value.
template <typename T>
VOID *InternalScan(const VOID *Buffer, UINTN Length, T Value) {
  if (Buffer == NULL) {
    return NULL;
  }
  const UINT8 *Bytes = (const UINT8 *)Buffer;
  // Offsets grow by whole elements from Buffer, so a value that straddles two of them is not
  // found, and a partial last element is not read: with Length 11 and 4-byte elements only offsets
  // 0 and 4 are tried.
  for (UINTN Offset = 0; Offset + sizeof(T) <= Length; Offset += sizeof(T)) {
    // Assembled from single bytes, so Buffer needs no alignment.
    if (InternalReadElement<T>(Bytes + Offset) == Value) {
      return const_cast<UINT8 *>(Bytes + Offset);
    }
  }
  return NULL;
}

}  // namespace

INTN EFIAPI CompareMem(IN CONST VOID *DestinationBuffer, IN CONST VOID *SourceBuffer,
                       IN UINTN Length) {
  // A null on either side counts as equal here; a caller that needs another answer must test for
  // null first.
  if ((DestinationBuffer == NULL) || (SourceBuffer == NULL) ||
      (DestinationBuffer == SourceBuffer)) {
    return 0;
  }
  const UINT8 *Dest = (const UINT8 *)DestinationBuffer;
  const UINT8 *Src = (const UINT8 *)SourceBuffer;
  for (UINTN Index = 0; Index < Length; Index++) {
    if (Dest[Index] != Src[Index]) {
      // Both bytes are widened before the subtraction, so the sign is right: 0x01 against 0x80
      // gives -0x7F.
      return (INTN)Dest[Index] - (INTN)Src[Index];
    }
  }
  return 0;
}

VOID *EFIAPI ScanMem8(IN CONST VOID *Buffer, IN UINTN Length, IN UINT8 Value) {
  return InternalScan(Buffer, Length, Value);
}

VOID *EFIAPI ScanMem16(IN CONST VOID *Buffer, IN UINTN Length, IN UINT16 Value) {
  return InternalScan(Buffer, Length, Value);
}

VOID *EFIAPI ScanMem32(IN CONST VOID *Buffer, IN UINTN Length, IN UINT32 Value) {
  return InternalScan(Buffer, Length, Value);
}

VOID *EFIAPI ScanMem64(IN CONST VOID *Buffer, IN UINTN Length, IN UINT64 Value) {
  return InternalScan(Buffer, Length, Value);
}

VOID *EFIAPI ScanMemN(IN CONST VOID *Buffer, IN UINTN Length, IN UINTN Value) {
  return InternalScan(Buffer, Length, Value);
}

BOOLEAN EFIAPI CompareGuid(IN CONST GUID *Guid1, IN CONST GUID *Guid2) {
  // CompareMem returns 0 for a null pointer, which would make a missing GUID equal to any other.
  if ((Guid1 == NULL) || (Guid2 == NULL)) {
    return FALSE;
  }
  return (BOOLEAN)(CompareMem(Guid1, Guid2, sizeof(GUID)) == 0);
}

GUID *EFIAPI CopyGuid(OUT GUID *DestinationGuid, IN CONST GUID *SourceGuid) {
  // With a null source the destination keeps its contents and is still returned.
  if (SourceGuid != NULL) {
    CopyMem(DestinationGuid, SourceGuid, sizeof(GUID));
  }
  return DestinationGuid;
}

BOOLEAN EFIAPI IsZeroGuid(IN CONST GUID *Guid) {
  return (BOOLEAN)((Guid != NULL) && IsZeroBuffer(Guid, sizeof(GUID)));
}

BOOLEAN EFIAPI IsZeroBuffer(IN CONST VOID *Buffer, IN UINTN Length) {
  // Tested before the null check, so an empty range is zero even without a buffer.
  if (Length == 0) {
    return TRUE;
  }
  if (Buffer == NULL) {
    return FALSE;
  }
  const UINT8 *Bytes = (const UINT8 *)Buffer;
  for (UINTN Index = 0; Index < Length; Index++) {
    if (Bytes[Index] != 0) {
      return FALSE;
    }
  }
  return TRUE;
}
