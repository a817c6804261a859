// PCIe port tables: which root ports exist and how wide each may run,
// decided from the Setup lane-split settings through built-in port tables,
// or, when Setup cannot be read, from the SerDes lane records the earlier
// boot stages leave. One copy for the SoC I/O driver, the SerDes
// configuration service and the slot-table filler.
//
// A port index is socket x 20 + root port (0..79); its position is the
// root port, and its slot the position's place in its 16-lane group
// (position & 7). The port tables list positions 0..19 only, so with a
// readable Setup every port of sockets 1..3 is disabled.
//
// Width codes: 0 x2, 1 x4, 2 x8, 3 x16, 255 none.

#pragma once

#include <Uefi.h>

#define PCIE_ROOT_PORTS_PER_SOCKET 20
#define PCIE_PORT_INDEX_COUNT 80
#define PCIE_LANE_GROUP_SLOTS 8

#define PCIE_WIDTH_X2 0
#define PCIE_WIDTH_X4 1
#define PCIE_WIDTH_X8 2
#define PCIE_WIDTH_X16 3
#define PCIE_WIDTH_NONE 255

// The lane-split modes of a lane record (byte 1): 1 one x16 port, 2 two x8,
// 3 four x4, 4 eight x2, 5 and 6 x4 and x2 ports mixed. 0, and any mode
// above 6, has no port.
#define PCIE_LANE_SPLIT_MAX_MODE 6

// Function codes of a lane record (byte 0) whose macro carries PCIe ports
// when Setup cannot be read.
#define PCIE_LANE_RECORD_PCIE_CODE_A 1
#define PCIE_LANE_RECORD_PCIE_CODE_B 3

// One entry of a port table. Entries after the listed ones have Port
// PCIE_PORT_TABLE_END.
typedef struct {
  UINT32 Port;
  UINT8 Enabled;
  UINT32 WidthCode;
} PCIE_PORT_TABLE_ENTRY;

#define PCIE_PORT_TABLE_ENTRIES 20
#define PCIE_PORT_TABLE_END MAX_UINT32

// The SerDes macro of the port's position: 5, 5, 5, 5, 6, 6, 6, 6, 8, 8, 8,
// 8, 7, 7, 10, 10, 4, 4, 9, 9 for positions 0..19.
UINT32 EFIAPI PcieRootPortMacro(IN UINT32 Port);

// The lane tables: whether Slot (0..7) of a 16-lane group carries a port
// under LaneSplit, and its width code. A mode of 0 or above 6, and a slot
// the mode does not use, give (0, PCIE_WIDTH_NONE).
VOID EFIAPI PcieLaneTableLookup(IN UINT8 LaneSplit, IN UINT32 Slot, OUT UINT8 *Present,
                                OUT UINT32 *WidthCode);

// The port tables chosen by Setup bytes 90 (Quilan6Config: 1, or any other
// value) and 91 (Quilan8Config: 1, 2, or any other value), walked in that
// order: every entry whose Port is the argument sets *Enabled and, when
// given, *WidthCode, a later match overwriting an earlier one. A port no
// table lists leaves both untouched.
//
// EFI_NOT_FOUND, outputs untouched, when Setup (210 bytes) cannot be read;
// EFI_INVALID_PARAMETER when Enabled is NULL.
EFI_STATUS EFIAPI GetPciePortCfgFromSetup(IN UINT32 Port, OUT UINT8 *Enabled,
                                          OUT UINT32 *WidthCode OPTIONAL);

// The block offset of the lane record of the port's macro (GetSerdesLaneRecord
// of <Library/SerdesAccessLib.h>); SERDES_LANE_RECORD_NONE beyond port 79.
UINTN EFIAPI GetPortLaneRecord(IN UINT32 Port);

// 1 when the port is enabled: from the port tables, or, when Setup cannot
// be read, the presence of the port's slot under the lane record's
// lane-split mode when the record's function code is 1 or 3; otherwise 0.
UINT8 EFIAPI GetPortEnabled(IN UINT32 Port);

// PCIE_WIDTH_NONE for a port that is not enabled; otherwise its width from
// the port tables, or, when Setup cannot be read, the width of its slot
// under the lane record's lane-split mode.
UINT32 EFIAPI GetPortWidthCode(IN UINT32 Port);
