// What the NIC MAC library's steps share.

#pragma once

#include <Uefi.h>

#include <Library/NicMacLib.h>

// Cache entry Port (0..8) of the block, first byte first.
VOID ReadCachedMac(IN UINTN Port, OUT UINT8 Mac[NIC_MAC_ADDRESS_LENGTH]);

// Every byte is Value.
BOOLEAN MacIsAll(IN CONST UINT8 Mac[NIC_MAC_ADDRESS_LENGTH], IN UINT8 Value);

// The address line every step logs: "[<Function>]:[<Line>L]  Port:<p> - a.b.c.d.e.f."
VOID LogMac(IN CONST CHAR8 *Function, IN UINT32 Line, IN UINTN Port, IN CONST UINT8 *Mac);

// The EEPROM record of Mac.
VOID BuildMacRecord(IN CONST UINT8 *Mac, OUT MAC_E2PROM_RECORD *Record);
