// The accessor family: every register of a controller is reached through
// PcieRead and PcieWrite, which refuse a chip without an entry.

#include <Uefi.h>

#include <Library/DebugLib.h>
#include <Library/IoLib.h>

#include "PcieAccess.h"
#include "PcieAccessInternal.h"

// Value is written on both paths, so a caller that drops the status still reads a defined word:
// the register's, or all ones when the chip table has no entry.
EFI_STATUS PcieRead(IN UINT32 Chip, IN UINT32 Entry, IN UINT64 Offset, OUT UINT32 *Value) {
  UINT64 Address;
  if (!PcieBlockAddress(Chip, Entry, Offset, &Address)) {
    *Value = MAX_UINT32;
    return EFI_INVALID_PARAMETER;
  }
  *Value = MmioRead32((UINTN)Address);
  return EFI_SUCCESS;
}

// A refused write never reaches the bus; the status is the sole sign of it.
EFI_STATUS PcieWrite(IN UINT32 Chip, IN UINT32 Entry, IN UINT64 Offset, IN UINT32 Value) {
  UINT64 Address;
  if (!PcieBlockAddress(Chip, Entry, Offset, &Address)) {
    return EFI_INVALID_PARAMETER;
  }
  MmioWrite32((UINTN)Address, Value);
  return EFI_SUCCESS;
}

// Clear is applied before Set, so a bit in both ends up set. To write a field, pass its mask as
// Clear and its value, already shifted, as Set: 0xF0 with Clear 0x30 and Set 0x10 becomes 0xD0.
// The read and the write are two separate accesses, so a change made to the register between them
// is lost.
EFI_STATUS PcieModify(IN UINT32 Chip, IN UINT32 Entry, IN UINT64 Offset, IN UINT32 Clear,
                      IN UINT32 Set, OUT BOOLEAN *ReadFailed OPTIONAL) {
  UINT32 Value;
  EFI_STATUS Status = PcieRead(Chip, Entry, Offset, &Value);
  // Settled before the write is tried: FALSE together with an error status therefore means that
  // the write was refused.
  if (ReadFailed != NULL) {
    *ReadFailed = EFI_ERROR(Status) ? TRUE : FALSE;
  }
  // Stopping here keeps the all-ones word of a refused read from being modified and written back.
  if (EFI_ERROR(Status)) {
    return Status;
  }
  return PcieWrite(Chip, Entry, Offset, (Value & ~Clear) | Set);
}

// Caller and Line come from the calling routine, so the log names the operation that failed and
// not this helper. The status is passed on unchanged after logging.
EFI_STATUS PcieCoreGlobalUpdate(IN UINT32 Port, IN UINT32 Offset, IN UINT32 Clear, IN UINT32 Set,
                                IN CONST CHAR8 *Caller, IN UINT32 Line) {
  BOOLEAN ReadFailed;
  EFI_STATUS Status = PcieModify(PciePortChip(Port), PcieCoreGlobalEntry(Port), Offset, Clear, Set, &ReadFailed);
  if (EFI_ERROR(Status)) {
    if (ReadFailed) {
      DEBUG((DEBUG_ERROR, "[%a]:[%dL]: Read Port:%x Core_Global_Reg fail.\n", Caller, Line, Port));
    } else {
      DEBUG((DEBUG_ERROR, "[%a]:[%dL]: Write Port:%x Core_Global_Reg fail.\n", Caller, Line, Port));
    }
  }
  return Status;
}

// Port counts across chips, so it is split into its chip and its position within that chip before
// the lookup. The cast makes the sum 64-bit: a large Offset can't wrap round to a low address.
EFI_STATUS EFIAPI Zema_Pcie_Rp_Cfg_Read(IN UINT32 Port, IN UINT32 Offset, OUT UINT32 *Value) {
  return PcieRead(PciePortChip(Port), PcieCorePortEntry(Port), PCIE_RP_CONFIG_IN_CORE_PORT + (UINT64)Offset,
                  Value);
}

EFI_STATUS EFIAPI Zema_Pcie_Rp_Cfg_Write(IN UINT32 Port, IN UINT32 Offset, IN UINT32 Value) {
  return PcieWrite(PciePortChip(Port), PcieCorePortEntry(Port), PCIE_RP_CONFIG_IN_CORE_PORT + (UINT64)Offset,
                   Value);
}

// Base is widened before the addition for the same reason: 0xFFFFFFF0 + 0x20 gives 0x100000010,
// not 0x10.
EFI_STATUS EFIAPI Zema_Pcie_Core_Port_Reg_Read(IN UINT32 Port, IN UINT32 Base, IN UINT32 Offset,
                                               OUT UINT32 *Value) {
  return PcieRead(PciePortChip(Port), PcieCorePortEntry(Port), (UINT64)Base + Offset, Value);
}

EFI_STATUS EFIAPI Zema_Pcie_Core_Port_Reg_Write(IN UINT32 Port, IN UINT32 Base, IN UINT32 Offset,
                                                IN UINT32 Value) {
  return PcieWrite(PciePortChip(Port), PcieCorePortEntry(Port), (UINT64)Base + Offset, Value);
}

// The block belongs to the core, so ports of one core reach the same registers through here.
EFI_STATUS EFIAPI Zema_Pcie_Core_Global_Reg_Read(IN UINT32 Port, IN UINT32 Offset, OUT UINT32 *Value) {
  return PcieRead(PciePortChip(Port), PcieCoreGlobalEntry(Port), Offset, Value);
}

// Replaces the whole word, including bits of the core's other ports. To change one port's bits, go
// through PcieCoreGlobalUpdate, which keeps the rest.
EFI_STATUS EFIAPI Zema_Pcie_Core_Global_Reg_Write(IN UINT32 Port, IN UINT32 Offset, IN UINT32 Value) {
  return PcieWrite(PciePortChip(Port), PcieCoreGlobalEntry(Port), Offset, Value);
}

EFI_STATUS EFIAPI Zema_Pcie_Pcs_Reg_Read(IN UINT32 Port, IN UINT32 Offset, OUT UINT32 *Value) {
  return PcieRead(PciePortChip(Port), PciePcsEntry(Port), Offset, Value);
}

EFI_STATUS EFIAPI Zema_Pcie_Pcs_Reg_Write(IN UINT32 Port, IN UINT32 Offset, IN UINT32 Value) {
  return PcieWrite(PciePortChip(Port), PciePcsEntry(Port), Offset, Value);
}

// The logged function and line are those of this wrapper, so the register offset is what tells one
// failed write from another.
EFI_STATUS EFIAPI Pcie_Pcs_Reg_Write(IN UINT32 Port, IN UINT32 Offset, IN UINT32 Value) {
  EFI_STATUS Status = Zema_Pcie_Pcs_Reg_Write(Port, Offset, Value);
  if (EFI_ERROR(Status)) {
    DEBUG((DEBUG_ERROR, "[%a]:[%dL]: write pcs Reg %x fail\n", __func__, __LINE__, Offset));
  }
  return Status;
}

EFI_STATUS EFIAPI Zema_Pcie_Apb_Reg_Read(IN UINT32 Chip, IN UINT32 Offset, OUT UINT32 *Value) {
  return PcieRead(Chip, PcieApbBase, Offset, Value);
}

EFI_STATUS EFIAPI Zema_Pcie_Apb_Reg_Write(IN UINT32 Chip, IN UINT32 Offset, IN UINT32 Value) {
  return PcieWrite(Chip, PcieApbBase, Offset, Value);
}

// The chip table places this block at the same distance below the PCS base as apb_base, so equal
// offsets in the two families reach the same register.
EFI_STATUS EFIAPI Zema_Pcie_Ap_Iob_Tx_Reg_Read(IN UINT32 Chip, IN UINT32 Offset, OUT UINT32 *Value) {
  return PcieRead(Chip, PcieApIobTx, Offset, Value);
}

EFI_STATUS EFIAPI Zema_Pcie_Ap_Iob_Tx_Reg_Write(IN UINT32 Chip, IN UINT32 Offset, IN UINT32 Value) {
  return PcieWrite(Chip, PcieApIobTx, Offset, Value);
}

// Offset is not checked against the block's size: 0x2000 from this base is already the start of
// ap_iob_rx_am.
EFI_STATUS EFIAPI Zema_Pcie_Ap_Iob_Rx_Com_Reg_Read(IN UINT32 Chip, IN UINT32 Offset, OUT UINT32 *Value) {
  return PcieRead(Chip, PcieApIobRxCom, Offset, Value);
}

EFI_STATUS EFIAPI Zema_Pcie_Ap_Iob_Rx_Com_Reg_Write(IN UINT32 Chip, IN UINT32 Offset, IN UINT32 Value) {
  return PcieWrite(Chip, PcieApIobRxCom, Offset, Value);
}

EFI_STATUS EFIAPI Zema_Pcie_Ap_Iob_Rx_Odr_Reg_Read(IN UINT32 Chip, IN UINT32 Offset, OUT UINT32 *Value) {
  return PcieRead(Chip, PcieApIobRxOdr, Offset, Value);
}

EFI_STATUS EFIAPI Zema_Pcie_Ap_Iob_Rx_Odr_Reg_Write(IN UINT32 Chip, IN UINT32 Offset, IN UINT32 Value) {
  return PcieWrite(Chip, PcieApIobRxOdr, Offset, Value);
}
