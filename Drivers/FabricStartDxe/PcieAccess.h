// The PCIe controllers' register access: the chip table that pcie_probe
// fills, the accessors every PCIe routine of the driver goes through, the
// global reset of one core and the small per-port operations.
//
// Every accessor is a 32-bit MMIO access that returns EFI_SUCCESS, or
// EFI_INVALID_PARAMETER without any access when the chip has no entry in
// the table (a chip at or above the socket count or above 2, or any chip
// before pcie_probe ran); a read that is refused gives all ones. Ports
// are numbered across chips (PcieTopology.h).

#pragma once

#include <Uefi.h>

#include "PcieRegisterMap.h"

// Fills the chip table for the chips below the socket count (at most
// three) and clears the other rows; logs every chip's bases.
VOID EFIAPI pcie_probe(VOID);

// The first bus number of a chip: 0, 128, 192, 224 for chips 0 to 3 (0,
// and a log line, for any other).
UINT32 EFIAPI GetBusBase(IN UINT32 Chip);

//
// The accessor family
//
// Root-port configuration space: the word at core_port[n] + 0x1000 + Offset.
EFI_STATUS EFIAPI Zema_Pcie_Rp_Cfg_Read(IN UINT32 Port, IN UINT32 Offset, OUT UINT32 *Value);
EFI_STATUS EFIAPI Zema_Pcie_Rp_Cfg_Write(IN UINT32 Port, IN UINT32 Offset, IN UINT32 Value);
// Core-port register: core_port[n] + Base + Offset.
EFI_STATUS EFIAPI Zema_Pcie_Core_Port_Reg_Read(IN UINT32 Port, IN UINT32 Base, IN UINT32 Offset,
                                               OUT UINT32 *Value);
EFI_STATUS EFIAPI Zema_Pcie_Core_Port_Reg_Write(IN UINT32 Port, IN UINT32 Base, IN UINT32 Offset,
                                                IN UINT32 Value);
// Core-global register of the port's core: core_global[k] + Offset.
EFI_STATUS EFIAPI Zema_Pcie_Core_Global_Reg_Read(IN UINT32 Port, IN UINT32 Offset, OUT UINT32 *Value);
EFI_STATUS EFIAPI Zema_Pcie_Core_Global_Reg_Write(IN UINT32 Port, IN UINT32 Offset, IN UINT32 Value);
// PCS register of the port's core: pcs[k] + Offset. Pcie_Pcs_Reg_Write logs
// "[%a]:[%dL]: write pcs Reg %x fail\n" when the write is refused.
EFI_STATUS EFIAPI Zema_Pcie_Pcs_Reg_Read(IN UINT32 Port, IN UINT32 Offset, OUT UINT32 *Value);
EFI_STATUS EFIAPI Zema_Pcie_Pcs_Reg_Write(IN UINT32 Port, IN UINT32 Offset, IN UINT32 Value);
EFI_STATUS EFIAPI Pcie_Pcs_Reg_Write(IN UINT32 Port, IN UINT32 Offset, IN UINT32 Value);
// Chip-level blocks: apb_base, ap_iob_tx, ap_iob_rx_com, ap_iob_rx_odr + Offset.
EFI_STATUS EFIAPI Zema_Pcie_Apb_Reg_Read(IN UINT32 Chip, IN UINT32 Offset, OUT UINT32 *Value);
EFI_STATUS EFIAPI Zema_Pcie_Apb_Reg_Write(IN UINT32 Chip, IN UINT32 Offset, IN UINT32 Value);
EFI_STATUS EFIAPI Zema_Pcie_Ap_Iob_Tx_Reg_Read(IN UINT32 Chip, IN UINT32 Offset, OUT UINT32 *Value);
EFI_STATUS EFIAPI Zema_Pcie_Ap_Iob_Tx_Reg_Write(IN UINT32 Chip, IN UINT32 Offset, IN UINT32 Value);
EFI_STATUS EFIAPI Zema_Pcie_Ap_Iob_Rx_Com_Reg_Read(IN UINT32 Chip, IN UINT32 Offset, OUT UINT32 *Value);
EFI_STATUS EFIAPI Zema_Pcie_Ap_Iob_Rx_Com_Reg_Write(IN UINT32 Chip, IN UINT32 Offset, IN UINT32 Value);
EFI_STATUS EFIAPI Zema_Pcie_Ap_Iob_Rx_Odr_Reg_Read(IN UINT32 Chip, IN UINT32 Offset, OUT UINT32 *Value);
EFI_STATUS EFIAPI Zema_Pcie_Ap_Iob_Rx_Odr_Reg_Write(IN UINT32 Chip, IN UINT32 Offset, IN UINT32 Value);

//
// The global reset of one core
//
// Holds every port of core Core of chip Chip in reset, disabled and
// invalid, sets each port's lane width from row Code of the core lane
// configuration table, writes the core's Am and Odr values, and sets the
// link-down reset number and the reset delay count. EFI_SUCCESS;
// PCIE_STATUS_CORE_RESET_REFUSED for a Code above 15 or chip 3, without
// any access; EFI_INVALID_PARAMETER, after one log line, for a chip
// without an entry.
EFI_STATUS EFIAPI pcie_core_global_reset(IN UINT32 Chip, IN UINT32 Core, IN UINT32 Code);

//
// Per-port operations: read-modify-writes of the port's own bits, each
// returning the status of the access that failed, or EFI_SUCCESS.
//
// The port's enable bit (core-global 0x04); logs "[%a]:[%dL]: port %d is
// enabled\n" or "[%a]:[%dL]: port %d disable\n".
EFI_STATUS EFIAPI Pcie_Set_Port_En_Enable(IN UINT32 Port, IN BOOLEAN On);
// Disable, wait 100 ms, enable, wait 1 s; "PortEnHandle %x  Failed! \n"
// for a failed disable or enable.
EFI_STATUS EFIAPI PortEnHandle(IN UINT32 Port);
// Releases the port and port-control soft resets (both halves of
// core-global 0x00), and the sticky soft reset (low half of 0x08).
EFI_STATUS EFIAPI Pcie_Port_Soft_Reset_Release(IN UINT32 Port);
EFI_STATUS EFIAPI Pcie_Port_Sticky_Soft_Reset_Release(IN UINT32 Port);
// Releases the PCS lane soft resets of the port's lanes (PcieLaneCount of
// LaneCode) in core-global 0xBC, marks them released in PCS 0x5C, and
// sets the low half of PCS 0x58.
EFI_STATUS EFIAPI Pcie_Pcs_Lane_Soft_Reset_Release(IN UINT32 Port, IN UINT32 LaneCode);
// The port's bit in the high half of core-global 0x08 (link-down clears the
// port enable) and of 0x0C (link-down reset enable) := bit 0 of Value. A
// refused read logs "[%a]:[%dL]: Read Port:%x Core_Global_Reg fail.\n", a
// refused write "[%a]:[%dL]: Write Port:%x Core_Global_Reg fail.\n".
EFI_STATUS EFIAPI Zema_Pcie_Set_Linkdown_Clr_Port_En(IN UINT32 Port, IN UINT32 Value);
EFI_STATUS EFIAPI Zema_Pcie_Set_Linkdown_Rst_En(IN UINT32 Port, IN UINT32 Value);
// Root-complex mode: the port's bit of core-global 0x80.
EFI_STATUS EFIAPI Pcie_Set_Port_RC_Mode(IN UINT32 Port);
// The low halves of core-global 0x0C := 63 (the link-down reset number)
// and 0xC0 := 31 (the reset delay count) of the port's core.
EFI_STATUS EFIAPI Pcie_Set_Linkdown_Rst_Num(IN UINT32 Port);
EFI_STATUS EFIAPI Pcie_Set_Reset_Delay_Count(IN UINT32 Port);
// The slot's lane-width field of core-global 0xB4/0xB8 := LaneCode.
EFI_STATUS EFIAPI Pcie_Set_Glb_Lane_Width(IN UINT32 Port, IN UINT32 LaneCode);

//
// Link state
//
// Bit 16 of the MAC link information word (core-port 0x3060); logs the word
// with "[%a]:[%dL] PCIe_ZEPCIEC_MAC_REG_MAC_REG_LINK_INFO = 0x%x \n".
EFI_STATUS EFIAPI Zema_Pcie_Get_Mac_Link_Up(IN UINT32 Port, OUT UINT32 *LinkUp);
// Its current link speed (bits 11:8) and width (bits 5:0).
EFI_STATUS EFIAPI Zema_Pcie_Get_Mac_Cur_Link_Speed(IN UINT32 Port, OUT UINT32 *Speed);
EFI_STATUS EFIAPI Zema_Pcie_Get_Mac_Cur_Link_Width(IN UINT32 Port, OUT UINT32 *Width);
// Its LTSSM state (bits 29:24); a refused read logs "[%a]:[%dL]: Read
// Port:%x Core_Port_Reg fail.\n".
EFI_STATUS EFIAPI Zema_Pcie_Get_Mac_Ltssm_Info(IN UINT32 Port, OUT UINT32 *Ltssm);
// The root port's data link layer link active bit (bit 29 of 0x50): 1 or 0.
EFI_STATUS EFIAPI Zema_Pcie_Get_Dl_Link_Active(IN UINT32 Port, OUT UINT32 *Active);
// The Link Control 2 / Link Status 2 word (0x70) and the 16 GT/s PHY
// capability word (0x88C) of the root port.
EFI_STATUS EFIAPI zema_pcie_get_link_ctrl_status2(IN UINT32 Port, OUT UINT32 *Word);
EFI_STATUS EFIAPI zema_pcie_get_gen4_phy_cap_reg0c(IN UINT32 Port, OUT UINT32 *Word);

//
// Root-port settings
//
// Selectable de-emphasis (bit 6 of 0x70) := bit 0 of Value.
EFI_STATUS EFIAPI Zema_Pcie_Set_De_Emphasis(IN UINT32 Port, IN UINT32 Value);
// Max_Payload_Size Supported (bits 2:0 of Device Capabilities, 0x44).
EFI_STATUS EFIAPI Zema_Pcie_Get_Max_Payload_Supported(IN UINT32 Port, OUT UINT32 *Code);
EFI_STATUS EFIAPI Zema_Pcie_Set_Max_Payload_Supported(IN UINT32 Port, IN UINT32 Code);
// Bytes 0, 1, 2 of 0x18: the primary, secondary and subordinate bus.
EFI_STATUS EFIAPI Zema_Pcie_Set_Bus_Number(IN UINT32 Port, IN UINT8 Primary, IN UINT8 Secondary,
                                           IN UINT8 Subordinate);
// Sets the I/O, memory and bus-master bits of the command register (0x04),
// one after the other.
EFI_STATUS EFIAPI Zema_Pcie_Enable_Command(IN UINT32 Port);
// Selects entry Index (bits 5:0) of the LTSSM trace in core-port 0x32F8.
EFI_STATUS EFIAPI Zema_Pcie_Set_Ltssm_Trace_Select(IN UINT32 Port, IN UINT32 Index);
