// Memory-mapped register access.
//
// The eight primitives (MmioRead/MmioWrite of 8, 16, 32 and 64 bits) are
// the machine-facing part: on the target they are single uncached loads and
// stores; on the host the platform backend routes them through the machine
// model. Every other function here is built on them.
//
// Bit-field forms take an inclusive StartBit..EndBit range; a range outside
// the register width leaves the register untouched and reads as 0.

#pragma once

#include <Base.h>

UINT8 EFIAPI MmioRead8(IN UINTN Address);
UINT8 EFIAPI MmioWrite8(IN UINTN Address, IN UINT8 Value);
UINT16 EFIAPI MmioRead16(IN UINTN Address);
UINT16 EFIAPI MmioWrite16(IN UINTN Address, IN UINT16 Value);
UINT32 EFIAPI MmioRead32(IN UINTN Address);
UINT32 EFIAPI MmioWrite32(IN UINTN Address, IN UINT32 Value);
UINT64 EFIAPI MmioRead64(IN UINTN Address);
UINT64 EFIAPI MmioWrite64(IN UINTN Address, IN UINT64 Value);

// Read-modify-write forms; each returns the value written.
UINT8 EFIAPI MmioOr8(IN UINTN Address, IN UINT8 OrData);
UINT8 EFIAPI MmioAnd8(IN UINTN Address, IN UINT8 AndData);
UINT8 EFIAPI MmioAndThenOr8(IN UINTN Address, IN UINT8 AndData, IN UINT8 OrData);
UINT16 EFIAPI MmioOr16(IN UINTN Address, IN UINT16 OrData);
UINT16 EFIAPI MmioAnd16(IN UINTN Address, IN UINT16 AndData);
UINT16 EFIAPI MmioAndThenOr16(IN UINTN Address, IN UINT16 AndData, IN UINT16 OrData);
UINT32 EFIAPI MmioOr32(IN UINTN Address, IN UINT32 OrData);
UINT32 EFIAPI MmioAnd32(IN UINTN Address, IN UINT32 AndData);
UINT32 EFIAPI MmioAndThenOr32(IN UINTN Address, IN UINT32 AndData, IN UINT32 OrData);
UINT64 EFIAPI MmioOr64(IN UINTN Address, IN UINT64 OrData);
UINT64 EFIAPI MmioAnd64(IN UINTN Address, IN UINT64 AndData);
UINT64 EFIAPI MmioAndThenOr64(IN UINTN Address, IN UINT64 AndData, IN UINT64 OrData);

// Bit-field forms; the read returns the field, the others the register
// value written.
UINT8 EFIAPI MmioBitFieldRead8(IN UINTN Address, IN UINTN StartBit, IN UINTN EndBit);
UINT8 EFIAPI MmioBitFieldWrite8(IN UINTN Address, IN UINTN StartBit, IN UINTN EndBit,
                                IN UINT8 Value);
UINT8 EFIAPI MmioBitFieldOr8(IN UINTN Address, IN UINTN StartBit, IN UINTN EndBit,
                             IN UINT8 OrData);
UINT8 EFIAPI MmioBitFieldAnd8(IN UINTN Address, IN UINTN StartBit, IN UINTN EndBit,
                              IN UINT8 AndData);
UINT8 EFIAPI MmioBitFieldAndThenOr8(IN UINTN Address, IN UINTN StartBit, IN UINTN EndBit,
                                    IN UINT8 AndData, IN UINT8 OrData);
UINT16 EFIAPI MmioBitFieldRead16(IN UINTN Address, IN UINTN StartBit, IN UINTN EndBit);
UINT16 EFIAPI MmioBitFieldWrite16(IN UINTN Address, IN UINTN StartBit, IN UINTN EndBit,
                                  IN UINT16 Value);
UINT16 EFIAPI MmioBitFieldOr16(IN UINTN Address, IN UINTN StartBit, IN UINTN EndBit,
                               IN UINT16 OrData);
UINT16 EFIAPI MmioBitFieldAnd16(IN UINTN Address, IN UINTN StartBit, IN UINTN EndBit,
                                IN UINT16 AndData);
UINT16 EFIAPI MmioBitFieldAndThenOr16(IN UINTN Address, IN UINTN StartBit, IN UINTN EndBit,
                                      IN UINT16 AndData, IN UINT16 OrData);
UINT32 EFIAPI MmioBitFieldRead32(IN UINTN Address, IN UINTN StartBit, IN UINTN EndBit);
UINT32 EFIAPI MmioBitFieldWrite32(IN UINTN Address, IN UINTN StartBit, IN UINTN EndBit,
                                  IN UINT32 Value);
UINT32 EFIAPI MmioBitFieldOr32(IN UINTN Address, IN UINTN StartBit, IN UINTN EndBit,
                               IN UINT32 OrData);
UINT32 EFIAPI MmioBitFieldAnd32(IN UINTN Address, IN UINTN StartBit, IN UINTN EndBit,
                                IN UINT32 AndData);
UINT32 EFIAPI MmioBitFieldAndThenOr32(IN UINTN Address, IN UINTN StartBit, IN UINTN EndBit,
                                      IN UINT32 AndData, IN UINT32 OrData);
UINT64 EFIAPI MmioBitFieldRead64(IN UINTN Address, IN UINTN StartBit, IN UINTN EndBit);
UINT64 EFIAPI MmioBitFieldWrite64(IN UINTN Address, IN UINTN StartBit, IN UINTN EndBit,
                                  IN UINT64 Value);
UINT64 EFIAPI MmioBitFieldOr64(IN UINTN Address, IN UINTN StartBit, IN UINTN EndBit,
                               IN UINT64 OrData);
UINT64 EFIAPI MmioBitFieldAnd64(IN UINTN Address, IN UINTN StartBit, IN UINTN EndBit,
                                IN UINT64 AndData);
UINT64 EFIAPI MmioBitFieldAndThenOr64(IN UINTN Address, IN UINTN StartBit, IN UINTN EndBit,
                                      IN UINT64 AndData, IN UINT64 OrData);

// Buffer forms: Length is in bytes and, like StartAddress, a multiple of the
// access width (a trailing partial element is not transferred). Each returns
// Buffer.
UINT8 *EFIAPI MmioReadBuffer8(IN UINTN StartAddress, IN UINTN Length, OUT UINT8 *Buffer);
UINT16 *EFIAPI MmioReadBuffer16(IN UINTN StartAddress, IN UINTN Length, OUT UINT16 *Buffer);
UINT32 *EFIAPI MmioReadBuffer32(IN UINTN StartAddress, IN UINTN Length, OUT UINT32 *Buffer);
UINT64 *EFIAPI MmioReadBuffer64(IN UINTN StartAddress, IN UINTN Length, OUT UINT64 *Buffer);
UINT8 *EFIAPI MmioWriteBuffer8(IN UINTN StartAddress, IN UINTN Length, IN CONST UINT8 *Buffer);
UINT16 *EFIAPI MmioWriteBuffer16(IN UINTN StartAddress, IN UINTN Length,
                                 IN CONST UINT16 *Buffer);
UINT32 *EFIAPI MmioWriteBuffer32(IN UINTN StartAddress, IN UINTN Length,
                                 IN CONST UINT32 *Buffer);
UINT64 *EFIAPI MmioWriteBuffer64(IN UINTN StartAddress, IN UINTN Length,
                                 IN CONST UINT64 *Buffer);
