// Which CPU0 PCIe port menus the registry leaves out: the ports that the
// lane split of the setup UI (Setup bytes 90 and 91) merges into a wider
// port do not exist on their own.

#include <Library/BaseLib.h>
#include <Library/DebugLib.h>

#include "RegistryPublishInternal.h"

namespace {

constexpr UINT32 Port(UINT8 Number) { return 1u << Number; }

// Setup byte 90 (Quilan6Config): 0 one x8 link, 1 two x4 links.
constexpr UINT32 mHiddenByQuilan6[] = {Port(5) | Port(6) | Port(7), Port(5) | Port(7)};
constexpr UINT32 mHiddenByQuilan6Otherwise = 0;

// Setup byte 91 (Quilan8Config): 0 x16, 1 two x8, 2 four x4.
constexpr UINT32 mHiddenByQuilan8[] = {
    Port(9) | Port(10) | Port(11) | Port(12) | Port(13) | Port(14) | Port(15) | Port(19),
    Port(9) | Port(10) | Port(11) | Port(13) | Port(14) | Port(15) | Port(19),
    Port(9) | Port(11) | Port(13) | Port(15) | Port(19)};
constexpr UINT32 mHiddenByQuilan8Otherwise = Port(19);

// The port number of a CPU0 PCIe port menu name, or FALSE when MenuName is
// no such menu.
BOOLEAN Cpu0PortOfMenu(CONST CHAR8 *MenuName, UINTN *PortNumber) {
  constexpr UINTN PrefixLength = sizeof(CPU0_PCIE_PORT_MENU_PREFIX) - 1;
  if (AsciiStrnCmp(MenuName, CPU0_PCIE_PORT_MENU_PREFIX, PrefixLength) != 0) {
    return FALSE;
  }
  CONST CHAR8 *Digits = MenuName + PrefixLength;
  UINTN Number = 0;
  UINTN Count = 0;
  for (; Count < 2 && Digits[Count] >= '0' && Digits[Count] <= '9'; Count++) {
    Number = Number * 10 + (UINTN)(Digits[Count] - '0');
  }
  if (Count == 0 || Digits[Count] != '\0' || Number >= CPU0_PCIE_PORT_COUNT ||
      (Count == 2 && Digits[0] == '0')) {
    return FALSE;
  }
  *PortNumber = Number;
  return TRUE;
}

// The ports hidden by the two lane-split bytes.
UINT32 HiddenCpu0PortMenus(UINT8 Quilan6Config, UINT8 Quilan8Config) {
  UINT32 Hidden = Quilan6Config < ARRAY_SIZE(mHiddenByQuilan6) ? mHiddenByQuilan6[Quilan6Config]
                                                               : mHiddenByQuilan6Otherwise;
  Hidden |= Quilan8Config < ARRAY_SIZE(mHiddenByQuilan8) ? mHiddenByQuilan8[Quilan8Config]
                                                         : mHiddenByQuilan8Otherwise;
  return Hidden;
}

}  // namespace

UINT32 EFIAPI ReadHiddenCpu0PortMenus(VOID) {
  SETUP_VAR_DATA Setup;
  EFI_STATUS Status = ReadSetupRecord(&Setup);
  if (EFI_ERROR(Status)) {
    DEBUG((DEBUG_ERROR, "[%a][%d]GetVariable Status :%r.\n", __func__, __LINE__, Status));
    return 0;
  }
  return HiddenCpu0PortMenus(Setup.Quilan6Config, Setup.Quilan8Config);
}

BOOLEAN EFIAPI IsHiddenPortMenu(IN CONST CHAR8 *MenuName, IN UINT32 Hidden) {
  UINTN PortNumber;
  if (MenuName == NULL || !Cpu0PortOfMenu(MenuName, &PortNumber)) {
    return FALSE;
  }
  return (Hidden & Port((UINT8)PortNumber)) != 0 ? TRUE : FALSE;
}
