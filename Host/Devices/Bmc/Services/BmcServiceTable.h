// The services of the BMC as a board has it, each with its board side.

#pragma once

#include <memory>
#include <vector>

#include "Host/Devices/Bmc/BmcServicePart.h"

namespace host {

// In the order the BMC adds them (the order of their output files).
std::vector<std::unique_ptr<BmcServicePart>> MakeBmcServiceParts();

}  // namespace host
