// Byte access to the debug serial port. The platform support library
// provides the instance of the target; unit tests link one that keeps what
// is written.

#pragma once

#include <Base.h>

// Makes the port ready for SerialPortWrite and SerialPortRead.
RETURN_STATUS EFIAPI SerialPortInitialize(VOID);

// Writes NumberOfBytes bytes from Buffer and returns the number written;
// 0 when Buffer is NULL or NumberOfBytes is 0.
UINTN EFIAPI SerialPortWrite(IN UINT8 *Buffer, IN UINTN NumberOfBytes);

// Reads up to NumberOfBytes bytes into Buffer and returns the number read.
UINTN EFIAPI SerialPortRead(OUT UINT8 *Buffer, IN UINTN NumberOfBytes);

// TRUE when a byte is waiting to be read.
BOOLEAN EFIAPI SerialPortPoll(VOID);
