// Names of the GUIDs a report shows, so a reader sees
// "gEfiLoadedImageProtocolGuid" rather than only its value.

#pragma once

#include <string>

#include <Uefi.h>

namespace host::sim {

// The global's name of a known GUID, else "".
std::string GuidName(const EFI_GUID& guid);

}  // namespace host::sim
