// The ports' link results in OemDisplay.

#include <Uefi.h>

#include <Guid/OemDisplay.h>
#include <Library/DebugLib.h>
#include <Library/UefiRuntimeServicesTableLib.h>

#include "PciePortList.h"

namespace {

// Attributes the stored variable must not keep; SetPcieLinkDisplayData strips them when it finds
// them.
constexpr UINT32 mKeptOffAttributes = EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_RUNTIME_ACCESS;

VOID FillDefaults(OEM_DISPLAY_DATA *Data) {
  for (UINTN Port = 0; Port < OEM_DISPLAY_PORT_COUNT; Port++) {
    Data->LinkUp[Port] = OEM_DISPLAY_DEFAULT_LINK_UP;
    Data->MaxLinkWidth[Port] = OEM_DISPLAY_DEFAULT_MAX_LINK_WIDTH;
    Data->LinkSpeed[Port] = OEM_DISPLAY_DEFAULT_LINK_SPEED;
  }
}

}  // namespace

// Updates one port inside a record shared by all ports: the stored copy is read first so that the
// other ports' results survive the write.
VOID EFIAPI SetPcieLinkDisplayData(IN UINT32 Port, IN UINT8 LinkUp, IN UINT8 MaxWidth, IN UINT8 Speed) {
  if (Port >= OEM_DISPLAY_PORT_COUNT) {
    DEBUG((DEBUG_ERROR, "[%a][%dL] no display data for port %d\n", __func__, __LINE__, Port));
    return;
  }
  OEM_DISPLAY_DATA Data;
  FillDefaults(&Data);
  UINT32 Attributes = OEM_DISPLAY_ATTRIBUTES;
  UINTN Size = sizeof(Data);
  EFI_STATUS Status = gRT->GetVariable((CHAR16 *)OEM_DISPLAY_NAME, &gOemDisplayGuid, &Attributes, &Size, &Data);
  if (EFI_ERROR(Status) || Size != sizeof(Data)) {
    // A copy of another size is unreadable as a whole, but it is there:
    // its attributes decide whether it must go first.
    if (Status != EFI_SUCCESS && Status != EFI_BUFFER_TOO_SMALL) {
      // After other failures, such as a variable that doesn't exist yet, the returned attributes
      // can't be relied on.
      Attributes = OEM_DISPLAY_ATTRIBUTES;
    }
    // Filled again because a shorter stored copy reads successfully and overwrites the start of
    // Data.
    FillDefaults(&Data);
    DEBUG((DEBUG_WARN, "Get DisplayData Error, Load Default Value.\n"));
  }

  Data.LinkUp[Port] = LinkUp;
  Data.MaxLinkWidth[Port] = MaxWidth;
  Data.LinkSpeed[Port] = Speed;

  // UEFI refuses to change the attributes of an existing variable, so it is deleted first, by a
  // zero-size write with its old attributes. Attributes 7 then become 2, boot-service access
  // alone.
  if ((Attributes & mKeptOffAttributes) != 0) {
    Status = gRT->SetVariable((CHAR16 *)OEM_DISPLAY_NAME, &gOemDisplayGuid, Attributes, 0, NULL);
    if (EFI_ERROR(Status)) {
      DEBUG((DEBUG_ERROR, "[%dL]Remove Attributes failed, Status: %r\n", __LINE__, Status));
    }
    Attributes &= ~mKeptOffAttributes;
  }
  Status = gRT->SetVariable((CHAR16 *)OEM_DISPLAY_NAME, &gOemDisplayGuid, Attributes, sizeof(Data), &Data);
  if (EFI_ERROR(Status)) {
    DEBUG((DEBUG_ERROR, "[%dL]Set PCIE Link Display Data Status Error, Status: %r\n", __LINE__, Status));
  }
}
