// The enabled-port list and the default configuration id of every port.

#include <Uefi.h>

#include <Library/BoardAccessLib.h>
#include <Library/DebugLib.h>
#include <Library/PciePortTableLib.h>
#include <Library/PlatformSupportLib.h>
#include <Library/SerdesAccessLib.h>
#include <Library/UefiRuntimeServicesTableLib.h>
#include <OemSetupVariables.h>

#include "PciePortList.h"

namespace {

// By width code (x2, x4, x8, x16, none) and link speed group (1, 2, 3,
// any other).
constexpr UINT8 mTableIds[5][4] = {
    {5, 3, 9, 5},
    {2, 10, 8, 2},
    {4, 1, 7, 1},
    {0, 0, 6, 0},
    {1, 1, 1, 1},
};
constexpr UINT32 mNoWidthRow = 4;
// For x8 this column differs from speed group 1: group 1 gives id 4, an unlisted group gives 1.
constexpr UINT32 mStandardGroupColumn = 3;
constexpr UINT8 mSpeedGroupMask = 0x0F;

static_assert(PCIE_PORT_LIST_ENTRIES == PCIE_PORT_INDEX_COUNT);

// OemConfig, or its defaults when it cannot be read; a stored copy shorter
// than the record keeps the defaults beyond its end.
VOID ReadOemConfig(OEM_CONFIG_DATA *Config) {
  InitOemConfigDefault(Config);
  UINTN Size = sizeof(*Config);
  EFI_STATUS Status = gRT->GetVariable((CHAR16 *)OEM_CONFIG_NAME, &gOemConfigGuid, NULL, &Size, Config);
  if (EFI_ERROR(Status)) {
    DEBUG((DEBUG_WARN, "[%a][%dL]GetVariable %r\n", "OemGetPciePortCfgMorvane", __LINE__, Status));
    // The refill drops whatever a failed read may have left in the record. A stored copy larger
    // than the record also fails the read, so it too counts as the defaults.
    InitOemConfigDefault(Config);
  }
}

}  // namespace

UINT32 EFIAPI PciePortTableId(IN UINT32 WidthCode, IN UINT32 SpeedGroup) {
  // Out-of-range inputs are mapped to the last row or column, so the lookup stays inside the
  // table. Width code 2 with group 3 reads row 2, column 2 and gives 7; width code 9 reads row 4
  // and gives 1 for every group.
  UINT32 Row = WidthCode <= PCIE_WIDTH_X16 ? WidthCode : mNoWidthRow;
  UINT32 Column = (SpeedGroup >= 1 && SpeedGroup <= 3) ? SpeedGroup - 1 : mStandardGroupColumn;
  return mTableIds[Row][Column];
}

VOID EFIAPI OemGetPciePortCfgMorvane(OUT UINT32 EnabledList[PCIE_PORT_LIST_ENTRIES],
                                     OUT UINT32 TableIds[PCIE_PORT_LIST_ENTRIES]) {
  DEBUG((DEBUG_INFO, "GetPciePortCfg Start.\n"));
  for (UINTN Port = 0; Port < PCIE_PORT_LIST_ENTRIES; Port++) {
    EnabledList[Port] = PCIE_PORT_NOT_ENABLED;
    TableIds[Port] = 0;
  }
  UINT32 PortCount = PCIE_ROOT_PORTS_PER_SOCKET * GetSocketNum();
  // The later loops, the setup one included, index by PortCount, so this bound keeps them inside
  // the lists.
  if (PortCount > PCIE_PORT_LIST_ENTRIES) {
    PortCount = PCIE_PORT_LIST_ENTRIES;
  }
  for (UINT32 Port = 0; Port < PortCount; Port++) {
    // The entry is the port's own index, not a flag: an enabled port 0 is stored as 0, so compare
    // with PCIE_PORT_NOT_ENABLED, not with zero.
    EnabledList[Port] = GetPortEnabled(Port) != 0 ? Port : PCIE_PORT_NOT_ENABLED;
    UINT8 PortConfig =
        BootConfigReadAt<UINT8>(GetPortLaneRecord(Port) + OFFSET_OF(SERDES_LANE_RECORD, PortConfig));
    TableIds[Port] = PciePortTableId(GetPortWidthCode(Port), PortConfig & mSpeedGroupMask);
  }

  // This loop has to stay ahead of the setup loop below; after it, the block would lose the ports
  // that setup turns off.
  for (UINT32 Port = 0; Port < PCIE_PORT_LIST_ENTRIES; Port++) {
    BootConfigWriteAt<UINT8>(BootConfigPcieEnabledPorts.Offset + Port, (UINT8)EnabledList[Port]);
    BootConfigWriteAt<UINT8>(BootConfigPcieMissedWidth.Offset + Port, BOOT_CONFIG_PCIE_WIDTH_NOT_MISSED);
    if (EnabledList[Port] != PCIE_PORT_NOT_ENABLED) {
      DEBUG((DEBUG_INFO, "Enable port num %d = %d. \n", Port, EnabledList[Port]));
    }
  }

  OEM_CONFIG_DATA Config;
  ReadOemConfig(&Config);
  for (UINT32 Port = 0; Port < PortCount; Port++) {
    // Only the list entry changes here; the port keeps its id in TableIds.
    if (Config.PciePortDresk[Port] == 0) {
      EnabledList[Port] = PCIE_PORT_NOT_ENABLED;
      DEBUG((DEBUG_INFO, "PCIE Port[%d] is disabled by Setup Variable\n", Port));
    }
  }
}
