// The SoC I/O driver's PCIe port list and slot data: which root ports are
// enabled and which default configuration each takes, which slots hold a
// card (from the platform's slot tables), the per-port PXE bytes and the
// slots' PXE options, and the link results after training.

#pragma once

#include <Uefi.h>

#include <BootConfigBlock.h>
#include <Guid/OemPcieSlotExistData.h>
#include <Protocol/SerdesConfigurationProtocol.h>

// Both lists have an entry per port index (socket x 20 + root port).
#define PCIE_PORT_LIST_ENTRIES BOOT_CONFIG_PCIE_PORT_COUNT
// An EnabledList entry of a port that is not enabled.
#define PCIE_PORT_NOT_ENABLED 0xFFU
// The default configuration ids (TableIds) run from 0 to this one.
#define PCIE_PORT_TABLE_ID_MAX 11

// EnabledList[p] := p for every enabled port of the present sockets,
// PCIE_PORT_NOT_ENABLED otherwise; TableIds[p] := the port's default
// configuration id from its width code and its lane record's link speed
// group (0 for the ports beyond the sockets). The block's enabled-port
// bytes mirror the list before the setup's per-port switch (OemConfig
// PciePortDresk) turns ports off, and its missed-width bytes are cleared
// for training. An unreadable OemConfig counts as its defaults: every port
// on.
VOID EFIAPI OemGetPciePortCfgMorvane(OUT UINT32 EnabledList[PCIE_PORT_LIST_ENTRIES],
                                     OUT UINT32 TableIds[PCIE_PORT_LIST_ENTRIES]);

// The default configuration id of a width code (0 x2 .. 3 x16, anything
// else none) and a link speed group (1..3, anything else the standard).
UINT32 EFIAPI PciePortTableId(IN UINT32 WidthCode, IN UINT32 SpeedGroup);

// SlotExist[i] := 1 for every slot id i that a PCIe slot table of socket
// 0, 1 or 2 lists (the installer's list first, the filled one when that
// fails); untouched otherwise. Slot ids from 8 on are skipped with a log
// line; tables the caller must free are freed.
VOID EFIAPI GetPcieSlotInfo2P(IN OUT UINT8 SlotExist[OEM_PCIE_SLOT_COUNT]);

// The slots' PXE options: OemConfig1 PcieSlotPxeControl, or 1 for every
// slot when OemConfig1 cannot be read.
VOID EFIAPI GetPxeControlInfo(OUT UINT8 Options[SERDES_PXE_SLOT_COUNT]);

// The slot step of the PCIe initialisation: OemPcieSlotExistData from the
// slot tables, PXE enabled on every port index, then the slots' PXE options
// to the SerDes configuration service, which turns PXE off where an option
// says so.
VOID EFIAPI OemPcieSlotInfoAndPxe(VOID);

// Stores a port's link results (link up, configured maximum width,
// negotiated speed) in OemDisplay, which is kept boot-service only: a copy
// stored with NV or RT is deleted and written again without them. A copy
// that cannot be read whole counts as the defaults. Port above 79: logged,
// nothing written.
VOID EFIAPI SetPcieLinkDisplayData(IN UINT32 Port, IN UINT8 LinkUp, IN UINT8 MaxWidth, IN UINT8 Speed);
