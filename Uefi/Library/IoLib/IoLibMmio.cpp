// The read-modify-write, bit-field and buffer forms of the Mmio accessors,
// built on the eight primitives of the platform backend.

#include <Library/BaseLib.h>
#include <Library/IoLib.h>

namespace {

// One register width: its primitives and the BaseLib bit-field helpers of
// the same width.
template <typename T>
struct Width;

// Ties a register type to the functions that carry its width in their names, so the templates
// below can be written once. The primitives' return values are passed through unchanged.
#define DEFINE_WIDTH(Bits)                                                           \
  template <>                                                                        \
  struct Width<UINT##Bits> {                                                         \
    static UINT##Bits Read(UINTN A) { return MmioRead##Bits(A); }                    \
    static UINT##Bits Write(UINTN A, UINT##Bits V) { return MmioWrite##Bits(A, V); } \
    static UINT##Bits FieldRead(UINT##Bits V, UINTN S, UINTN E) {                    \
      return BitFieldRead##Bits(V, S, E);                                            \
    }                                                                                \
    static UINT##Bits FieldAndThenOr(UINT##Bits V, UINTN S, UINTN E, UINT##Bits A,   \
                                     UINT##Bits O) {                                 \
      return BitFieldAndThenOr##Bits(V, S, E, A, O);                                 \
    }                                                                                \
  };
// These four types are the complete set. The primary template is only declared, so using another
// type fails to compile.
DEFINE_WIDTH(8)
DEFINE_WIDTH(16)
DEFINE_WIDTH(32)
DEFINE_WIDTH(64)
#undef DEFINE_WIDTH

template <typename T>
T AndThenOr(UINTN Address, T AndData, T OrData) {
  // One read, then one write, even when the value stays the same. The two accesses are not atomic,
  // so a change to the register between them is overwritten. Bits kept by AndData are written back
  // as read, which matters for registers where writing a 1 has an effect. The cast narrows the
  // result again, since 8- and 16-bit operands are promoted to int.
  return Width<T>::Write(Address, (T)((Width<T>::Read(Address) & AndData) | OrData));
}

// Reads the whole register once and returns the field shifted down to bit 0. Both bit numbers are
// inclusive: bits 4 to 11 of 0xFFFFF5AF give 0x5A.
template <typename T>
T FieldRead(UINTN Address, UINTN StartBit, UINTN EndBit) {
  return Width<T>::FieldRead(Width<T>::Read(Address), StartBit, EndBit);
}

// Every bit-field write form is an and-then-or of the field: Write is
// and 0 then or Value, Or is and all-ones then or, And is and then or 0.
template <typename T>
T FieldAndThenOr(UINTN Address, UINTN StartBit, UINTN EndBit, T AndData, T OrData) {
  // AndData and OrData are relative to the field, not to the register. With Current 0xFFFFFFFF,
  // bits 4 to 11, and 0, or 0x5A, the helper clears the field and inserts 0x5A, so 0xFFFFF5AF is
  // written and returned. Bits outside the field go back as they were read.
  T Current = Width<T>::Read(Address);
  return Width<T>::Write(Address,
                         Width<T>::FieldAndThenOr(Current, StartBit, EndBit, AndData, OrData));
}

// Makes one access of width T per element at rising addresses. Length counts bytes, while Buffer
// is indexed in elements.
template <typename T>
T *ReadBuffer(UINTN StartAddress, UINTN Length, T *Buffer) {
  // An element is read only if it fits completely. For 16-bit elements and a Length of 11, Index
  // runs 0, 2, 4, 6, 8 and stops at 10, because 10 + 2 exceeds 11. A Length below the element size
  // makes no access at all.
  for (UINTN Index = 0; Index + sizeof(T) <= Length; Index += sizeof(T)) {
    Buffer[Index / sizeof(T)] = Width<T>::Read(StartAddress + Index);
  }
  return Buffer;
}

// Mirrors ReadBuffer, with the same treatment of a partial last element. The address moves with
// each element, so this fills a range and does not feed a single data register repeatedly.
template <typename T>
T *WriteBuffer(UINTN StartAddress, UINTN Length, CONST T *Buffer) {
  for (UINTN Index = 0; Index + sizeof(T) <= Length; Index += sizeof(T)) {
    Width<T>::Write(StartAddress + Index, Buffer[Index / sizeof(T)]);
  }
  // The public form returns a non-const pointer, so the const is cast away for the return value
  // alone; the buffer is not written.
  return const_cast<T *>(Buffer);
}

}  // namespace

// Defines the public functions of one width as calls to the templates. The neutral operands are
// all-ones for the and and 0 for the or. The outer cast of the all-ones value is needed for small
// widths: ~ works on int and gives -1, which the cast turns into 0xFF for 8 bits.
#define DEFINE_MMIO_FORMS(Bits)                                                          \
  UINT##Bits EFIAPI MmioOr##Bits(IN UINTN Address, IN UINT##Bits OrData) {               \
    return AndThenOr<UINT##Bits>(Address, (UINT##Bits)~(UINT##Bits)0, OrData);           \
  }                                                                                      \
  UINT##Bits EFIAPI MmioAnd##Bits(IN UINTN Address, IN UINT##Bits AndData) {             \
    return AndThenOr<UINT##Bits>(Address, AndData, 0);                                   \
  }                                                                                      \
  UINT##Bits EFIAPI MmioAndThenOr##Bits(IN UINTN Address, IN UINT##Bits AndData,         \
                                        IN UINT##Bits OrData) {                          \
    return AndThenOr<UINT##Bits>(Address, AndData, OrData);                              \
  }                                                                                      \
  UINT##Bits EFIAPI MmioBitFieldRead##Bits(IN UINTN Address, IN UINTN StartBit,          \
                                           IN UINTN EndBit) {                            \
    return FieldRead<UINT##Bits>(Address, StartBit, EndBit);                             \
  }                                                                                      \
  UINT##Bits EFIAPI MmioBitFieldWrite##Bits(IN UINTN Address, IN UINTN StartBit,         \
                                            IN UINTN EndBit, IN UINT##Bits Value) {      \
    return FieldAndThenOr<UINT##Bits>(Address, StartBit, EndBit, 0, Value);              \
  }                                                                                      \
  UINT##Bits EFIAPI MmioBitFieldOr##Bits(IN UINTN Address, IN UINTN StartBit,            \
                                         IN UINTN EndBit, IN UINT##Bits OrData) {        \
    return FieldAndThenOr<UINT##Bits>(Address, StartBit, EndBit,                         \
                                      (UINT##Bits)~(UINT##Bits)0, OrData);               \
  }                                                                                      \
  UINT##Bits EFIAPI MmioBitFieldAnd##Bits(IN UINTN Address, IN UINTN StartBit,           \
                                          IN UINTN EndBit, IN UINT##Bits AndData) {      \
    return FieldAndThenOr<UINT##Bits>(Address, StartBit, EndBit, AndData, 0);            \
  }                                                                                      \
  UINT##Bits EFIAPI MmioBitFieldAndThenOr##Bits(IN UINTN Address, IN UINTN StartBit,     \
                                                IN UINTN EndBit, IN UINT##Bits AndData,  \
                                                IN UINT##Bits OrData) {                  \
    return FieldAndThenOr<UINT##Bits>(Address, StartBit, EndBit, AndData, OrData);       \
  }                                                                                      \
  UINT##Bits *EFIAPI MmioReadBuffer##Bits(IN UINTN StartAddress, IN UINTN Length,        \
                                          OUT UINT##Bits *Buffer) {                      \
    return ReadBuffer<UINT##Bits>(StartAddress, Length, Buffer);                         \
  }                                                                                      \
  UINT##Bits *EFIAPI MmioWriteBuffer##Bits(IN UINTN StartAddress, IN UINTN Length,       \
                                           IN CONST UINT##Bits *Buffer) {                \
    return WriteBuffer<UINT##Bits>(StartAddress, Length, Buffer);                        \
  }

// A width listed here needs its Width specialization above, because these definitions instantiate
// the templates.
DEFINE_MMIO_FORMS(8)
DEFINE_MMIO_FORMS(16)
DEFINE_MMIO_FORMS(32)
DEFINE_MMIO_FORMS(64)
