/*
 * Serves one bool over two OEM commands, one that reports it as a byte and one that clears it.
 * Neither handler looks at its payload, so a request of another length is answered alike.
 */
#include "Host/Devices/Bmc/Services/SettingFlag/BmcSettingFlag.h"

namespace host {
namespace {

constexpr uint8_t kSubChangeFinished = 0x0B;
constexpr uint8_t kSubFileChanged = 0x0C;

}  // namespace

void BmcSettingFlag::Register(BmcModel& bmc) {
  bmc.SetOemHandler(ipmi_oem::kBiosService, kSubChangeFinished,
                    [this](const IpmiRequest&, std::span<const uint8_t>) {
                      setting_file_changed_ = false;
                      // Counts each report, also one that finds the flag already clear.
                      ++change_finished_count_;
                      return IpmiResponse::Code(ipmi_cc::kOk);
                    });
  bmc.SetOemHandler(
      ipmi_oem::kBiosService, kSubFileChanged,
      [this](const IpmiRequest&, std::span<const uint8_t>) {
        return IpmiResponse{ipmi_cc::kOk, {static_cast<uint8_t>(setting_file_changed_ ? 1 : 0)}};
      });
}

}  // namespace host
