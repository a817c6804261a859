// Board hardware access library: the socket, die and CPU-kind questions
// answered from the boot configuration block, whose accessors come with it
// (<Library/BootConfigBlockLib.h>), and under BoardAccess/ the CPLD mailbox
// and the I2C controller driver.
//
// Nothing is cached: every call reads the block afresh, so a field that an
// earlier driver wrote is seen at once.

#pragma once

#include <Uefi.h>

#include <BootConfigBlock.h>
#include <Library/BoardAccess/CpldMailbox.h>
#include <Library/BoardAccess/I2c.h>
#include <Library/BootConfigBlockLib.h>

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

// The base of die DieId (socket << 2 | die) that its cluster registers (the
// L3 tag self-test results among them) lie above: 0x200000000
// for die 0, 0x98000000 for die 1, 0x90000000 for die 3, plus the socket
// base; DIE_BASE_NONE, whatever the socket, for die 2, which has none.
// Neither the die system base above nor the I2C driver's die bases.
UINT64 EFIAPI GetDieBase(IN UINT32 DieId);

#define DIE_BASE_NONE MAX_UINT64

// Bit 23 of the socket's version register (one 32-bit register read): 1
// selects the newer of two settings sets.
UINT32 EFIAPI GetSocketVersionBit(IN UINT32 Socket);
