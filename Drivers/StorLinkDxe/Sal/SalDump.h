// Dumps of bytes that accompany the driver's failure messages: a CDB as
// 32-bit words, and a buffer (a queue entry, a frame) by dwords. They are
// printed through the debug gate alone, whatever the print levels.

#pragma once

#include <Uefi.h>

// "<label>(<length>)", then rows of eight words, each row opening with its
// byte offset.
VOID EFIAPI SAL_DumpCdb(IN CONST CHAR8 *Label, IN CONST VOID *Bytes, IN UINT32 Length);

// "<label>", then one line per dword: the word as one value when Width is
// 4, else its four bytes; the bytes after the last whole dword on one line.
VOID EFIAPI SAL_DumpBuffer(IN CONST CHAR8 *Label, IN CONST VOID *Bytes, IN UINT32 Length,
                           IN UINT32 Width);
