// The operation log has no board keys: it starts empty.

#pragma once

#include "Host/Devices/Bmc/BmcServicePart.h"

namespace host {

class BmcOperationLogPart : public BmcServicePart {
 public:
  void AddTo(BmcModel& bmc) const override;
};

}  // namespace host
