/*
 * Looks a GUID up by value in a fixed table of well-known globals and returns the identifier the
 * code uses for it. The table is built by a macro that takes both the address and the spelling
 * from one token, so a name can't drift from its GUID.
 */
#include "Host/DxeSim/GuidNames.h"

#include <Guid/Acpi.h>
#include <Guid/DxeServices.h>
#include <Guid/EventGroup.h>
#include <Guid/GlobalVariable.h>
#include <Guid/HobList.h>
#include <Guid/ImageAuthentication.h>
#include <Guid/SmBios.h>
#include <Protocol/AcpiSystemDescriptionTable.h>
#include <Protocol/AcpiTable.h>
#include <Protocol/DevicePath.h>
#include <Protocol/DriverBinding.h>
#include <Protocol/FlashUpdate.h>
#include <Protocol/HiiDatabase.h>
#include <Protocol/HiiString.h>
#include <Protocol/LoadedImage.h>
#include <Protocol/Pcd.h>
#include <Protocol/SerialIo.h>
#include <Protocol/Silk.h>
#include <Protocol/SimpleTextIn.h>
#include <Protocol/SimpleTextOut.h>
#include <Protocol/Smbios.h>
#include <Protocol/ZemaSpiFlash.h>

#include <cstring>

namespace host::sim {
namespace {

// Holds the address of the global, not a copy, so the value compared is the one the global has at
// lookup time.
struct Known {
  const EFI_GUID* guid;
  const char* name;
};

// The # operator keeps the argument's spelling, so each entry's name is exactly the identifier
// written in the list. A new GUID needs its header included above and one line here.
#define KNOWN(Global) {&Global, #Global}
const Known kKnown[] = {
    KNOWN(gEfiLoadedImageProtocolGuid),
    KNOWN(gEfiLoadedImageDevicePathProtocolGuid),
    KNOWN(gEfiDevicePathProtocolGuid),
    KNOWN(gEfiDriverBindingProtocolGuid),
    KNOWN(gEfiSimpleTextOutProtocolGuid),
    KNOWN(gEfiSimpleTextInProtocolGuid),
    KNOWN(gEfiSerialIoProtocolGuid),
    KNOWN(gPcdProtocolGuid),
    KNOWN(gEfiSmbiosProtocolGuid),
    KNOWN(gEfiAcpiTableProtocolGuid),
    KNOWN(gEfiAcpiSdtProtocolGuid),
    KNOWN(gEfiHiiDatabaseProtocolGuid),
    KNOWN(gEfiHiiStringProtocolGuid),
    KNOWN(gEfiGlobalVariableGuid),
    KNOWN(gEfiImageSecurityDatabaseGuid),
    KNOWN(gEfiEventReadyToBootGuid),
    KNOWN(gEfiEventExitBootServicesGuid),
    KNOWN(gEfiEndOfDxeEventGroupGuid),
    KNOWN(gEfiHobListGuid),
    KNOWN(gEfiDxeServicesTableGuid),
    KNOWN(gEfiAcpi20TableGuid),
    KNOWN(gEfiSmbios3TableGuid),
    KNOWN(gZemaSpiFlashProtocolGuid),
    KNOWN(gFlashUpdateProtocolGuid),
    KNOWN(gSilkProtocolGuid),
};
#undef KNOWN

}  // namespace

std::string GuidName(const EFI_GUID& guid) {
  for (const Known& k : kKnown) {
    // A bytewise compare is enough because EFI_GUID has 16 bytes and no padding. The first match
    // wins if two globals share a value.
    if (std::memcmp(k.guid, &guid, sizeof(guid)) == 0) return k.name;
  }
  return {};
}

}  // namespace host::sim
