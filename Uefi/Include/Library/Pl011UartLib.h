// An ARM PL011 UART driven by polling: line set-up, blocking writes and
// reads of what has arrived.

#pragma once

#include <Uefi.h>

#include <Protocol/SerialIo.h>

// Sets the UART at UartBase, clocked at UartClkInHz, to the line settings
// given. A 0 (or Default) value asks for the default, and every parameter
// returns the setting in effect:
//   BaudRate          115200; the divisor UartClkInHz / (16 * BaudRate)
//                     must fit IBRD (16 bits) and FBRD (6 bits of fraction)
//   ReceiveFifoDepth  32 (the FIFOs on) or 1 (the FIFOs off)
//   Parity            none, even, odd, mark or space
//   DataBits          5 to 8, default 8
//   StopBits          one or two
// Anything else (one and a half stop bits among them) is
// RETURN_INVALID_PARAMETER and leaves the UART as it was. A UART that
// already runs with these settings is not touched.
RETURN_STATUS EFIAPI PL011UartInitializePort(IN OUT UINTN UartBase, IN UINT32 UartClkInHz,
                                             IN OUT UINT64 *BaudRate,
                                             IN OUT UINT32 *ReceiveFifoDepth,
                                             IN OUT EFI_PARITY_TYPE *Parity,
                                             IN OUT UINT8 *DataBits,
                                             IN OUT EFI_STOP_BITS_TYPE *StopBits);

// Writes every byte, waiting while the transmit FIFO is full (with no time
// limit, as a debug port does). Returns NumberOfBytes.
UINTN EFIAPI PL011UartWrite(IN UINTN UartBase, IN UINT8 *Buffer, IN UINTN NumberOfBytes);

// Reads the bytes that have arrived, up to NumberOfBytes, without waiting
// for more. Returns the number read.
UINTN EFIAPI PL011UartRead(IN UINTN UartBase, OUT UINT8 *Buffer, IN UINTN NumberOfBytes);

// TRUE when a received byte is waiting.
BOOLEAN EFIAPI PL011UartPoll(IN UINTN UartBase);
