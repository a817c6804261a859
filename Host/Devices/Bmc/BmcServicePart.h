// The board side of one BMC service: the keys of the board's "bmc" section
// it reads, and how it adds its service to the BMC, set up as the board
// says. It lives in the service's folder beside the service; the table of
// them is Services/BmcServiceTable.cpp. A later file of an extends chain
// replaces a single value and appends to a list, as every part does.

#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include "Host/Board/BoardValues.h"

namespace host {

class BmcModel;

class BmcServicePart {
 public:
  virtual ~BmcServicePart() = default;
  // The keys of the "bmc" section this service reads.
  virtual std::vector<std::string_view> Keys() const { return {}; }
  virtual void Load(std::string_view /*key*/, const board::Json& /*value*/,
                    const board::Where& /*where*/) {}
  // Adds the service to bmc.
  virtual void AddTo(BmcModel& bmc) const = 0;
};

}  // namespace host
