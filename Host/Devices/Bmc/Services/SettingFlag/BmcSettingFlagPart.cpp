/*
 * Keeps the board's bool, false until loaded, and sets it on the service that AddTo creates.
 */
#include "Host/Devices/Bmc/Services/SettingFlag/BmcSettingFlagPart.h"

#include "Host/Devices/Bmc/Services/SettingFlag/BmcSettingFlag.h"

namespace host {

void BmcSettingFlagPart::Load(std::string_view, const board::Json& value, const board::Where& where) {
  changed_ = board::Bool(value, where);
}

void BmcSettingFlagPart::AddTo(BmcModel& bmc) const {
  bmc.AddService<BmcSettingFlag>().SetSettingFileChanged(changed_);
}

}  // namespace host
