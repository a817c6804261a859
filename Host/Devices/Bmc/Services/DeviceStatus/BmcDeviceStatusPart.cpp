/*
 * Puts the device status service into a BMC model when the board is assembled.
 */
#include "Host/Devices/Bmc/Services/DeviceStatus/BmcDeviceStatusPart.h"

#include "Host/Devices/Bmc/Services/DeviceStatus/BmcDeviceStatus.h"

namespace host {

void BmcDeviceStatusPart::AddTo(BmcModel& bmc) const { bmc.AddService<BmcDeviceStatus>(); }

}  // namespace host
