// The registry version's key of the board's "bmc" section:
// "registryVersion", the attribute registry version the BMC holds and
// reports to both version queries; none unless the board gives one.

#pragma once

#include <optional>
#include <string>

#include "Host/Devices/Bmc/BmcServicePart.h"

namespace host {

class BmcRegistryVersionPart : public BmcServicePart {
 public:
  std::vector<std::string_view> Keys() const override { return {"registryVersion"}; }
  void Load(std::string_view key, const board::Json& value, const board::Where& where) override;
  void AddTo(BmcModel& bmc) const override;

 private:
  std::optional<std::string> version_;
};

}  // namespace host
