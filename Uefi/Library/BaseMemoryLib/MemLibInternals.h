// Helpers of the BaseMemoryLib sources.

#pragma once

#include <Library/BaseMemoryLib.h>

// A 64-bit word the compiler lets alias any object, for the word loops over
// buffers of whatever type the caller holds.
typedef UINT64 __attribute__((__may_alias__)) MEM_WORD;

constexpr UINTN MEM_WORD_SIZE = sizeof(MEM_WORD);

inline BOOLEAN InternalIsWordAligned(UINTN Address) {
  return (BOOLEAN)((Address & (MEM_WORD_SIZE - 1)) == 0);
}

// A little-endian element of type T at any address.
template <typename T>
T InternalReadElement(const UINT8 *Bytes) {
  T Value = 0;
  for (UINTN Index = sizeof(T); Index > 0; Index--) {
    Value = (T)((Value << 8) | Bytes[Index - 1]);
  }
  return Value;
}
