// The checks a filled record passes before it is kept, with the default
// labels of records the file gives none.

#include <Library/BaseLib.h>
#include <Library/BoardAccessLib.h>
#include <Library/DebugLib.h>
#include <Library/PrintLib.h>

#include "SilkParse.h"

namespace {

// The default label prefix by device type.
CONST CHAR8 *DefaultLabelPrefix(IN UINT8 DeviceType) {
  switch (DeviceType) {
    case SILK_DEVICE_TYPE_NVME_BAY:
      return "DISK";
    case SILK_DEVICE_TYPE_OCP_SLOT:
      return "ocp";
    // Unknown types share this prefix with PCIe slots.
    default:
      return "PCIe SLOT";
  }
}

// Formats a default label into Record's empty label field. A failure is
// logged; the record is kept all the same.
VOID SetDefaultLabel(IN OUT SILK_RECORD *Record, IN CONST CHAR8 *Caller, IN UINTN Line,
                     IN CONST CHAR8 *Format, ...) {
  VA_LIST Marker;
  VA_START(Marker, Format);
  UINTN Written = AsciiVSPrint(Record->Silk, sizeof(Record->Silk), Format, Marker);
  VA_END(Marker);
  if (Written == 0) {
    DEBUG((DEBUG_WARN, "[%a][%dL] AsciiSPrintS %r\n", Caller, (INT32)Line, EFI_BUFFER_TOO_SMALL));
  }
}

}  // namespace

BOOLEAN EFIAPI IsPcieSilkDataMembValidAfterMath(IN OUT BOARD_LABEL_PRIVATE_DATA *Private,
                                                IN OUT SILK_RECORD *Record) {
  if (Record->SlotId < SILK_FIRST_SLOT_ID || Record->SlotId > SILK_LAST_SLOT_ID) {
    return FALSE;
  }
  // The first bound depends on the board; the second keeps the index inside the per-socket map
  // whatever GetSocketNum returns.
  if (Record->Socket >= GetSocketNum() || Record->Socket >= SILK_MAX_SOCKETS) {
    return FALSE;
  }
  if (Record->RootPortDeviceId >= SILK_ROOT_PORTS_PER_SOCKET) {
    return FALSE;
  }
  // One bit for each root port: device 3 gives 0x8. The range test above has to come first, as
  // LShiftU64 takes counts below 64 only.
  UINT64 Port = LShiftU64(1, Record->RootPortDeviceId);
  if ((Private->PcieRootPortMap[Record->Socket] & Port) != 0) {
    return FALSE;
  }
  // Marked only after the last test that can refuse the record, so a refused one does not claim
  // the port.
  Private->PcieRootPortMap[Record->Socket] |= Port;

  // The label uses the number from the file, so it has to be set before SlotId is lowered: an NVMe
  // bay 3 without a label becomes "DISK3" and is stored as slot 2.
  if (Record->Silk[0] == '\0') {
    SetDefaultLabel(Record, __func__, __LINE__, "%a%d", DefaultLabelPrefix(Record->DeviceType),
                    (INT32)Record->SlotId);
  }
  Record->SlotId -= 1;
  return TRUE;
}

BOOLEAN EFIAPI IsMemSilkDataMembValidAfterMath(IN OUT BOARD_LABEL_PRIVATE_DATA *Private,
                                               IN OUT SILK_RECORD *Record) {
  if (Record->Socket >= GetSocketNumForLabels() || Record->Socket >= SILK_MAX_SOCKETS) {
    return FALSE;
  }
  if (Record->LogicalChannelId > SILK_LAST_LOGICAL_CHANNEL || Record->DimmId > SILK_LAST_DIMM_ID) {
    return FALSE;
  }
  // Two entries for each logical channel: channel 3, DIMM 1 is entry 7. The index is unique only
  // while DimmId is 0 or 1, so a larger SILK_LAST_DIMM_ID needs another factor here.
  BOOLEAN *Accepted =
      &Private->MemDimmMap[Record->Socket][Record->LogicalChannelId * 2 + Record->DimmId];
  if (*Accepted) {
    return FALSE;
  }
  *Accepted = TRUE;

  // Socket 0, logical channel 3, DIMM 1 gives "DIMM031".
  if (Record->Silk[0] == '\0') {
    SetDefaultLabel(Record, __func__, __LINE__, "DIMM%d%d%d", (INT32)Record->Socket,
                    (INT32)Record->LogicalChannelId, (INT32)Record->DimmId);
  }
  return TRUE;
}
