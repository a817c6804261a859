// Which PCIe slots hold a card, and the PXE bytes and options of the
// slots: the slot step of the PCIe initialisation.

#include <Uefi.h>

#include <Library/BootConfigBlockLib.h>
#include <Library/DebugLib.h>
#include <Library/PlatformSupportLib.h>
#include <Library/UefiBootServicesTableLib.h>
#include <Library/UefiRuntimeServicesTableLib.h>
#include <OemSetupVariables.h>
#include <Protocol/MbaProtocol.h>

#include "PciePortList.h"

namespace {

// The sockets whose slot tables are asked for.
constexpr UINT8 mSlotTableSockets = 3;
constexpr UINT8 mPxeOptionOn = 1;

// GetPxeControlInfo indexes the stored options with the SerDes slot count, so the two counts must
// agree.
static_assert(SERDES_PXE_SLOT_COUNT == OEM_CONFIG1_PCIE_SLOT_PXE_CONTROL_COUNT);

// One socket's PCIe slot table: the installer's list, else the one a
// filler put in its place.
EFI_STATUS GetSlotTable(MBA_PROTOCOL *Mba, UINT8 Socket, MBA_SLOT_ENTRY **Table, UINT8 *Count,
                        BOOLEAN *CallerMustFree) {
  // Starting from an error makes an absent installer function take the same fallback as a failed
  // one.
  EFI_STATUS Status = EFI_UNSUPPORTED;
  if (Mba->GetInstallerPcieSlotList != NULL) {
    Status = Mba->GetInstallerPcieSlotList(Socket, Table, Count, CallerMustFree);
  }
  // Success from the installer's list is final, even with no entries. After a failure the outputs
  // are reset, so that no stale pointer or free request from the first call reaches the caller.
  if (!EFI_ERROR(Status)) {
    return Status;
  }
  *Table = NULL;
  *Count = 0;
  *CallerMustFree = FALSE;
  return Mba->GetPcieSlotList != NULL ? Mba->GetPcieSlotList(Socket, Table, Count, CallerMustFree)
                                      : EFI_UNSUPPORTED;
}

// All sockets mark the same array by slot id, so an id listed twice, in one table or in two,
// simply sets the same byte again.
VOID MarkSlots(UINT8 Socket, CONST MBA_SLOT_ENTRY *Table, UINT8 Count, UINT8 *SlotExist) {
  if (Table == NULL) {
    DEBUG((DEBUG_WARN, "[%a] Socket %d slot table of %d entries is missing\n", "GetPcieSlotInfo2P", Socket, Count));
    return;
  }
  for (UINT8 Index = 0; Index < Count; Index++) {
    UINT8 SlotId = Table[Index].SlotId;
    if (SlotId >= OEM_PCIE_SLOT_COUNT) {
      DEBUG((DEBUG_WARN, "[%a] Socket %d slot id %d is beyond the slot-exist data, skipped\n",
             "GetPcieSlotInfo2P", Socket, SlotId));
      continue;
    }
    SlotExist[SlotId] = 1;
  }
}

}  // namespace

// Without the protocol the array stays as the caller passed it, so the caller must clear it first,
// as OemPcieSlotInfoAndPxe does.
VOID EFIAPI GetPcieSlotInfo2P(IN OUT UINT8 SlotExist[OEM_PCIE_SLOT_COUNT]) {
  MBA_PROTOCOL *Mba = NULL;
  EFI_STATUS Status = gBS->LocateProtocol(&gMbaProtocolGuid, NULL, (VOID **)&Mba);
  if (EFI_ERROR(Status) || Mba == NULL) {
    DEBUG((DEBUG_WARN, "[%a][%dL]LocateMbaProtocol Status:%r\n", "GetPcieSlotInfo2P", __LINE__, Status));
    return;
  }
  for (UINT8 Socket = 0; Socket < mSlotTableSockets; Socket++) {
    // These are renewed for each socket, so a table freed in one pass can't be seen, or freed
    // again, in the next.
    MBA_SLOT_ENTRY *Table = NULL;
    UINT8 Count = 0;
    BOOLEAN CallerMustFree = FALSE;
    Status = GetSlotTable(Mba, Socket, &Table, &Count, &CallerMustFree);
    if (EFI_ERROR(Status)) {
      DEBUG((DEBUG_WARN, "[%a]Get Socket %d SlotTable Status:%r\n", "GetPcieSlotInfo2P", Socket, Status));
      continue;
    }
    MarkSlots(Socket, Table, Count, SlotExist);
    // The free has to follow MarkSlots, which reads the table.
    if (CallerMustFree && Table != NULL) {
      gBS->FreePool(Table);
    }
  }
}

VOID EFIAPI GetPxeControlInfo(OUT UINT8 Options[SERDES_PXE_SLOT_COUNT]) {
  OEM_CONFIG_DATA_1 Config = {};
  UINTN Size = sizeof(Config);
  EFI_STATUS Status = gRT->GetVariable((CHAR16 *)OEM_CONFIG1_NAME, &gOemConfig1Guid, NULL, &Size, &Config);
  // A failure doesn't return here: the loop below then turns every option on.
  if (EFI_ERROR(Status)) {
    DEBUG((DEBUG_WARN, "[%a][%dL]GetVariable OEM_CONFIG_NAME_1 Status:%r\n", "GetPxeControlInfo", __LINE__,
           Status));
  }
  for (UINTN Slot = 0; Slot < SERDES_PXE_SLOT_COUNT; Slot++) {
    // A stored copy that ends before a slot's option leaves it at its
    // default, on.
    BOOLEAN Stored = !EFI_ERROR(Status) && OEM_CONFIG1_PCIE_SLOT_PXE_CONTROL + Slot < Size;
    Options[Slot] = Stored ? Config.PcieSlotPxeControl[Slot] : mPxeOptionOn;
  }
}

VOID EFIAPI OemPcieSlotInfoAndPxe(VOID) {
  OEM_PCIE_SLOT_EXIST_DATA SlotExistData = {};
  GetPcieSlotInfo2P(SlotExistData.SlotExist);
  UINT8 Options[SERDES_PXE_SLOT_COUNT];
  GetPxeControlInfo(Options);

  EFI_STATUS Status = gRT->SetVariable((CHAR16 *)OEM_PCIE_SLOT_EXIST_DATA_NAME, &gOemPcieSlotExistDataGuid,
                                       OEM_PCIE_SLOT_EXIST_DATA_ATTRIBUTES, sizeof(SlotExistData), &SlotExistData);
  // A failed store is only logged; the PXE steps below don't depend on it.
  if (EFI_ERROR(Status)) {
    DEBUG((DEBUG_ERROR, "SetVariable OEM_PCIE_SLOT_EXIST_DATA Status:%r\n", Status));
  }

  // This must come before SetPcieSlotPxeControl, or it would switch PXE back on for ports the
  // options had turned off.
  for (UINTN Port = 0; Port < BOOT_CONFIG_PCIE_PORT_COUNT; Port++) {
    BootConfigWriteAt<UINT8>(BootConfigPciePxeEnable.Offset + Port, BOOT_CONFIG_PCIE_PXE_ENABLED);
  }

  SERDES_CONFIGURATION_PROTOCOL *Serdes = NULL;
  Status = gBS->LocateProtocol(&gSerdesConfigurationProtocolGuid, NULL, (VOID **)&Serdes);
  if (EFI_ERROR(Status) || Serdes == NULL || Serdes->SetPcieSlotPxeControl == NULL) {
    // The lookup can succeed while the service or its function is absent; the log then shows
    // EFI_UNSUPPORTED instead of success. PXE stays enabled on every port in that case.
    DEBUG((DEBUG_WARN, "Update Pcie Pxe Control Status = %r \n", EFI_ERROR(Status) ? Status : EFI_UNSUPPORTED));
    return;
  }
  Serdes->SetPcieSlotPxeControl(Options);
}
