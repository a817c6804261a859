// The lane tables by lane-split mode and the root-port-to-macro map.

#include <Uefi.h>

#include <Library/PciePortTableLib.h>

namespace {

// Present alone says whether a slot has a port; the width code describes the link of a present
// one.
typedef struct {
  UINT8 Present;
  UINT8 WidthCode;
} LANE_SLOT;

// In the tables a wide port sits in its first slot and the slots it covers are None: mode 3 has x4
// in slot 0 and None in slot 1.
constexpr LANE_SLOT None = {0, PCIE_WIDTH_NONE};
constexpr LANE_SLOT X2 = {1, PCIE_WIDTH_X2};
constexpr LANE_SLOT X4 = {1, PCIE_WIDTH_X4};
constexpr LANE_SLOT X8 = {1, PCIE_WIDTH_X8};
constexpr LANE_SLOT X16 = {1, PCIE_WIDTH_X16};

// By mode (0..6) and slot.
constexpr LANE_SLOT mLaneTables[PCIE_LANE_SPLIT_MAX_MODE + 1][PCIE_LANE_GROUP_SLOTS] = {
    {None, None, None, None, None, None, None, None},
    {X16, None, None, None, None, None, None, None},
    {X8, None, None, None, X8, None, None, None},
    {X4, None, X4, None, X4, None, X4, None},
    {X2, X2, X2, X2, X2, X2, X2, X2},
    {X4, None, X2, X2, X4, None, X2, X2},
    {X2, X2, X4, None, X2, X2, X4, None},
};

constexpr UINT8 mRootPortMacro[PCIE_ROOT_PORTS_PER_SOCKET] = {5, 5, 5,  5,  6, 6, 6, 6, 8, 8,
                                                              8, 8, 7, 7, 10, 10, 4, 4, 9, 9};

}  // namespace

// The remainder lets both sockets share one map: port 25 is position 5, on macro 6.
UINT32 EFIAPI PcieRootPortMacro(IN UINT32 Port) {
  return mRootPortMacro[Port % PCIE_ROOT_PORTS_PER_SOCKET];
}

// Both outputs are written on every call, so both pointers must be valid. Mode 5, slot 2 gives a
// present x2 port.
VOID EFIAPI PcieLaneTableLookup(IN UINT8 LaneSplit, IN UINT32 Slot, OUT UINT8 *Present,
                                OUT UINT32 *WidthCode) {
  // A mode beyond the tables is no mode: its ports are absent.
  LANE_SLOT Entry = (LaneSplit <= PCIE_LANE_SPLIT_MAX_MODE && Slot < PCIE_LANE_GROUP_SLOTS)
                        ? mLaneTables[LaneSplit][Slot]
                        : None;
  *Present = Entry.Present;
  *WidthCode = Entry.WidthCode;
}
