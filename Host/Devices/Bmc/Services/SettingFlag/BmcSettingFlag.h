// The BMC's setting-file flag: whether the setting file (27) is to be read,
// the answer to the file-changed query (OEM 0x92 sub-command 0x0C), cleared
// by change finished (sub-command 0x0B).

#pragma once

#include <cstdint>
#include <string_view>

#include "Host/Devices/Bmc/BmcModel.h"

namespace host {

class BmcSettingFlag : public BmcService {
 public:
  static constexpr std::string_view kName = "setting flag";

  std::string_view Name() const override { return kName; }
  void Register(BmcModel& bmc) override;

  void SetSettingFileChanged(bool changed) { setting_file_changed_ = changed; }
  bool setting_file_changed() const { return setting_file_changed_; }
  uint32_t change_finished_count() const { return change_finished_count_; }

 private:
  bool setting_file_changed_ = false;
  uint32_t change_finished_count_ = 0;
};

}  // namespace host
