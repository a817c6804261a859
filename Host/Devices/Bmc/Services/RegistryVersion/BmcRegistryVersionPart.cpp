/*
 * Carries an optional version text from the board settings to the service that AddTo creates.
 */
#include "Host/Devices/Bmc/Services/RegistryVersion/BmcRegistryVersionPart.h"

#include "Host/Devices/Bmc/Services/RegistryVersion/BmcRegistryVersion.h"

namespace host {

void BmcRegistryVersionPart::Load(std::string_view, const board::Json& value, const board::Where& where) {
  version_ = board::Text(value, where);
}

void BmcRegistryVersionPart::AddTo(BmcModel& bmc) const {
  BmcRegistryVersion& service = bmc.AddService<BmcRegistryVersion>();
  // Without the key the service is still added and answers both queries with 0xCB.
  if (version_) service.SetRegistryVersion(*version_);
}

}  // namespace host
