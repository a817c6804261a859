// The SoC's PCIe controllers as the SoC I/O driver addresses them: the
// table of register block bases per chip (socket), and the offsets and
// fields of the registers the driver touches.
//
// Each chip has one controller with three cores: cores 0 and 1 carry eight
// root ports each, core 2 four, so a chip has 20 root ports, numbered
// across the system as port = chip x 20 + core x 8 + slot
// (PcieTopology.h). Some block names reach the same registers: apb_base is
// ap_iob_tx, apb_base + 0x20048 is port_ctrl + 0x48 and apb_base + 0x6C60
// is ap_iob_rx_odr + 0x860.

#pragma once

#include <Uefi.h>

#include <IndustryStandard/Pci.h>

//
// The chip table
//
// Chips with an entry: at most three, and only those below the socket
// count.
#define PCIE_MAX_CHIPS 3
#define PCIE_PORTS_PER_CHIP 20
#define PCIE_CORES_PER_CHIP 3
#define PCIE_MAX_PORTS_PER_CORE 8

// The entries of a chip's row.
typedef enum {
  PcieApbBase = 0,
  PcieApIobTx = 1,
  PcieApIobRxCom = 2,
  PcieApIobRxAm = 3,
  PcieApIobRxOdr = 4,
  PcieApMg = 5,
  PcieApDma = 6,
  PcieApInt = 7,
  PciePortCtrl = 8,
  PcieSubctrlBase = 9,
  PcieCoreGlobal0 = 10,  // core_global[k] at 10 + k
  PciePcs0 = 13,         // pcs[k] at 13 + k
  PcieCorePort0 = 16,    // core_port[n] at 16 + n
  PcieChipBaseEntries = 36
} PCIE_CHIP_BASE_ENTRY;

// Filled by pcie_probe: the bases of every block of the chips with an
// entry (ChipCount of them, from chip 0); the other rows are 0.
typedef struct {
  UINT64 Base[PCIE_MAX_CHIPS][PcieChipBaseEntries];
  UINT32 ChipCount;
} PCIE_CHIP_BASE;

// Where a chip's blocks lie: from its PCS base (the first PCS block) at
// 0x1483C0000 + (chip << 45).
#define PCIE_PCS_BASE 0x1483C0000ULL
#define PCIE_CHIP_SHIFT 45
#define PCIE_CORE_GLOBAL_BELOW_PCS 0x140000ULL
#define PCIE_CORE_GLOBAL_STRIDE 0x80000ULL
#define PCIE_PCS_STRIDE 0x10000ULL
#define PCIE_CORE_PORT_STRIDE 0x8000ULL
#define PCIE_CORE_PORT_IN_CORE 0x4000ULL

//
// Root-port configuration space: at core_port[n] + 0x1000, a type-1 header
// (offsets from <IndustryStandard/Pci.h>) with the PCI Express capability
// at 0x40.
//
#define PCIE_RP_CONFIG_IN_CORE_PORT 0x1000
#define PCIE_RP_EXPRESS_CAPABILITY 0x40
#define PCIE_RP_DEVICE_CAPABILITY (PCIE_RP_EXPRESS_CAPABILITY + PCI_EXP_DEVICE_CAPABILITY_OFFSET)
#define PCIE_RP_LINK_CAPABILITY (PCIE_RP_EXPRESS_CAPABILITY + PCI_EXP_LINK_CAPABILITY_OFFSET)
// Link control in the low half, link status in the high half.
#define PCIE_RP_LINK_CONTROL_STATUS (PCIE_RP_EXPRESS_CAPABILITY + PCI_EXP_LINK_CONTROL_OFFSET)
#define PCIE_RP_SLOT_CAPABILITY (PCIE_RP_EXPRESS_CAPABILITY + PCI_EXP_SLOT_CAPABILITY_OFFSET)
#define PCIE_RP_SLOT_CONTROL (PCIE_RP_EXPRESS_CAPABILITY + PCI_EXP_SLOT_CONTROL_OFFSET)
// Link control 2 in the low half, link status 2 in the high half.
#define PCIE_RP_LINK_CONTROL2_STATUS2 (PCIE_RP_EXPRESS_CAPABILITY + PCI_EXP_LINK_CONTROL2_OFFSET)
// The controller's 16 GT/s PHY capability word (its bits 3:2: both
// equalisation phases of a 16 GT/s link succeeded).
#define PCIE_RP_GEN4_PHY_CAPABILITY 0x88C

#define PCIE_RP_DATA_LINK_ACTIVE (PCI_EXP_LNKSTA_DATA_LINK_LAYER_ACTIVE << 16)
#define PCIE_RP_DE_EMPHASIS PCI_EXP_LNKCTL2_SELECTABLE_DE_EMPHASIS
#define PCIE_RP_BUS_NUMBERS PCI_BRIDGE_PRIMARY_BUS_REGISTER_OFFSET
// Bytes 0, 1 and 2 of the bus number word: primary, secondary, subordinate.
#define PCIE_RP_BUS_NUMBERS_MASK 0x00FFFFFFU

//
// Core-port registers: core_port[n] + offset (0x2000.. the data link
// layer, 0x3000.. the MAC).
//
// Bit 24 is set while pcie_core_global_reset holds the port in reset.
#define PCIE_CP_RESET_CONTROL 0x4D4
#define PCIE_CP_RESET_CONTROL_HOLD BIT24
// The MAC's link information word.
#define PCIE_CP_MAC_LINK_INFO 0x3060
#define PCIE_LINK_INFO_UP BIT16
#define PCIE_LINK_INFO_SPEED_MASK 0x00000F00U
#define PCIE_LINK_INFO_SPEED_SHIFT 8
#define PCIE_LINK_INFO_WIDTH_MASK 0x0000003FU
#define PCIE_LINK_INFO_LTSSM_MASK 0x3F000000U
#define PCIE_LINK_INFO_LTSSM_SHIFT 24
// Which entry of the LTSSM trace buffer the trace data registers show.
#define PCIE_CP_LTSSM_TRACE_SELECT 0x32F8
#define PCIE_LTSSM_TRACE_SELECT_MASK 0x3FU

//
// Core-global registers: core_global[k] + offset. Each port has two bits
// in a half, the first at bit 2 x slot (PcieTopology.h).
//
// Low half: port soft reset; high half: port control soft reset.
#define PCIE_CG_SOFT_RESET 0x00
// Low half: port enable.
#define PCIE_CG_PORT_ENABLE 0x04
// Low half: sticky soft reset; high half: link-down clears the port enable.
#define PCIE_CG_STICKY_RESET 0x08
// Low half: the link-down reset number; high half: link-down reset enable.
#define PCIE_CG_LINKDOWN_RESET 0x0C
#define PCIE_LINKDOWN_RESET_NUMBER 63
// Low half: root-complex mode.
#define PCIE_CG_RC_MODE 0x80
// The 3-bit lane-width fields of slots 0..3, then of slots 4..7, at bits
// 2:0, 10:8, 18:16 and 26:24 (lane-width codes 0 x1, 1 x2, 2 x4, 3 x8,
// 4 x16).
#define PCIE_CG_LANE_WIDTH_SLOTS_0_3 0xB4
#define PCIE_CG_LANE_WIDTH_SLOTS_4_7 0xB8
#define PCIE_LANE_WIDTH_FIELD_MASK 0x7U
#define PCIE_LANE_WIDTH_FIELD_STRIDE 8
// Bit 16: PCS soft reset; low half: PCS lane soft resets, one bit per lane
// from bit 2 x slot.
#define PCIE_CG_PCS_RESET 0xBC
#define PCIE_PCS_SOFT_RESET BIT16
// Low half: the reset delay count.
#define PCIE_CG_RESET_DELAY 0xC0
#define PCIE_RESET_DELAY_COUNT 31

#define PCIE_LOW_HALF 0x0000FFFFU

//
// PCS registers: pcs[k] + offset.
//
// The lanes released from reset, a bit per lane from bit 0.
#define PCIE_PCS_LANE_RELEASE 0x5C
// Every bit of the low half is set when lanes are released.
#define PCIE_PCS_LANE_CONTROL 0x58

//
// Chip-level registers
//
// In port_ctrl: the port-valid word, bit n for root port n of the chip.
#define PCIE_PORT_CTRL_PORT_VALID 0x48
// In apb_base: the same word.
#define PCIE_APB_PORT_VALID 0x20048
// In apb_base: written with PCIE_APB_CORE_RESET_ALL at the end of a core's
// global reset.
#define PCIE_APB_CORE_RESET 0x220C
#define PCIE_APB_CORE_RESET_ALL 0xFFFFFU
// In ap_iob_rx_odr, a pair of words per core: Am in bits 1:0 of the first,
// Odr in the low 16 bits of the second. The Am word lies in the
// ap_iob_rx_odr block although the messages of the code that writes it
// name ap_iob_rx_am.
#define PCIE_AP_IOB_RX_ODR_CORE_STRIDE 0x400
#define PCIE_AP_IOB_RX_ODR_AM_WORD(Core) ((Core) * PCIE_AP_IOB_RX_ODR_CORE_STRIDE)
#define PCIE_AP_IOB_RX_ODR_ODR_WORD(Core) ((Core) * PCIE_AP_IOB_RX_ODR_CORE_STRIDE + 4)
#define PCIE_AM_MASK 0x3U
#define PCIE_ODR_MASK 0xFFFFU

//
// Results of the PCIe routines beyond the EFI status codes (not errors in
// the EFI_ERROR sense: callers compare with EFI_SUCCESS).
//
// pcie_core_global_reset: a lane configuration code above 15, or chip 3.
#define PCIE_STATUS_CORE_RESET_REFUSED ((EFI_STATUS)0x10000002)
