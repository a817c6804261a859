/*
 * Recognises two OEM setup variables by name and GUID and produces their default contents by
 * running the firmware's own initialisers over a buffer. The yes-or-no question runs no
 * initialiser, so it can be asked while a board is still being read; the filling has to wait for a
 * machine.
 */
#include "Host/Board/Variables/SetupDefaults.h"

#include <Library/PlatformSupport/OemSetupReader.h>
#include <OemSetupVariables.h>

#include <cstring>

namespace host::board {
namespace {

bool Is(const std::u16string& name, const EFI_GUID& guid, const char16_t* expected_name,
        const EFI_GUID& expected_guid) {
  // Both must match: the right name under another GUID is a different variable.
  return name == expected_name && std::memcmp(&guid, &expected_guid, sizeof(EFI_GUID)) == 0;
}

}  // namespace

bool HasBuiltInSetupDefaults(const std::u16string& name, const EFI_GUID& guid) {
  return Is(name, guid, OEM_CONFIG_NAME, gOemConfigGuid) || Is(name, guid, OEM_CONFIG1_NAME, gOemConfig1Guid);
}

std::optional<std::vector<uint8_t>> BuiltInSetupDefaults(const std::u16string& name, const EFI_GUID& guid) {
  if (Is(name, guid, OEM_CONFIG_NAME, gOemConfigGuid)) {
    // The vector starts zeroed and has exactly the structure's size, so a byte the initialiser
    // does not write stays zero.
    std::vector<uint8_t> image(sizeof(OEM_CONFIG_DATA));
    InitOemConfigDefault(reinterpret_cast<OEM_CONFIG_DATA*>(image.data()));
    return image;
  }
  if (Is(name, guid, OEM_CONFIG1_NAME, gOemConfig1Guid)) {
    std::vector<uint8_t> image(sizeof(OEM_CONFIG_DATA_1));
    InitOemConfig1Default(reinterpret_cast<OEM_CONFIG_DATA_1*>(image.data()));
    return image;
  }
  return std::nullopt;
}

}  // namespace host::board
