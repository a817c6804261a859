// The port queries: the port tables when Setup can be read, else the lane
// record of the port's macro.

#include <Uefi.h>

#include <Library/BootConfigBlockLib.h>
#include <Library/PciePortTableLib.h>
#include <Library/SerdesAccessLib.h>

namespace {

UINT8 LaneRecordByte(UINT32 Port, UINTN Field) {
  return BootConfigReadAt<UINT8>(GetPortLaneRecord(Port) + Field);
}

// Whether the lane record's function code marks a macro of PCIe ports.
BOOLEAN LaneRecordCarriesPcie(UINT32 Port) {
  UINT8 Code = LaneRecordByte(Port, OFFSET_OF(SERDES_LANE_RECORD, FunctionCode));
  return Code == PCIE_LANE_RECORD_PCIE_CODE_A || Code == PCIE_LANE_RECORD_PCIE_CODE_B;
}

// The port's slot under its lane record's lane-split mode.
VOID LaneSlotOfPort(UINT32 Port, UINT8 *Present, UINT32 *WidthCode) {
  PcieLaneTableLookup(LaneRecordByte(Port, OFFSET_OF(SERDES_LANE_RECORD, LaneSplit)),
                      (Port % PCIE_ROOT_PORTS_PER_SOCKET) % PCIE_LANE_GROUP_SLOTS, Present,
                      WidthCode);
}

}  // namespace

UINTN EFIAPI GetPortLaneRecord(IN UINT32 Port) {
  if (Port >= PCIE_PORT_INDEX_COUNT) {
    return SERDES_LANE_RECORD_NONE;
  }
  return GetSerdesLaneRecord(Port / PCIE_ROOT_PORTS_PER_SOCKET, PcieRootPortMacro(Port));
}

UINT8 EFIAPI GetPortEnabled(IN UINT32 Port) {
  UINT8 Enabled = 0;
  if (!EFI_ERROR(GetPciePortCfgFromSetup(Port, &Enabled, NULL))) {
    return Enabled;
  }
  if (!LaneRecordCarriesPcie(Port)) {
    return 0;
  }
  UINT32 WidthCode;
  LaneSlotOfPort(Port, &Enabled, &WidthCode);
  return Enabled;
}

UINT32 EFIAPI GetPortWidthCode(IN UINT32 Port) {
  if (GetPortEnabled(Port) == 0) {
    return PCIE_WIDTH_NONE;
  }
  UINT8 Enabled = 0;
  UINT32 WidthCode = PCIE_WIDTH_NONE;
  if (EFI_ERROR(GetPciePortCfgFromSetup(Port, &Enabled, &WidthCode))) {
    LaneSlotOfPort(Port, &Enabled, &WidthCode);
  }
  return WidthCode;
}
