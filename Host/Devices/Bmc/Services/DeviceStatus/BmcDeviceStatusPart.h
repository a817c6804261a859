// The device status records have no board keys: the BMC starts with none.

#pragma once

#include "Host/Devices/Bmc/BmcServicePart.h"

namespace host {

class BmcDeviceStatusPart : public BmcServicePart {
 public:
  void AddTo(BmcModel& bmc) const override;
};

}  // namespace host
