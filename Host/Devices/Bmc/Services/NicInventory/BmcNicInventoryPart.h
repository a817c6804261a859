// The NIC inventory's key of the board's "bmc" section: "nicFruIds", a
// list of { "device": n, "fruId": n }, the FRU identifier the BMC answers
// for each NIC device (1 the NIC of socket 0, 2 that of another socket);
// none unless the board gives them. A later file adds to the list, an entry
// of a device replacing an earlier one.

#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "Host/Devices/Bmc/BmcServicePart.h"

namespace host {

class BmcNicInventoryPart : public BmcServicePart {
 public:
  std::vector<std::string_view> Keys() const override { return {"nicFruIds"}; }
  void Load(std::string_view key, const board::Json& value, const board::Where& where) override;
  void AddTo(BmcModel& bmc) const override;

 private:
  std::vector<std::pair<uint8_t, uint8_t>> fru_ids_;  // device, FRU identifier
};

}  // namespace host
