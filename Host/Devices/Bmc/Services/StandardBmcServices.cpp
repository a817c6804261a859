#include "Host/Devices/Bmc/Services/StandardBmcServices.h"

namespace host {

void AddStandardBmcServices(BmcModel& bmc) {
  bmc.AddService<BmcFileStore>();
  bmc.AddService<BmcOperationLog>();
  bmc.AddService<BmcSettingFlag>();
  bmc.AddService<BmcRegistryVersion>();
}

}  // namespace host
