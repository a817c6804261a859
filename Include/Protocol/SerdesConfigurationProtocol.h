// SerdesConfigurationProtocol: the SerDes configuration service that the
// board label driver (BoardLabelDxe) installs beside the silk-screen label
// service. It turns the per-slot split settings of the boot configuration
// block into lane-split modes in the SerDes lane records, tells callers
// which root ports a split slot spans, and clears the PXE enable of the
// slots whose PXE option is off.
//
// The members take no protocol pointer. The service's tables live in
// boot-services pool for the rest of the boot.

#pragma once

#include <Uefi.h>

#define SERDES_CONFIGURATION_PROTOCOL_GUID \
  { 0xD37DE7D1, 0xFE4E, 0x4D8A, { 0x82, 0xD6, 0xA2, 0x87, 0x6A, 0x74, 0x18, 0xDD } }

inline EFI_GUID gSerdesConfigurationProtocolGuid = SERDES_CONFIGURATION_PROTOCOL_GUID;

// The PCIe slots that have a PXE option.
#define SERDES_PXE_SLOT_COUNT 8

// Writes the lane-split modes of the split slots into the lane records.
// The SoC I/O driver calls it at its entry, before it reads the records to
// bring the SerDes up.
typedef VOID(EFIAPI *SERDES_UPDATE_CONFIGURATION)(VOID);

// *SplitSetting: the slot's split setting from the block (0 no split, 1
// x2 ports, 2 x4, 3 x8). When it is not 0, PortRange[0] and PortRange[1]
// are the first and the last port index (socket x 20 + root port) the slot
// spans; with 0 PortRange is left as it is. Always EFI_SUCCESS.
typedef EFI_STATUS(EFIAPI *SERDES_GET_PORT_LANE_INFO)(IN UINT8 Slot, OUT UINT8 *SplitSetting,
                                                      IN OUT UINT32 PortRange[2]);

// Options[t] is slot t's PXE option (OemConfig1 PcieSlotPxeControl): 0
// clears the PXE enable byte of the slot's root port, 1 sets it, any other
// value leaves it.
typedef EFI_STATUS(EFIAPI *SERDES_SET_PCIE_SLOT_PXE_CONTROL)(
    IN UINT8 Options[SERDES_PXE_SLOT_COUNT]);

typedef struct {
  SERDES_UPDATE_CONFIGURATION UpdateSerdesConfiguration;
  SERDES_GET_PORT_LANE_INFO GetPortLaneInfo;
  SERDES_SET_PCIE_SLOT_PXE_CONTROL SetPcieSlotPxeControl;
} SERDES_CONFIGURATION_PROTOCOL;
