// The setting flag's key of the board's "bmc" section: "settingFileChanged",
// the answer to the setting-file query until the change is reported
// finished (false unless the board says so).

#pragma once

#include "Host/Devices/Bmc/BmcServicePart.h"

namespace host {

class BmcSettingFlagPart : public BmcServicePart {
 public:
  std::vector<std::string_view> Keys() const override { return {"settingFileChanged"}; }
  void Load(std::string_view key, const board::Json& value, const board::Where& where) override;
  void AddTo(BmcModel& bmc) const override;

 private:
  bool changed_ = false;
};

}  // namespace host
