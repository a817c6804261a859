// The global reset of one core: every port held in reset, disabled and
// invalid, with the lane widths of one row of the core lane configuration
// table, then the core's Am and Odr values.

#include <Uefi.h>

#include <Library/DebugLib.h>

#include "PcieAccess.h"
#include "PcieAccessInternal.h"

namespace {

// A row: the lane-width codes (0 x1, 1 x2, 2 x4, 3 x8, 4 x16) of the core's
// ports by slot, and the Am and Odr values of cores 0 and 1, and of core 2.
struct CORE_LANE_CONFIG {
  UINT32 Code;
  UINT32 Width[PCIE_MAX_PORTS_PER_CORE];
  UINT32 Am0;
  UINT32 Odr0;
  UINT32 Am2;
  UINT32 Odr2;
};

constexpr CORE_LANE_CONFIG mCoreLaneConfig[] = {
    {0, {4, 0, 0, 0, 0, 0, 0, 0}, 0, 0, 0, 0},
    {1, {3, 0, 0, 0, 3, 0, 0, 0}, 1, 21760, 0, 0},
    {2, {3, 0, 0, 0, 2, 0, 2, 0}, 2, 42240, 0, 0},
    {3, {3, 0, 0, 0, 2, 0, 1, 1}, 2, 42240, 0, 0},
    {4, {3, 0, 0, 0, 1, 1, 2, 0}, 2, 42240, 0, 0},
    {5, {3, 0, 0, 0, 1, 1, 1, 1}, 2, 42240, 0, 0},
    {6, {2, 0, 2, 0, 3, 0, 0, 0}, 2, 165, 1, 16},
    {7, {2, 0, 1, 1, 3, 0, 0, 0}, 2, 165, 2, 144},
    {8, {1, 1, 2, 0, 3, 0, 0, 0}, 2, 165, 2, 9},
    {9, {1, 1, 1, 1, 3, 0, 0, 0}, 2, 165, 3, 228},
    {10, {2, 0, 2, 0, 2, 0, 2, 0}, 3, 64080, 1, 16},
    {11, {2, 0, 1, 1, 2, 0, 1, 1}, 3, 64080, 2, 144},
    {12, {1, 1, 2, 0, 1, 1, 2, 0}, 3, 64080, 2, 9},
    {13, {1, 1, 1, 1, 1, 1, 1, 1}, 3, 64080, 3, 228},
    {14, {2, 0, 2, 0, 1, 1, 1, 1}, 3, 64080, 2, 144},
    {15, {1, 1, 1, 1, 2, 0, 2, 0}, 3, 64080, 2, 144},
};

constexpr bool RowsInCodeOrder() {
  for (UINT32 Index = 0; Index < ARRAY_SIZE(mCoreLaneConfig); Index++) {
    if (mCoreLaneConfig[Index].Code != Index) {
      return false;
    }
  }
  return true;
}
static_assert(RowsInCodeOrder(), "row n of the core lane configuration table is code n");

// The chip the table has no room for, whatever the socket count says.
constexpr UINT32 mRefusedChip = 3;
constexpr UINT32 mCoreWithOwnAmOdr = 2;

// Steps 1 to 7 for one port of the core: out of the port-valid word,
// disabled, held in reset, its PCS lanes in reset and its lane width set.
VOID ResetPort(IN UINT32 Chip, IN UINT32 Core, IN UINT32 Port, IN UINT32 Width) {
  UINT32 Slot = PciePortSlot(Port);
  (VOID)PcieModify(Chip, PciePortCtrl, PCIE_PORT_CTRL_PORT_VALID, 1U << PciePortPosition(Port), 0, NULL);
  (VOID)Pcie_Set_Port_En_Enable(Port, FALSE);

  EFI_STATUS Status =
      PcieModify(Chip, PcieCorePortEntry(Port), PCIE_CP_RESET_CONTROL, 0, PCIE_CP_RESET_CONTROL_HOLD, NULL);
  if (EFI_ERROR(Status)) {
    DEBUG((DEBUG_ERROR, "[%a][%d]port%d Zema_Pcie_Core_Port_Reg_Write failed:%r\n", __func__, __LINE__, Port,
           Status));
  }

  (VOID)PcieCoreGlobalUpdate(Port, PCIE_CG_SOFT_RESET, 0, PcieSlotLowBit(Slot) | PcieSlotHighBit(Slot), __func__,
                             __LINE__);
  (VOID)PcieCoreGlobalUpdate(Port, PCIE_CG_STICKY_RESET, 0, PcieSlotLowBit(Slot), __func__, __LINE__);

  BOOLEAN ReadFailed;
  Status = PcieModify(Chip, PcieCoreGlobalEntry(Port), PCIE_CG_PCS_RESET, 0,
                      PcieSlotLaneBits(Slot, PcieLaneCount(Width)), &ReadFailed);
  if (EFI_ERROR(Status)) {
    if (ReadFailed) {
      DEBUG((DEBUG_ERROR, "[%a]:[%dL]: get_pcs_lane_sft_rst fail. Port:%x \n", __func__, __LINE__, Port));
    } else {
      DEBUG((DEBUG_ERROR, "[%a]:[%dL]: set_pcs_lane_sft_rst fail. Port:%x \n", __func__, __LINE__, Port));
    }
  }

  (VOID)Pcie_Set_Glb_Lane_Width(Port, Width);
  DEBUG((DEBUG_INFO, "[%a]:[%dL]: chip %d core %d port %d:set glb lane width %d (0:X1 1:X2 2:X4 3:X8 4:X16)\n\n",
         __func__, __LINE__, Chip, Core, Port, Width));
}

// Am into bits 1:0 of the core's first word in ap_iob_rx_odr, Odr into the
// low half of the second.
VOID WriteAmOdr(IN UINT32 Chip, IN UINT32 Core, IN UINT32 Am, IN UINT32 Odr) {
  BOOLEAN ReadFailed;
  EFI_STATUS Status =
      PcieModify(Chip, PcieApIobRxOdr, PCIE_AP_IOB_RX_ODR_AM_WORD(Core), PCIE_AM_MASK, Am & PCIE_AM_MASK, &ReadFailed);
  if (EFI_ERROR(Status)) {
    if (ReadFailed) {
      DEBUG((DEBUG_ERROR, "[%dL]:err: func zema_pcie_ap_iob_rx_am_reg_rd error\n", __LINE__));
    } else {
      DEBUG((DEBUG_ERROR, "err: func zema_pcie_ap_iob_rx_am_reg_wr error\n"));
    }
  }
  Status = PcieModify(Chip, PcieApIobRxOdr, PCIE_AP_IOB_RX_ODR_ODR_WORD(Core), PCIE_ODR_MASK, Odr & PCIE_ODR_MASK,
                      &ReadFailed);
  if (EFI_ERROR(Status)) {
    if (ReadFailed) {
      DEBUG((DEBUG_ERROR, "err: func zema_pcie_ap_iob_rx_odr_reg_rd error\n"));
    } else {
      DEBUG((DEBUG_ERROR, "err: func zema_pcie_ap_iob_rx_odr_reg_wr error\n"));
    }
  }
}

}  // namespace

EFI_STATUS EFIAPI pcie_core_global_reset(IN UINT32 Chip, IN UINT32 Core, IN UINT32 Code) {
  if (Code >= ARRAY_SIZE(mCoreLaneConfig) || Chip == mRefusedChip || Core >= PCIE_CORES_PER_CHIP) {
    return PCIE_STATUS_CORE_RESET_REFUSED;
  }
  CONST CORE_LANE_CONFIG *Row = &mCoreLaneConfig[Code];
  UINT32 First = PcieCoreFirstPort(Chip, Core);

  EFI_STATUS Status = PcieModify(Chip, PcieCoreGlobal0 + Core, PCIE_CG_PCS_RESET, 0, PCIE_PCS_SOFT_RESET, NULL);
  if (EFI_ERROR(Status)) {
    // Only a chip without an entry refuses an access: nothing more to do.
    DEBUG((DEBUG_ERROR, "[%a]:[%dL]: set_pcs_sft_rst fail. Port:%x \n", __func__, __LINE__, First));
    return Status;
  }

  for (UINT32 Index = 0; Index < PcieCorePortCount(Core); Index++) {
    ResetPort(Chip, Core, First + Index, Row->Width[Index]);
  }

  BOOLEAN OwnAmOdr = Core == mCoreWithOwnAmOdr;
  WriteAmOdr(Chip, Core, OwnAmOdr ? Row->Am2 : Row->Am0, OwnAmOdr ? Row->Odr2 : Row->Odr0);

  Status = Pcie_Set_Linkdown_Rst_Num(First);
  if (EFI_ERROR(Status)) {
    DEBUG((DEBUG_ERROR, "[%a]:[%dL]: %r\n", __func__, __LINE__, Status));
  }
  Status = Zema_Pcie_Apb_Reg_Write(Chip, PCIE_APB_CORE_RESET, PCIE_APB_CORE_RESET_ALL);
  if (EFI_ERROR(Status)) {
    DEBUG((DEBUG_ERROR, "[%a]:[%dL]: %r\n", __func__, __LINE__, Status));
  }
  Status = Pcie_Set_Reset_Delay_Count(First);
  if (EFI_ERROR(Status)) {
    DEBUG((DEBUG_ERROR, "[%a]:[%dL]: %r\n", __func__, __LINE__, Status));
  }
  return EFI_SUCCESS;
}
