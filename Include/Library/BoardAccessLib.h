// Board hardware access library: the boot configuration block and the
// socket, die and CPU-kind questions answered from it.
//
// Nothing is cached: every call reads the block afresh, so a field that an
// earlier driver wrote is seen at once.

#pragma once

#include <Uefi.h>

#include <BootConfigBlock.h>
#include <Library/BoardAccess/CpldMailbox.h>
#include <Library/BoardAccess/I2c.h>
#include <Library/FixedAreaLib.h>

#include <type_traits>

//
// Block access
//
// One load or store of the field's width, through MapFixedArea. A block
// that cannot be mapped reads as 0 and ignores writes (the host model
// records the attempt). The accessors are inline so that a library below
// this one (the debug serial port) reads the block without linking it.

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

//
// Topology
//
// Each socket's registers lie 0x200000000000 apart.
#define SOCKET_ADDRESS_SHIFT 45
// The die system base of die 0 of socket 0.
#define DIE0_SYSTEM_BASE 0x201000000ULL
// What GetDieSysBase returns for a die without a system base.
#define DIE_SYSTEM_BASE_NONE MAX_UINT64
// The register whose bit 23 is the socket version bit, in socket 0.
#define SOCKET_VERSION_REGISTER 0x20107E21CULL
#define SOCKET_VERSION_BIT 23

// Socket << 45.
UINT64 EFIAPI GetSocketBase(IN UINT32 Socket);

// TRUE when the count word is above 1, or when it is 0 and the single-socket
// marker does not read 0x55.
BOOLEAN EFIAPI IsMultiSocket(VOID);

// 1 on a single-socket board. Otherwise 3 for the letter 'U', 4 for 'Z', else
// the low byte of the count word; a multi-socket board whose count byte
// reads 0 has 2.
UINT32 EFIAPI GetSocketNum(VOID);

// The count of the label and page isolation services: 1 on a single-socket
// board, otherwise the count word, or 2 when it is 0. The letter at 0x314 is
// not consulted.
UINT32 EFIAPI GetSocketNumForLabels(VOID);

// Multi-socket: bit Socket of the node map, with bit 0 always set (sockets
// beyond the map's 8 bits are absent). Single-socket: Socket 0 only.
BOOLEAN EFIAPI IsSocketNodePresent(IN UINT64 Socket);

// Multi-socket: Socket below GetSocketNum (). Single-socket: Socket 0 only.
BOOLEAN EFIAPI IsSocketPresent(IN UINT64 Socket);

// The CPU kind word reads 4.
BOOLEAN EFIAPI IsCpuType4(VOID);

// The CPU kind word reads neither 1 nor 4.
BOOLEAN EFIAPI IsCpuTypeStandard(VOID);

// The system base of die DieId (socket << 2 | die): 0x201000000 plus the
// socket base for die 0 of sockets 0..3; DIE_SYSTEM_BASE_NONE for dies 1 to
// 3, whose bases the I2C driver keeps itself.
UINT64 EFIAPI GetDieSysBase(IN UINT32 DieId);

// Bit 23 of the socket's version register (one 32-bit register read): 1
// selects the newer of two settings sets.
UINT32 EFIAPI GetSocketVersionBit(IN UINT32 Socket);
