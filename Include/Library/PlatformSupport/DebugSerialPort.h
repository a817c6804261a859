// The debug serial port: the platform's SerialPortLib instance on the PL011
// debug UART (target PlatformSerialPortLib), with the debug gate that
// decides for every write whether output is allowed.
//
// Output leaves the port when IsSerialDebugEnabled () is TRUE or the block's
// BootConfigDebugForce word is non-zero; otherwise SerialPortWrite drops it
// (and still returns the full count). The gate is evaluated on every write.

#pragma once

#include <Uefi.h>

#include <Library/SerialPortLib.h>

#define DEBUG_UART_BASE 0x94080000ULL
#define DEBUG_UART_CLOCK_HZ 200000000U

// The debug gate word. The end-of-POST notifier writes DEBUG_GATE_OPEN here
// at ExitBootServices; earlier boot stages may have written it before.
#define DEBUG_GATE_WORD 0x4F000C28ULL
#define DEBUG_GATE_OPEN 0x55U

// TRUE when the gMemoryMapGuid HOB is in the HOB list and DEBUG_GATE_WORD
// reads DEBUG_GATE_OPEN. A call made while it walks the list (output of the
// walk itself) answers FALSE.
BOOLEAN EFIAPI IsSerialDebugEnabled(VOID);

