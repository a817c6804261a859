// The attribute registry version the BMC holds, the answer to both forms of
// the version query (replies after the enterprise number):
//   form 1  0x92 sub-command 0x5C, payload 0x00 0x06: 0x00, then the text
//   form 2  0x93 sub-command 0x38, payload 0x52 0x00 0x01 0xFF 0x00 0x00
//           0x06 0x00: five zero bytes, then the text
// The text goes out as set, so one of other than five characters gives a
// reply of another length. Without a version (the default) both forms are
// answered 0xCB, requested data not present; another payload is answered
// 0xCC. A later SetOemHandler (0x93, 0x38) replaces the form-2 answer.

#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "Host/Devices/Bmc/BmcModel.h"

namespace host {

class BmcRegistryVersion : public BmcService {
 public:
  static constexpr std::string_view kName = "registry version";

  std::string_view Name() const override { return kName; }
  void Register(BmcModel& bmc) override;

  void SetRegistryVersion(std::string version) { registry_version_ = std::move(version); }
  void ClearRegistryVersion() { registry_version_.reset(); }
  const std::optional<std::string>& registry_version() const { return registry_version_; }

 private:
  IpmiResponse Answer(std::span<const uint8_t> payload, std::span<const uint8_t> expected,
                      size_t padding) const;

  std::optional<std::string> registry_version_;
};

}  // namespace host
