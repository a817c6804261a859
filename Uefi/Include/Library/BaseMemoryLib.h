// BaseMemoryLib: copying, filling, comparing and scanning memory, and GUIDs.
//
// Lengths are in bytes. A Length of 0 is always legal and touches no memory,
// whatever the pointers. The library does not assert: a NULL buffer with a
// nonzero Length is not touched and the function returns what its comment
// gives for it. Buffers need no alignment; the 16-, 32- and 64-bit forms
// work on little-endian elements at any address and ignore trailing bytes
// that do not make a whole element.

#pragma once

#include <Base.h>

// Copies Length bytes from SourceBuffer to DestinationBuffer; the ranges may
// overlap (the result is as if the source were copied to a temporary buffer
// first). Returns DestinationBuffer.
VOID *EFIAPI CopyMem(OUT VOID *DestinationBuffer, IN CONST VOID *SourceBuffer, IN UINTN Length);

// Fills Length bytes of Buffer with Value; returns Buffer.
VOID *EFIAPI SetMem(OUT VOID *Buffer, IN UINTN Length, IN UINT8 Value);

// Fills Buffer with Length / 2 (4, 8) copies of Value; returns Buffer.
VOID *EFIAPI SetMem16(OUT VOID *Buffer, IN UINTN Length, IN UINT16 Value);
VOID *EFIAPI SetMem32(OUT VOID *Buffer, IN UINTN Length, IN UINT32 Value);
VOID *EFIAPI SetMem64(OUT VOID *Buffer, IN UINTN Length, IN UINT64 Value);
VOID *EFIAPI SetMemN(OUT VOID *Buffer, IN UINTN Length, IN UINTN Value);

// Fills Length bytes of Buffer with 0; returns Buffer.
VOID *EFIAPI ZeroMem(OUT VOID *Buffer, IN UINTN Length);

// 0 when the Length bytes are equal, else the difference of the first
// mismatching bytes as unsigned values (Destination byte - Source byte).
// 0 when either buffer is NULL.
INTN EFIAPI CompareMem(IN CONST VOID *DestinationBuffer, IN CONST VOID *SourceBuffer,
                       IN UINTN Length);

// The first element of the Length bytes of Buffer that equals Value, NULL
// when there is none (or Buffer is NULL).
VOID *EFIAPI ScanMem8(IN CONST VOID *Buffer, IN UINTN Length, IN UINT8 Value);
VOID *EFIAPI ScanMem16(IN CONST VOID *Buffer, IN UINTN Length, IN UINT16 Value);
VOID *EFIAPI ScanMem32(IN CONST VOID *Buffer, IN UINTN Length, IN UINT32 Value);
VOID *EFIAPI ScanMem64(IN CONST VOID *Buffer, IN UINTN Length, IN UINT64 Value);
VOID *EFIAPI ScanMemN(IN CONST VOID *Buffer, IN UINTN Length, IN UINTN Value);

// TRUE when the two GUIDs hold the same 128 bits; FALSE if either is NULL.
BOOLEAN EFIAPI CompareGuid(IN CONST GUID *Guid1, IN CONST GUID *Guid2);

// Copies SourceGuid to DestinationGuid; returns DestinationGuid.
GUID *EFIAPI CopyGuid(OUT GUID *DestinationGuid, IN CONST GUID *SourceGuid);

// TRUE when all 128 bits of Guid are 0; FALSE for NULL.
BOOLEAN EFIAPI IsZeroGuid(IN CONST GUID *Guid);

// TRUE when the Length bytes of Buffer are all 0 (always for Length 0);
// FALSE for a NULL Buffer with a nonzero Length.
BOOLEAN EFIAPI IsZeroBuffer(IN CONST VOID *Buffer, IN UINTN Length);
