// Where a PCIe root port sits: its chip, its position n in the chip, its
// core and its slot in the core, and the bits a port owns in the
// core-global registers. Every PCIe routine of the driver does this
// arithmetic here.
//
// Port p: chip p / 20, position n = p mod 20, core n >> 3, slot n & 7.

#pragma once

#include <Uefi.h>

#include "PcieRegisterMap.h"

constexpr UINT32 PciePortChip(UINT32 Port) { return Port / PCIE_PORTS_PER_CHIP; }
constexpr UINT32 PciePortPosition(UINT32 Port) { return Port % PCIE_PORTS_PER_CHIP; }
constexpr UINT32 PciePortCore(UINT32 Port) { return PciePortPosition(Port) / PCIE_MAX_PORTS_PER_CORE; }
constexpr UINT32 PciePortSlot(UINT32 Port) { return PciePortPosition(Port) % PCIE_MAX_PORTS_PER_CORE; }

// The first port of a core, and how many it has: 8, or 4 on core 2.
constexpr UINT32 PcieCoreFirstPort(UINT32 Chip, UINT32 Core) {
  return Chip * PCIE_PORTS_PER_CHIP + Core * PCIE_MAX_PORTS_PER_CORE;
}
constexpr UINT32 PcieCorePortCount(UINT32 Core) { return Core == 2 ? 4 : PCIE_MAX_PORTS_PER_CORE; }

// A port's bit in the low and in the high half of a core-global register.
constexpr UINT32 PcieSlotLowBit(UINT32 Slot) { return 1U << (2 * Slot); }
constexpr UINT32 PcieSlotHighBit(UINT32 Slot) { return 1U << (16 + 2 * Slot); }

// The lanes of a lane-width code: 1, 2, 4 or 8 for codes 0 to 3, 16 above.
constexpr UINT32 PcieLaneCount(UINT32 LaneCode) { return LaneCode > 3 ? 16 : 1U << LaneCode; }
// Count (at most 16) lane bits of the low half from bit 2 x slot; those
// beyond bit 15 fall away.
constexpr UINT32 PcieSlotLaneBits(UINT32 Slot, UINT32 Count) {
  return (((1U << Count) - 1U) << (2 * Slot)) & PCIE_LOW_HALF;
}

// A slot's lane-width field: its register and its shift.
constexpr UINT32 PcieLaneWidthRegister(UINT32 Slot) {
  return Slot < 4 ? PCIE_CG_LANE_WIDTH_SLOTS_0_3 : PCIE_CG_LANE_WIDTH_SLOTS_4_7;
}
constexpr UINT32 PcieLaneWidthShift(UINT32 Slot) { return (Slot % 4) * PCIE_LANE_WIDTH_FIELD_STRIDE; }

static_assert(PciePortChip(45) == 2 && PciePortPosition(45) == 5 && PciePortCore(45) == 0 &&
              PciePortSlot(45) == 5);
static_assert(PciePortCore(59) == 2 && PciePortSlot(59) == 3);
static_assert(PcieSlotLaneBits(0, 16) == 0xFFFF && PcieSlotLaneBits(7, 2) == 0xC000 &&
              PcieSlotLaneBits(6, 8) == 0xF000);
