// The chip table: pcie_probe fills it, every accessor looks its block up
// in it.

#include <Uefi.h>

#include <Library/BaseMemoryLib.h>
#include <Library/BoardAccessLib.h>
#include <Library/DebugLib.h>

#include "FabricStartPrivate.h"
#include "PcieAccess.h"
#include "PcieAccessInternal.h"

namespace {

// Entries 0 to 9: their distance below the chip's PCS base.
struct BELOW_PCS {
  // The row index is stored with each distance, so the order of the initialisers doesn't matter.
  PCIE_CHIP_BASE_ENTRY Entry;
  UINT64 Distance;
};
constexpr BELOW_PCS mBlocksBelowPcs[] = {
    {PcieApbBase, 0x1C0000},    {PcieApIobTx, 0x1C0000},   {PcieApIobRxCom, 0x1BC000},
    {PcieApIobRxAm, 0x1BA000},  {PcieApIobRxOdr, 0x1B9C00}, {PcieApMg, 0x1B8000},
    {PcieApDma, 0x1B4000},      {PcieApInt, 0x1B0000},     {PciePortCtrl, 0x1A0000},
    {PcieSubctrlBase, 0x350000},
};

// The gaps set each chip's share of the 256 bus numbers: 128 for chip 0, 64 for chip 1, and 32
// each for chips 2 and 3.
constexpr UINT32 mBusBases[] = {0, 128, 192, 224};

// The core ports pcie_probe logs.
constexpr UINT32 mLoggedCorePorts = 10;

// Looked up afresh on each access, so a missing or unsigned state record turns into a refused
// access and not a bad pointer.
PCIE_CHIP_BASE *ChipTable(VOID) {
  FABRIC_START_PRIVATE_DATA *Private = FabricStartPrivate();
  return Private == NULL ? NULL : &Private->PcieChipBase;
}

// Every address in the row derives from the chip's PCS base, which is the first chip's base plus
// Chip shifted into the upper address bits.
VOID FillChip(IN UINT32 Chip, OUT UINT64 *Row) {
  UINT64 Pcs = PCIE_PCS_BASE + ((UINT64)Chip << PCIE_CHIP_SHIFT);
  for (CONST BELOW_PCS &Block : mBlocksBelowPcs) {
    Row[Block.Entry] = Pcs - Block.Distance;
  }
  // Must run before the core-port loop, which reads the core-global bases stored here.
  for (UINT32 Core = 0; Core < PCIE_CORES_PER_CHIP; Core++) {
    Row[PcieCoreGlobal0 + Core] = Pcs - PCIE_CORE_GLOBAL_BELOW_PCS + Core * PCIE_CORE_GLOBAL_STRIDE;
    Row[PciePcs0 + Core] = Pcs + Core * PCIE_PCS_STRIDE;
  }
  // The quotient picks the core and the remainder the slot inside it. With eight slots per core, N
  // = 9 is slot 1 of core 1: that core's global base plus one port stride plus the fixed core-port
  // offset.
  for (UINT32 N = 0; N < PCIE_PORTS_PER_CHIP; N++) {
    Row[PcieCorePort0 + N] = Row[PcieCoreGlobal0 + N / PCIE_MAX_PORTS_PER_CORE] +
                             (N % PCIE_MAX_PORTS_PER_CORE) * PCIE_CORE_PORT_STRIDE + PCIE_CORE_PORT_IN_CORE;
  }
}

// For the log only: the address as %p prints it.
VOID *Shown(IN UINT64 Address) { return reinterpret_cast<VOID *>((UINTN)Address); }

VOID LogChip(IN CONST UINT64 *Row) {
  for (UINT32 Core = 0; Core < PCIE_CORES_PER_CHIP; Core++) {
    DEBUG((DEBUG_INFO, "core_global[%x] = 0x%p \n", Core, Shown(Row[PcieCoreGlobal0 + Core])));
  }
  for (UINT32 Core = 0; Core < PCIE_CORES_PER_CHIP; Core++) {
    DEBUG((DEBUG_INFO, "pcs[%x] = 0x%p \n", Core, Shown(Row[PciePcs0 + Core])));
  }
  for (UINT32 N = 0; N < mLoggedCorePorts; N++) {
    DEBUG((DEBUG_INFO, "core_port[%x]  = 0x%p  \n", N, Shown(Row[PcieCorePort0 + N])));
  }
  DEBUG((DEBUG_INFO, "pcie_probe apb_base = 0x%p\n", Shown(Row[PcieApbBase])));
  DEBUG((DEBUG_INFO, "pcie_probe pcs_base = 0x%p\n", Shown(Row[PciePcs0])));
  DEBUG((DEBUG_INFO, "pcie_probe subctrl_base = 0x%p\n", Shown(Row[PcieSubctrlBase])));
  DEBUG((DEBUG_INFO, "pcie_probe ap_iob_tx = 0x%p\n", Shown(Row[PcieApIobTx])));
  DEBUG((DEBUG_INFO, "pcie_probe ap_iob_rx_com = 0x%p\n", Shown(Row[PcieApIobRxCom])));
  DEBUG((DEBUG_INFO, "pcie_probe ap_iob_rx_am = 0x%p\n", Shown(Row[PcieApIobRxAm])));
  DEBUG((DEBUG_INFO, "pcie_probe ap_iob_rx_odr = 0x%p\n", Shown(Row[PcieApIobRxOdr])));
  DEBUG((DEBUG_INFO, "pcie_probe ap_int = 0x%p\n", Shown(Row[PcieApInt])));
  DEBUG((DEBUG_INFO, "pcie_probe ap_mg = 0x%p\n", Shown(Row[PcieApMg])));
  DEBUG((DEBUG_INFO, "pcie_probe ap_dma = 0x%p\n", Shown(Row[PcieApDma])));
}

}  // namespace

VOID EFIAPI pcie_probe(VOID) {
  PCIE_CHIP_BASE *Table = ChipTable();
  if (Table == NULL) {
    DEBUG((DEBUG_ERROR, "[%a] the driver's state is missing: no PCIe chip is reachable\n", __func__));
    return;
  }
  // Also zeroes ChipCount, so accesses are refused while the rows are being refilled.
  ZeroMem(Table, sizeof(*Table));
  // The cap keeps the loop inside the table when the board reports more sockets than it has rows.
  UINT32 Chips = MIN(GetSocketNum(), (UINT32)PCIE_MAX_CHIPS);
  for (UINT32 Chip = 0; Chip < Chips; Chip++) {
    FillChip(Chip, Table->Base[Chip]);
    LogChip(Table->Base[Chip]);
  }
  // Set last, because PcieBlockAddress checks chips against it: a chip becomes reachable once its
  // row is complete.
  Table->ChipCount = Chips;
}

// The 0 for an unknown chip is also chip 0's valid base, so callers can't detect the error from
// the result.
UINT32 EFIAPI GetBusBase(IN UINT32 Chip) {
  if (Chip >= ARRAY_SIZE(mBusBases)) {
    DEBUG((DEBUG_ERROR, "[%a] no chip %u\n", __func__, Chip));
    return 0;
  }
  return mBusBases[Chip];
}

// Address is left untouched on FALSE. The ChipCount check matters because unused rows hold zeros,
// which would otherwise yield an address equal to the bare Offset.
BOOLEAN PcieBlockAddress(IN UINT32 Chip, IN UINT32 Entry, IN UINT64 Offset, OUT UINT64 *Address) {
  CONST PCIE_CHIP_BASE *Table = ChipTable();
  if (Table == NULL || Chip >= Table->ChipCount || Entry >= PcieChipBaseEntries) {
    return FALSE;
  }
  *Address = Table->Base[Chip][Entry] + Offset;
  return TRUE;
}
