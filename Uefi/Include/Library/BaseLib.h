// BaseLib: strings, linked lists, unaligned access, bit fields, 64-bit
// arithmetic, checksums and the processor primitives.
//
// The library sits below DebugLib, so it never asserts. Where a caller
// breaks a precondition (a NULL pointer passed to a function without a
// status, a bit range outside the operand), the function does the safe,
// defined thing its comment states. The functions ending in S check their
// arguments and report a RETURN_STATUS; when they return an error, the
// Destination is left unmodified.
//
// Strings are Null-terminated. CHAR16 strings are UCS-2. Lengths are counted
// in characters without the terminator; sizes are in bytes with it.

#pragma once

#include <Base.h>

// The longest string the string functions accept, in characters without the
// terminator: the fixed value of PcdMaximumUnicodeStringLength and
// PcdMaximumAsciiStringLength on this platform.
#define MAX_UNICODE_STRING_LENGTH 1000000U
#define MAX_ASCII_STRING_LENGTH 1000000U

// Characters in "xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx", without terminator.
#define GUID_STRING_LENGTH 36U

//
// CHAR16 strings
//

// Number of characters in String; 0 for NULL.
UINTN EFIAPI StrLen(IN CONST CHAR16 *String);

// Bytes String occupies, terminator included; 0 for NULL.
UINTN EFIAPI StrSize(IN CONST CHAR16 *String);

// Number of characters before the terminator, reading at most MaxSize
// characters: MaxSize if none of them is the terminator. 0 if String is NULL
// or MaxSize is 0.
UINTN EFIAPI StrnLenS(IN CONST CHAR16 *String, IN UINTN MaxSize);

// (StrnLenS (String, MaxSize) + 1) * sizeof (CHAR16): with no terminator in
// the first MaxSize characters, (MaxSize + 1) * sizeof (CHAR16). 0 if String
// is NULL or MaxSize is 0.
UINTN EFIAPI StrnSizeS(IN CONST CHAR16 *String, IN UINTN MaxSize);

// The difference of the first mismatching characters (First - Second), 0
// when the strings are equal. A NULL string compares as an empty one.
INTN EFIAPI StrCmp(IN CONST CHAR16 *FirstString, IN CONST CHAR16 *SecondString);

// StrCmp on at most the first Length characters; 0 when Length is 0.
INTN EFIAPI StrnCmp(IN CONST CHAR16 *FirstString, IN CONST CHAR16 *SecondString,
                    IN UINTN Length);

// The first occurrence of SearchString in String, String itself for an empty
// SearchString, NULL when there is none or either pointer is NULL.
CHAR16 *EFIAPI StrStr(IN CONST CHAR16 *String, IN CONST CHAR16 *SearchString);

// Copies Source, terminator included, into Destination (DestMax characters).
//   RETURN_INVALID_PARAMETER  Destination or Source is NULL, DestMax is 0 or
//                             above MAX_UNICODE_STRING_LENGTH.
//   RETURN_BUFFER_TOO_SMALL   DestMax <= StrnLenS (Source, DestMax).
//   RETURN_ACCESS_DENIED      Source and the DestMax characters of
//                             Destination overlap.
RETURN_STATUS EFIAPI StrCpyS(OUT CHAR16 *Destination, IN UINTN DestMax,
                             IN CONST CHAR16 *Source);

// Copies at most Length characters of Source into Destination and terminates
// it. As StrCpyS, and also:
//   RETURN_INVALID_PARAMETER  Length above MAX_UNICODE_STRING_LENGTH.
//   RETURN_BUFFER_TOO_SMALL   only when Length >= DestMax and
//                             DestMax <= StrnLenS (Source, DestMax).
RETURN_STATUS EFIAPI StrnCpyS(OUT CHAR16 *Destination, IN UINTN DestMax,
                              IN CONST CHAR16 *Source, IN UINTN Length);

// Appends Source to the string in Destination (DestMax characters).
//   RETURN_INVALID_PARAMETER  Destination or Source is NULL, DestMax is 0 or
//                             above MAX_UNICODE_STRING_LENGTH.
//   RETURN_BAD_BUFFER_SIZE    Destination has no terminator within DestMax.
//   RETURN_BUFFER_TOO_SMALL   Source does not fit in what is left.
//   RETURN_ACCESS_DENIED      Source overlaps Destination.
RETURN_STATUS EFIAPI StrCatS(IN OUT CHAR16 *Destination, IN UINTN DestMax,
                             IN CONST CHAR16 *Source);

// Appends at most Length characters of Source. As StrCatS, and also:
//   RETURN_INVALID_PARAMETER  Length above MAX_UNICODE_STRING_LENGTH.
//   RETURN_BUFFER_TOO_SMALL   only when Length is not below what is left.
RETURN_STATUS EFIAPI StrnCatS(IN OUT CHAR16 *Destination, IN UINTN DestMax,
                              IN CONST CHAR16 *Source, IN UINTN Length);

// Numeric text. Each conversion skips leading blanks (space and tab) and
// leading zeros, then reads digits up to the first character that is not
// one. The hex forms accept an "x" or "X" right after a leading zero ("0x1F")
// and hex digits of either case; an "x" without that zero ends the scan with
// 0 and leaves EndPointer at the start of String. With no digit the result
// is 0.
//
// The S forms store the value in *Data and, when EndPointer is not NULL, the
// character that stopped the scan in *EndPointer (after the blanks and zeros
// when no digit follows them). They return
//   RETURN_INVALID_PARAMETER  String or Data is NULL, or String is longer
//                             than the maximum string length.
//   RETURN_UNSUPPORTED        the value overflows the type: *Data is the
//                             type's maximum and *EndPointer the digit that
//                             overflowed.
// The forms without S return the value, the type's maximum on overflow, and
// 0 for a NULL String or one longer than the maximum string length.
UINTN EFIAPI StrDecimalToUintn(IN CONST CHAR16 *String);
UINT64 EFIAPI StrDecimalToUint64(IN CONST CHAR16 *String);
UINTN EFIAPI StrHexToUintn(IN CONST CHAR16 *String);
UINT64 EFIAPI StrHexToUint64(IN CONST CHAR16 *String);
RETURN_STATUS EFIAPI StrDecimalToUintnS(IN CONST CHAR16 *String,
                                        OUT CHAR16 **EndPointer OPTIONAL, OUT UINTN *Data);
RETURN_STATUS EFIAPI StrDecimalToUint64S(IN CONST CHAR16 *String,
                                         OUT CHAR16 **EndPointer OPTIONAL, OUT UINT64 *Data);
RETURN_STATUS EFIAPI StrHexToUintnS(IN CONST CHAR16 *String, OUT CHAR16 **EndPointer OPTIONAL,
                                    OUT UINTN *Data);
RETURN_STATUS EFIAPI StrHexToUint64S(IN CONST CHAR16 *String, OUT CHAR16 **EndPointer OPTIONAL,
                                     OUT UINT64 *Data);

// Converts the first Length characters of String, hex digit pairs, into
// Length / 2 bytes of Buffer (the first digit is the high nibble).
//   RETURN_INVALID_PARAMETER  String or Buffer is NULL, Length is odd or
//                             above the maximum string length.
//   RETURN_BUFFER_TOO_SMALL   MaxBufferSize < Length / 2.
//   RETURN_UNSUPPORTED        one of the Length characters is not a hex
//                             digit (the terminator included).
// Buffer is unmodified on an error.
RETURN_STATUS EFIAPI StrHexToBytes(IN CONST CHAR16 *String, IN UINTN Length, OUT UINT8 *Buffer,
                                   IN UINTN MaxBufferSize);

// Reads a GUID in registry form, "xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx"
// (hex digits of either case): the first three groups are Data1, Data2 and
// Data3 written most significant digit first, the last two are the bytes of
// Data4 in order. Only the first GUID_STRING_LENGTH characters are read:
// whatever follows them is left to the caller.
//   RETURN_INVALID_PARAMETER  String or Guid is NULL.
//   RETURN_UNSUPPORTED        String is not in that form; *Guid unmodified.
RETURN_STATUS EFIAPI StrToGuid(IN CONST CHAR16 *String, OUT GUID *Guid);

// Converts Source into the ASCII string Destination (DestMax bytes). Each
// character keeps its low 8 bits: callers pass text of Latin-1 characters.
//   RETURN_INVALID_PARAMETER  Destination or Source is NULL, DestMax is 0 or
//                             above MAX_ASCII_STRING_LENGTH.
//   RETURN_BUFFER_TOO_SMALL   DestMax <= StrnLenS (Source, DestMax).
//   RETURN_ACCESS_DENIED      Source and Destination overlap.
RETURN_STATUS EFIAPI UnicodeStrToAsciiStrS(IN CONST CHAR16 *Source, OUT CHAR8 *Destination,
                                           IN UINTN DestMax);

// Converts at most Length characters of Source and stores the number of
// characters converted in *DestinationLength. As UnicodeStrToAsciiStrS, and
// also:
//   RETURN_INVALID_PARAMETER  DestinationLength is NULL, Length above the
//                             maximum string length.
//   RETURN_BUFFER_TOO_SMALL   only when Length >= DestMax.
RETURN_STATUS EFIAPI UnicodeStrnToAsciiStrS(IN CONST CHAR16 *Source, IN UINTN Length,
                                            OUT CHAR8 *Destination, IN UINTN DestMax,
                                            OUT UINTN *DestinationLength);

// 'a'..'z' upper-cased; every other character as it is.
CHAR16 EFIAPI CharToUpper(IN CHAR16 Char);

//
// ASCII strings: as their CHAR16 counterparts above, with lengths and sizes
// in bytes. Characters compare as unsigned bytes.
//

UINTN EFIAPI AsciiStrLen(IN CONST CHAR8 *String);
UINTN EFIAPI AsciiStrSize(IN CONST CHAR8 *String);
UINTN EFIAPI AsciiStrnLenS(IN CONST CHAR8 *String, IN UINTN MaxSize);
UINTN EFIAPI AsciiStrnSizeS(IN CONST CHAR8 *String, IN UINTN MaxSize);
INTN EFIAPI AsciiStrCmp(IN CONST CHAR8 *FirstString, IN CONST CHAR8 *SecondString);
INTN EFIAPI AsciiStrnCmp(IN CONST CHAR8 *FirstString, IN CONST CHAR8 *SecondString,
                         IN UINTN Length);

// AsciiStrCmp on the upper-cased characters: the result is the difference of
// the first mismatching characters after upper-casing.
INTN EFIAPI AsciiStriCmp(IN CONST CHAR8 *FirstString, IN CONST CHAR8 *SecondString);

CHAR8 *EFIAPI AsciiStrStr(IN CONST CHAR8 *String, IN CONST CHAR8 *SearchString);
RETURN_STATUS EFIAPI AsciiStrCpyS(OUT CHAR8 *Destination, IN UINTN DestMax,
                                  IN CONST CHAR8 *Source);
RETURN_STATUS EFIAPI AsciiStrnCpyS(OUT CHAR8 *Destination, IN UINTN DestMax,
                                   IN CONST CHAR8 *Source, IN UINTN Length);
RETURN_STATUS EFIAPI AsciiStrCatS(IN OUT CHAR8 *Destination, IN UINTN DestMax,
                                  IN CONST CHAR8 *Source);
RETURN_STATUS EFIAPI AsciiStrnCatS(IN OUT CHAR8 *Destination, IN UINTN DestMax,
                                   IN CONST CHAR8 *Source, IN UINTN Length);

UINTN EFIAPI AsciiStrDecimalToUintn(IN CONST CHAR8 *String);
UINT64 EFIAPI AsciiStrDecimalToUint64(IN CONST CHAR8 *String);
UINTN EFIAPI AsciiStrHexToUintn(IN CONST CHAR8 *String);
UINT64 EFIAPI AsciiStrHexToUint64(IN CONST CHAR8 *String);
RETURN_STATUS EFIAPI AsciiStrDecimalToUintnS(IN CONST CHAR8 *String,
                                             OUT CHAR8 **EndPointer OPTIONAL, OUT UINTN *Data);
RETURN_STATUS EFIAPI AsciiStrDecimalToUint64S(IN CONST CHAR8 *String,
                                              OUT CHAR8 **EndPointer OPTIONAL, OUT UINT64 *Data);
RETURN_STATUS EFIAPI AsciiStrHexToUintnS(IN CONST CHAR8 *String,
                                         OUT CHAR8 **EndPointer OPTIONAL, OUT UINTN *Data);
RETURN_STATUS EFIAPI AsciiStrHexToUint64S(IN CONST CHAR8 *String,
                                          OUT CHAR8 **EndPointer OPTIONAL, OUT UINT64 *Data);
RETURN_STATUS EFIAPI AsciiStrHexToBytes(IN CONST CHAR8 *String, IN UINTN Length,
                                        OUT UINT8 *Buffer, IN UINTN MaxBufferSize);
RETURN_STATUS EFIAPI AsciiStrToGuid(IN CONST CHAR8 *String, OUT GUID *Guid);

// Converts Source into the CHAR16 string Destination (DestMax characters);
// each byte becomes the character of the same value (0x00 - 0xFF).
//   RETURN_INVALID_PARAMETER  Destination or Source is NULL, DestMax is 0 or
//                             above MAX_UNICODE_STRING_LENGTH.
//   RETURN_BUFFER_TOO_SMALL   DestMax <= AsciiStrnLenS (Source, DestMax).
//   RETURN_ACCESS_DENIED      Source and Destination overlap.
RETURN_STATUS EFIAPI AsciiStrToUnicodeStrS(IN CONST CHAR8 *Source, OUT CHAR16 *Destination,
                                           IN UINTN DestMax);
// Converts at most Length characters and stores the number converted in
// *DestinationLength, with the checks of UnicodeStrnToAsciiStrS.
RETURN_STATUS EFIAPI AsciiStrnToUnicodeStrS(IN CONST CHAR8 *Source, IN UINTN Length,
                                            OUT CHAR16 *Destination, IN UINTN DestMax,
                                            OUT UINTN *DestinationLength);

CHAR8 EFIAPI AsciiCharToUpper(IN CHAR8 Chr);

//
// Doubly linked lists. A list is a ring of LIST_ENTRY nodes through a head
// node that is no record's member. Given a NULL list or node, the functions
// below change nothing and return NULL; IsListEmpty and IsNull return TRUE,
// so a walk over a NULL list or into a NULL link ends there.
//

// A list head that is empty from the start: LIST_ENTRY gList =
// INITIALIZE_LIST_HEAD_VARIABLE (gList);
#define INITIALIZE_LIST_HEAD_VARIABLE(ListHead) {&(ListHead), &(ListHead)}

// Makes ListHead an empty list; returns ListHead.
LIST_ENTRY *EFIAPI InitializeListHead(IN OUT LIST_ENTRY *ListHead);

// Inserts Entry right after ListHead (at the front); returns ListHead.
LIST_ENTRY *EFIAPI InsertHeadList(IN OUT LIST_ENTRY *ListHead, IN OUT LIST_ENTRY *Entry);

// Inserts Entry right before ListHead (at the back); returns ListHead.
LIST_ENTRY *EFIAPI InsertTailList(IN OUT LIST_ENTRY *ListHead, IN OUT LIST_ENTRY *Entry);

// The first node; List itself when the list is empty.
LIST_ENTRY *EFIAPI GetFirstNode(IN CONST LIST_ENTRY *List);

// The node after Node; List when Node is the last one.
LIST_ENTRY *EFIAPI GetNextNode(IN CONST LIST_ENTRY *List, IN CONST LIST_ENTRY *Node);

// The node before Node; List when Node is the first one.
LIST_ENTRY *EFIAPI GetPreviousNode(IN CONST LIST_ENTRY *List, IN CONST LIST_ENTRY *Node);

// TRUE when ListHead has no node.
BOOLEAN EFIAPI IsListEmpty(IN CONST LIST_ENTRY *ListHead);

// TRUE when Node is List itself: the walk has come round to the head.
// Also TRUE for a NULL List or Node.
BOOLEAN EFIAPI IsNull(IN CONST LIST_ENTRY *List, IN CONST LIST_ENTRY *Node);

// TRUE when Node is the last node of List (never for the head; FALSE for
// NULL).
BOOLEAN EFIAPI IsNodeAtEnd(IN CONST LIST_ENTRY *List, IN CONST LIST_ENTRY *Node);

// Exchanges the places of two nodes of the same list; returns SecondEntry.
LIST_ENTRY *EFIAPI SwapListEntries(IN OUT LIST_ENTRY *FirstEntry, IN OUT LIST_ENTRY *SecondEntry);

// Unlinks Entry from its list and returns the node that followed it. Entry's
// own links are left as they were. An Entry that is alone in its ring is
// returned as it is.
LIST_ENTRY *EFIAPI RemoveEntryList(IN CONST LIST_ENTRY *Entry);

//
// Unaligned little-endian access, byte by byte: any address is fine. A NULL
// Buffer reads 0 and is not written.
//

UINT16 EFIAPI ReadUnaligned16(IN CONST UINT16 *Buffer);
UINT16 EFIAPI WriteUnaligned16(OUT UINT16 *Buffer, IN UINT16 Value);
// The low 24 bits of the three bytes at Buffer.
UINT32 EFIAPI ReadUnaligned24(IN CONST UINT32 *Buffer);
// Writes the low 24 bits of Value in three bytes; returns Value.
UINT32 EFIAPI WriteUnaligned24(OUT UINT32 *Buffer, IN UINT32 Value);
UINT32 EFIAPI ReadUnaligned32(IN CONST UINT32 *Buffer);
UINT32 EFIAPI WriteUnaligned32(OUT UINT32 *Buffer, IN UINT32 Value);
UINT64 EFIAPI ReadUnaligned64(IN CONST UINT64 *Buffer);
UINT64 EFIAPI WriteUnaligned64(OUT UINT64 *Buffer, IN UINT64 Value);

//
// Bit fields: bits StartBit..EndBit of Operand, both included, bit 0 the
// least significant. A range with EndBit below StartBit or beyond the width
// of the operand is invalid: a read gives 0 and the other functions return
// Operand as it is. Values wider than the field are cut to the field.
//

// The field, shifted down to bit 0.
UINT8 EFIAPI BitFieldRead8(IN UINT8 Operand, IN UINTN StartBit, IN UINTN EndBit);
// Operand with the field replaced by Value.
UINT8 EFIAPI BitFieldWrite8(IN UINT8 Operand, IN UINTN StartBit, IN UINTN EndBit,
                            IN UINT8 Value);
// Operand with the field ORed with OrData.
UINT8 EFIAPI BitFieldOr8(IN UINT8 Operand, IN UINTN StartBit, IN UINTN EndBit, IN UINT8 OrData);
// Operand with the field ANDed with AndData.
UINT8 EFIAPI BitFieldAnd8(IN UINT8 Operand, IN UINTN StartBit, IN UINTN EndBit,
                          IN UINT8 AndData);
// Operand with the field ANDed with AndData, then ORed with OrData.
UINT8 EFIAPI BitFieldAndThenOr8(IN UINT8 Operand, IN UINTN StartBit, IN UINTN EndBit,
                                IN UINT8 AndData, IN UINT8 OrData);

UINT16 EFIAPI BitFieldRead16(IN UINT16 Operand, IN UINTN StartBit, IN UINTN EndBit);
UINT16 EFIAPI BitFieldWrite16(IN UINT16 Operand, IN UINTN StartBit, IN UINTN EndBit,
                              IN UINT16 Value);
UINT16 EFIAPI BitFieldOr16(IN UINT16 Operand, IN UINTN StartBit, IN UINTN EndBit,
                           IN UINT16 OrData);
UINT16 EFIAPI BitFieldAnd16(IN UINT16 Operand, IN UINTN StartBit, IN UINTN EndBit,
                            IN UINT16 AndData);
UINT16 EFIAPI BitFieldAndThenOr16(IN UINT16 Operand, IN UINTN StartBit, IN UINTN EndBit,
                                  IN UINT16 AndData, IN UINT16 OrData);

UINT32 EFIAPI BitFieldRead32(IN UINT32 Operand, IN UINTN StartBit, IN UINTN EndBit);
UINT32 EFIAPI BitFieldWrite32(IN UINT32 Operand, IN UINTN StartBit, IN UINTN EndBit,
                              IN UINT32 Value);
UINT32 EFIAPI BitFieldOr32(IN UINT32 Operand, IN UINTN StartBit, IN UINTN EndBit,
                           IN UINT32 OrData);
UINT32 EFIAPI BitFieldAnd32(IN UINT32 Operand, IN UINTN StartBit, IN UINTN EndBit,
                            IN UINT32 AndData);
UINT32 EFIAPI BitFieldAndThenOr32(IN UINT32 Operand, IN UINTN StartBit, IN UINTN EndBit,
                                  IN UINT32 AndData, IN UINT32 OrData);

UINT64 EFIAPI BitFieldRead64(IN UINT64 Operand, IN UINTN StartBit, IN UINTN EndBit);
UINT64 EFIAPI BitFieldWrite64(IN UINT64 Operand, IN UINTN StartBit, IN UINTN EndBit,
                              IN UINT64 Value);
UINT64 EFIAPI BitFieldOr64(IN UINT64 Operand, IN UINTN StartBit, IN UINTN EndBit,
                           IN UINT64 OrData);
UINT64 EFIAPI BitFieldAnd64(IN UINT64 Operand, IN UINTN StartBit, IN UINTN EndBit,
                            IN UINT64 AndData);
UINT64 EFIAPI BitFieldAndThenOr64(IN UINT64 Operand, IN UINTN StartBit, IN UINTN EndBit,
                                  IN UINT64 AndData, IN UINT64 OrData);

// Number of bits set in the field; 0 for an invalid range.
UINT8 EFIAPI BitFieldCountOnes32(IN UINT32 Operand, IN UINTN StartBit, IN UINTN EndBit);
UINT8 EFIAPI BitFieldCountOnes64(IN UINT64 Operand, IN UINTN StartBit, IN UINTN EndBit);

//
// Shifts, rotations and bit scans
//

// Shifts by Count bits; a Count of 64 or more gives 0.
UINT64 EFIAPI LShiftU64(IN UINT64 Operand, IN UINTN Count);
UINT64 EFIAPI RShiftU64(IN UINT64 Operand, IN UINTN Count);
// Shifts right, copying bit 63 into the vacated bits; a Count of 64 or more
// gives 0 or MAX_UINT64 after bit 63.
UINT64 EFIAPI ARShiftU64(IN UINT64 Operand, IN UINTN Count);

// Rotations by Count modulo the width.
UINT32 EFIAPI LRotU32(IN UINT32 Operand, IN UINTN Count);
UINT32 EFIAPI RRotU32(IN UINT32 Operand, IN UINTN Count);
UINT64 EFIAPI LRotU64(IN UINT64 Operand, IN UINTN Count);
UINT64 EFIAPI RRotU64(IN UINT64 Operand, IN UINTN Count);

// Bit number of the lowest (highest) bit set; -1 when Operand is 0.
INTN EFIAPI LowBitSet32(IN UINT32 Operand);
INTN EFIAPI LowBitSet64(IN UINT64 Operand);
INTN EFIAPI HighBitSet32(IN UINT32 Operand);
INTN EFIAPI HighBitSet64(IN UINT64 Operand);

// The largest power of two not above Operand; 0 when Operand is 0.
UINT32 EFIAPI GetPowerOfTwo32(IN UINT32 Operand);
UINT64 EFIAPI GetPowerOfTwo64(IN UINT64 Operand);

// Byte order reversed.
UINT16 EFIAPI SwapBytes16(IN UINT16 Value);
UINT32 EFIAPI SwapBytes32(IN UINT32 Value);
UINT64 EFIAPI SwapBytes64(IN UINT64 Value);

//
// 64-bit arithmetic. Products are the low 64 bits of the exact product.
// Division truncates toward zero; the remainder has the sign of the
// dividend. A zero Divisor gives a quotient of 0 and a remainder of 0.
// DivS64x64Remainder (MIN_INT64, -1) gives MIN_INT64 and remainder 0.
//

UINT64 EFIAPI MultU64x32(IN UINT64 Multiplicand, IN UINT32 Multiplier);
UINT64 EFIAPI MultU64x64(IN UINT64 Multiplicand, IN UINT64 Multiplier);
INT64 EFIAPI MultS64x64(IN INT64 Multiplicand, IN INT64 Multiplier);
UINT64 EFIAPI DivU64x32(IN UINT64 Dividend, IN UINT32 Divisor);
UINT32 EFIAPI ModU64x32(IN UINT64 Dividend, IN UINT32 Divisor);
UINT64 EFIAPI DivU64x32Remainder(IN UINT64 Dividend, IN UINT32 Divisor,
                                 OUT UINT32 *Remainder OPTIONAL);
UINT64 EFIAPI DivU64x64Remainder(IN UINT64 Dividend, IN UINT64 Divisor,
                                 OUT UINT64 *Remainder OPTIONAL);
INT64 EFIAPI DivS64x64Remainder(IN INT64 Dividend, IN INT64 Divisor,
                                OUT INT64 *Remainder OPTIONAL);

//
// Checksums. Length is in bytes. The 16- and 32-bit forms add little-endian
// elements of Buffer and ignore trailing bytes that do not make a whole one.
// A NULL Buffer sums to 0. A CheckSum is the value that makes the sum of the
// buffer and itself 0.
//

UINT8 EFIAPI CalculateSum8(IN CONST UINT8 *Buffer, IN UINTN Length);
UINT8 EFIAPI CalculateCheckSum8(IN CONST UINT8 *Buffer, IN UINTN Length);
UINT16 EFIAPI CalculateSum16(IN CONST UINT16 *Buffer, IN UINTN Length);
UINT16 EFIAPI CalculateCheckSum16(IN CONST UINT16 *Buffer, IN UINTN Length);
UINT32 EFIAPI CalculateSum32(IN CONST UINT32 *Buffer, IN UINTN Length);
UINT32 EFIAPI CalculateCheckSum32(IN CONST UINT32 *Buffer, IN UINTN Length);

// The IEEE 802.3 CRC-32 (reflected, polynomial 0xEDB88320, initial value and
// final XOR 0xFFFFFFFF), as the CalculateCrc32 boot service computes it.
// 0 for a NULL Buffer.
UINT32 EFIAPI CalculateCrc32(IN CONST VOID *Buffer, IN UINTN Length);

//
// Processor primitives. The platform provides the first six.
//

// Spins forever; a debugger can step out of it.
VOID EFIAPI CpuDeadLoop(VOID);
// A hint to the processor inside a polling loop.
VOID EFIAPI CpuPause(VOID);
// Orders every memory access before it against every one after it.
VOID EFIAPI MemoryFence(VOID);
VOID EFIAPI EnableInterrupts(VOID);
VOID EFIAPI DisableInterrupts(VOID);
// TRUE when interrupts are enabled.
BOOLEAN EFIAPI GetInterruptState(VOID);

// Disables interrupts and returns whether they were enabled before.
BOOLEAN EFIAPI SaveAndDisableInterrupts(VOID);

// Enables (TRUE) or disables (FALSE) interrupts and returns InterruptState
// itself, not the earlier state: save that with SaveAndDisableInterrupts or
// GetInterruptState, and hand it back here to restore it.
BOOLEAN EFIAPI SetInterruptState(IN BOOLEAN InterruptState);
