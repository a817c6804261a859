// What the PCIe routines of the driver share beyond PcieAccess.h: the
// register access by chip table entry, and its read-modify-write.

#pragma once

#include <Uefi.h>

#include "PcieRegisterMap.h"
#include "PcieTopology.h"

// The address Offset bytes into block Entry of Chip; FALSE when the chip
// has no entry in the table.
BOOLEAN PcieBlockAddress(IN UINT32 Chip, IN UINT32 Entry, IN UINT64 Offset, OUT UINT64 *Address);

// The 32-bit register Offset bytes into block Entry of Chip. A refused read
// gives MAX_UINT32.
EFI_STATUS PcieRead(IN UINT32 Chip, IN UINT32 Entry, IN UINT64 Offset, OUT UINT32 *Value);
EFI_STATUS PcieWrite(IN UINT32 Chip, IN UINT32 Entry, IN UINT64 Offset, IN UINT32 Value);
// Read, clear the bits of Clear, set those of Set, write. When it fails,
// *ReadFailed (if given) tells whether the read or the write was refused.
EFI_STATUS PcieModify(IN UINT32 Chip, IN UINT32 Entry, IN UINT64 Offset, IN UINT32 Clear,
                      IN UINT32 Set, OUT BOOLEAN *ReadFailed OPTIONAL);

// The blocks of a port.
constexpr UINT32 PcieCoreGlobalEntry(UINT32 Port) { return PcieCoreGlobal0 + PciePortCore(Port); }
constexpr UINT32 PciePcsEntry(UINT32 Port) { return PciePcs0 + PciePortCore(Port); }
constexpr UINT32 PcieCorePortEntry(UINT32 Port) { return PcieCorePort0 + PciePortPosition(Port); }

// PcieModify on a core-global register of Port that logs a refused access
// under Caller and Line: "[%a]:[%dL]: Read Port:%x Core_Global_Reg fail.\n"
// or "[%a]:[%dL]: Write Port:%x Core_Global_Reg fail.\n".
EFI_STATUS PcieCoreGlobalUpdate(IN UINT32 Port, IN UINT32 Offset, IN UINT32 Clear, IN UINT32 Set,
                                IN CONST CHAR8 *Caller, IN UINT32 Line);
