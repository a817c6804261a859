// The per-port operations: the port's bits in its core's registers, the
// MAC's link information, and the settings in the root port's own
// configuration space.

#include <Uefi.h>

#include <Library/DebugLib.h>
#include <Library/TimerLib.h>

#include "PcieAccess.h"
#include "PcieAccessInternal.h"

namespace {

constexpr UINTN mPortEnHandleOffUs = 100 * 1000;
constexpr UINTN mPortEnHandleSettleUs = 1000 * 1000;

// Clear and Set are bit masks in a register that all ports of the core share, so a per-port caller
// must name only its own port's bits. Pcie_Set_Linkdown_Rst_Num and Pcie_Set_Reset_Delay_Count
// replace the whole low half and so act on the entire core.
EFI_STATUS CoreGlobalModify(IN UINT32 Port, IN UINT32 Offset, IN UINT32 Clear, IN UINT32 Set) {
  return PcieModify(PciePortChip(Port), PcieCoreGlobalEntry(Port), Offset, Clear, Set, NULL);
}

// Offset counts from the start of the configuration space, as the PCIE_RP_ constants do; the
// 0x1000 of its place in the core-port block is added here. The bus number word at 0x18 is thus
// reached at 0x1018. PCIE_CP_ offsets already count from the block and must not come through here.
EFI_STATUS RootPortModify(IN UINT32 Port, IN UINT32 Offset, IN UINT32 Clear, IN UINT32 Set) {
  return PcieModify(PciePortChip(Port), PcieCorePortEntry(Port), PCIE_RP_CONFIG_IN_CORE_PORT + (UINT64)Offset, Clear,
                    Set, NULL);
}

// The port's bit of the high half of a core-global register := bit 0 of Value.
EFI_STATUS SetHighHalfBit(IN UINT32 Port, IN UINT32 Offset, IN UINT32 Value, IN CONST CHAR8 *Caller, IN UINT32 Line) {
  // Slot 5 owns bit 26 (16 + 2 x 5). Only bit 0 of Value counts, so a Value of 2 clears the bit.
  // Caller and Line are those of the public routine, not of this helper.
  UINT32 Bit = PcieSlotHighBit(PciePortSlot(Port));
  return PcieCoreGlobalUpdate(Port, Offset, Bit, (Value & 1) != 0 ? Bit : 0, Caller, Line);
}

// A field of the MAC link information word.
EFI_STATUS LinkInfoField(IN UINT32 Port, IN UINT32 Mask, IN UINT32 Shift, OUT UINT32 *Field) {
  // Speed, width and LTSSM state share this one word: 0x11010410 holds speed 4 (bits 11:8), width
  // 16 (bits 5:0) and LTSSM state 0x11 (bits 29:24), with the link-up bit 16 set.
  UINT32 Word;
  EFI_STATUS Status = Zema_Pcie_Core_Port_Reg_Read(Port, 0, PCIE_CP_MAC_LINK_INFO, &Word);
  *Field = (Word & Mask) >> Shift;
  return Status;
}

}  // namespace

EFI_STATUS EFIAPI Pcie_Set_Port_En_Enable(IN UINT32 Port, IN BOOLEAN On) {
  UINT32 Bit = PcieSlotLowBit(PciePortSlot(Port));
  // The port's bit is in the clear mask both ways and in the set mask only for On, so one call
  // serves both directions. Slot 3 uses bit 6.
  EFI_STATUS Status = CoreGlobalModify(Port, PCIE_CG_PORT_ENABLE, Bit, On ? Bit : 0);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  if (On) {
    DEBUG((DEBUG_INFO, "[%a]:[%dL]: port %d is enabled\n", __func__, __LINE__, Port));
  } else {
    DEBUG((DEBUG_INFO, "[%a]:[%dL]: port %d disable\n", __func__, __LINE__, Port));
  }
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI PortEnHandle(IN UINT32 Port) {
  EFI_STATUS Result = EFI_SUCCESS;
  EFI_STATUS Status = Pcie_Set_Port_En_Enable(Port, FALSE);
  if (EFI_ERROR(Status)) {
    DEBUG((DEBUG_ERROR, "PortEnHandle %x  Failed! \n", Port));
    Result = Status;
  }
  MicroSecondDelay(mPortEnHandleOffUs);
  Status = Pcie_Set_Port_En_Enable(Port, TRUE);
  if (EFI_ERROR(Status)) {
    DEBUG((DEBUG_ERROR, "PortEnHandle %x  Failed! \n", Port));
    Result = Status;
  }
  MicroSecondDelay(mPortEnHandleSettleUs);
  return Result;
}

EFI_STATUS EFIAPI Pcie_Port_Soft_Reset_Release(IN UINT32 Port) {
  UINT32 Slot = PciePortSlot(Port);
  // A set bit holds the reset, so releasing means clearing. Slot 2 clears bits 4 and 20, its port
  // reset and its port control reset, in one access.
  return CoreGlobalModify(Port, PCIE_CG_SOFT_RESET, PcieSlotLowBit(Slot) | PcieSlotHighBit(Slot), 0);
}

EFI_STATUS EFIAPI Pcie_Port_Sticky_Soft_Reset_Release(IN UINT32 Port) {
  // The high half of this register holds the bits of Zema_Pcie_Set_Linkdown_Clr_Port_En, so only
  // the low-half bit is named.
  return CoreGlobalModify(Port, PCIE_CG_STICKY_RESET, PcieSlotLowBit(PciePortSlot(Port)), 0);
}

// The same lanes are numbered in two ways: from bit 2 x slot in the core-global register, but from
// bit 0 in the PCS block. An x4 port (code 2) in slot 2 clears 0xF0 in the first and sets 0x0F in
// the second. The first failure ends the routine, and the steps already done are not undone.
EFI_STATUS EFIAPI Pcie_Pcs_Lane_Soft_Reset_Release(IN UINT32 Port, IN UINT32 LaneCode) {
  UINT32 Lanes = PcieLaneCount(LaneCode);
  EFI_STATUS Status = CoreGlobalModify(Port, PCIE_CG_PCS_RESET, PcieSlotLaneBits(PciePortSlot(Port), Lanes), 0);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  UINT32 Chip = PciePortChip(Port);
  Status = PcieModify(Chip, PciePcsEntry(Port), PCIE_PCS_LANE_RELEASE, 0, PcieSlotLaneBits(0, Lanes), NULL);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  // The whole low half is set whatever the lane count.
  return PcieModify(Chip, PciePcsEntry(Port), PCIE_PCS_LANE_CONTROL, 0, PCIE_LOW_HALF, NULL);
}

EFI_STATUS EFIAPI Zema_Pcie_Set_Linkdown_Clr_Port_En(IN UINT32 Port, IN UINT32 Value) {
  return SetHighHalfBit(Port, PCIE_CG_STICKY_RESET, Value, __func__, __LINE__);
}

EFI_STATUS EFIAPI Zema_Pcie_Set_Linkdown_Rst_En(IN UINT32 Port, IN UINT32 Value) {
  return SetHighHalfBit(Port, PCIE_CG_LINKDOWN_RESET, Value, __func__, __LINE__);
}

EFI_STATUS EFIAPI Pcie_Set_Port_RC_Mode(IN UINT32 Port) {
  return CoreGlobalModify(Port, PCIE_CG_RC_MODE, 0, PcieSlotLowBit(PciePortSlot(Port)));
}

EFI_STATUS EFIAPI Pcie_Set_Linkdown_Rst_Num(IN UINT32 Port) {
  // The number is one value for the core. The high half keeps the per-port enables that
  // Zema_Pcie_Set_Linkdown_Rst_En writes.
  return CoreGlobalModify(Port, PCIE_CG_LINKDOWN_RESET, PCIE_LOW_HALF, PCIE_LINKDOWN_RESET_NUMBER);
}

EFI_STATUS EFIAPI Pcie_Set_Reset_Delay_Count(IN UINT32 Port) {
  return CoreGlobalModify(Port, PCIE_CG_RESET_DELAY, PCIE_LOW_HALF, PCIE_RESET_DELAY_COUNT);
}

EFI_STATUS EFIAPI Pcie_Set_Glb_Lane_Width(IN UINT32 Port, IN UINT32 LaneCode) {
  UINT32 Slot = PciePortSlot(Port);
  UINT32 Shift = PcieLaneWidthShift(Slot);
  // Slot 5 with code 3 (x8) goes to register 0xB8 at shift 8: 0x700 is cleared and 0x300 set. The
  // code is cut to three bits so that it can't spill into a neighbouring slot's field; a code of 8
  // would become 0, which is x1.
  return CoreGlobalModify(Port, PcieLaneWidthRegister(Slot), PCIE_LANE_WIDTH_FIELD_MASK << Shift,
                          (LaneCode & PCIE_LANE_WIDTH_FIELD_MASK) << Shift);
}

EFI_STATUS EFIAPI Zema_Pcie_Get_Mac_Link_Up(IN UINT32 Port, OUT UINT32 *LinkUp) {
  UINT32 Word;
  EFI_STATUS Status = Zema_Pcie_Core_Port_Reg_Read(Port, 0, PCIE_CP_MAC_LINK_INFO, &Word);
  // A failed read reports the link as down, so the status is what tells it from a link that is
  // really down.
  if (EFI_ERROR(Status)) {
    *LinkUp = 0;
    return Status;
  }
  DEBUG((DEBUG_INFO, "[%a]:[%dL] PCIe_ZEPCIEC_MAC_REG_MAC_REG_LINK_INFO = 0x%x \n", __func__, __LINE__, Word));
  *LinkUp = (Word & PCIE_LINK_INFO_UP) != 0 ? 1 : 0;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI Zema_Pcie_Get_Mac_Cur_Link_Speed(IN UINT32 Port, OUT UINT32 *Speed) {
  return LinkInfoField(Port, PCIE_LINK_INFO_SPEED_MASK, PCIE_LINK_INFO_SPEED_SHIFT, Speed);
}

EFI_STATUS EFIAPI Zema_Pcie_Get_Mac_Cur_Link_Width(IN UINT32 Port, OUT UINT32 *Width) {
  return LinkInfoField(Port, PCIE_LINK_INFO_WIDTH_MASK, 0, Width);
}

EFI_STATUS EFIAPI Zema_Pcie_Get_Mac_Ltssm_Info(IN UINT32 Port, OUT UINT32 *Ltssm) {
  EFI_STATUS Status = LinkInfoField(Port, PCIE_LINK_INFO_LTSSM_MASK, PCIE_LINK_INFO_LTSSM_SHIFT, Ltssm);
  if (EFI_ERROR(Status)) {
    DEBUG((DEBUG_ERROR, "[%a]:[%dL]: Read Port:%x Core_Port_Reg fail.\n", __func__, __LINE__, Port));
  }
  return Status;
}

EFI_STATUS EFIAPI Zema_Pcie_Get_Dl_Link_Active(IN UINT32 Port, OUT UINT32 *Active) {
  UINT32 Word;
  // Link status is the high half of this word, which puts its data link layer active bit 13 at bit
  // 29. A failed read gives 0, as an inactive link does.
  EFI_STATUS Status = Zema_Pcie_Rp_Cfg_Read(Port, PCIE_RP_LINK_CONTROL_STATUS, &Word);
  *Active = (!EFI_ERROR(Status) && (Word & PCIE_RP_DATA_LINK_ACTIVE) != 0) ? 1 : 0;
  return Status;
}

EFI_STATUS EFIAPI zema_pcie_get_link_ctrl_status2(IN UINT32 Port, OUT UINT32 *Word) {
  return Zema_Pcie_Rp_Cfg_Read(Port, PCIE_RP_LINK_CONTROL2_STATUS2, Word);
}

EFI_STATUS EFIAPI zema_pcie_get_gen4_phy_cap_reg0c(IN UINT32 Port, OUT UINT32 *Word) {
  return Zema_Pcie_Rp_Cfg_Read(Port, PCIE_RP_GEN4_PHY_CAPABILITY, Word);
}

EFI_STATUS EFIAPI Zema_Pcie_Set_De_Emphasis(IN UINT32 Port, IN UINT32 Value) {
  return RootPortModify(Port, PCIE_RP_LINK_CONTROL2_STATUS2, PCIE_RP_DE_EMPHASIS,
                        (Value & 1) != 0 ? PCIE_RP_DE_EMPHASIS : 0);
}

EFI_STATUS EFIAPI Zema_Pcie_Get_Max_Payload_Supported(IN UINT32 Port, OUT UINT32 *Code) {
  UINT32 Word;
  EFI_STATUS Status = Zema_Pcie_Rp_Cfg_Read(Port, PCIE_RP_DEVICE_CAPABILITY, &Word);
  *Code = Word & PCI_EXP_DEVCAP_MAX_PAYLOAD_MASK;
  return Status;
}

EFI_STATUS EFIAPI Zema_Pcie_Set_Max_Payload_Supported(IN UINT32 Port, IN UINT32 Code) {
  // The code stands for 128 << code bytes, so 2 means 512. This changes the size the port
  // advertises in its capability register; the payload size in use is set in Device Control, which
  // is not touched.
  return RootPortModify(Port, PCIE_RP_DEVICE_CAPABILITY, PCI_EXP_DEVCAP_MAX_PAYLOAD_MASK,
                        Code & PCI_EXP_DEVCAP_MAX_PAYLOAD_MASK);
}

EFI_STATUS EFIAPI Zema_Pcie_Set_Bus_Number(IN UINT32 Port, IN UINT8 Primary, IN UINT8 Secondary,
                                           IN UINT8 Subordinate) {
  // Primary 0, secondary 1 and subordinate 0x1F pack to 0x001F0100. The top byte, the secondary
  // latency timer, lies outside the mask and is kept.
  UINT32 Buses = (UINT32)Primary | ((UINT32)Secondary << 8) | ((UINT32)Subordinate << 16);
  return RootPortModify(Port, PCIE_RP_BUS_NUMBERS, PCIE_RP_BUS_NUMBERS_MASK, Buses);
}

EFI_STATUS EFIAPI Zema_Pcie_Enable_Command(IN UINT32 Port) {
  CONST UINT32 Bits[] = {EFI_PCI_COMMAND_IO_SPACE, EFI_PCI_COMMAND_MEMORY_SPACE, EFI_PCI_COMMAND_BUS_MASTER};
  // Each bit is a separate access, so a failure part way leaves the earlier bits set.
  for (UINT32 Bit : Bits) {
    EFI_STATUS Status = RootPortModify(Port, PCI_COMMAND_OFFSET, 0, Bit);
    if (EFI_ERROR(Status)) {
      return Status;
    }
  }
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI Zema_Pcie_Set_Ltssm_Trace_Select(IN UINT32 Port, IN UINT32 Index) {
  // This is a core-port register, so it bypasses RootPortModify and its added 0x1000. Index wraps
  // at 64: 64 selects entry 0.
  return PcieModify(PciePortChip(Port), PcieCorePortEntry(Port), PCIE_CP_LTSSM_TRACE_SELECT,
                    PCIE_LTSSM_TRACE_SELECT_MASK, Index & PCIE_LTSSM_TRACE_SELECT_MASK, NULL);
}
