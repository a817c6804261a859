// Boot configuration block access: one load or store of a field's width
// through MapFixedArea. Nothing is cached, so a field that an earlier driver
// wrote is seen at once. A block that cannot be mapped reads as 0 and
// ignores writes (the host model records the attempt).
//
// Header-only and below both system libraries: PlatformSupportLib (the
// debug serial port, the BT transport, the OEM setup defaults) and
// BoardAccessLib (the topology queries) read the block through it without
// linking each other for it.

#pragma once

#include <Uefi.h>

#include <BootConfigBlock.h>
#include <Library/FixedAreaLib.h>

#include <type_traits>

// The field at a run-time Offset (a lane record, a per-port byte). An offset
// that is not aligned to the width or runs past the block reads as 0 and is
// not written.
template <typename Type>
inline Type BootConfigReadAt(IN UINTN Offset) {
  static_assert(std::is_unsigned_v<Type> && sizeof(Type) <= sizeof(UINT32));
  if ((Offset % sizeof(Type)) != 0 || Offset > BOOT_CONFIG_BLOCK_SIZE - sizeof(Type)) {
    return 0;
  }
  CONST volatile Type *Field =
      (CONST volatile Type *)MapFixedArea(BOOT_CONFIG_BLOCK_BASE + Offset, sizeof(Type));
  return Field != NULL ? *Field : (Type)0;
}

template <typename Type>
inline VOID BootConfigWriteAt(IN UINTN Offset, IN Type Value) {
  static_assert(std::is_unsigned_v<Type> && sizeof(Type) <= sizeof(UINT32));
  if ((Offset % sizeof(Type)) != 0 || Offset > BOOT_CONFIG_BLOCK_SIZE - sizeof(Type)) {
    return;
  }
  volatile Type *Field = (volatile Type *)MapFixedArea(BOOT_CONFIG_BLOCK_BASE + Offset, sizeof(Type));
  if (Field != NULL) {
    *Field = Value;
  }
}

// A named field (<BootConfigBlock.h>), read at its own width.
template <typename Type>
inline Type BootConfigRead(IN BOOT_CONFIG_FIELD<Type> Field) {
  return BootConfigReadAt<Type>(Field.Offset);
}

template <typename Type>
inline VOID BootConfigWrite(IN BOOT_CONFIG_FIELD<Type> Field, IN Type Value) {
  BootConfigWriteAt<Type>(Field.Offset, Value);
}
