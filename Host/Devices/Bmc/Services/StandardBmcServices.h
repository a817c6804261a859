// The services of the BMC as a board has it: what dxe-sim's BMC and the
// tests that build a BMC by hand start from. Their headers come with this
// one.

#pragma once

#include "Host/Devices/Bmc/BmcModel.h"
#include "Host/Devices/Bmc/Services/FileStore/BmcFileStore.h"
#include "Host/Devices/Bmc/Services/OperationLog/BmcOperationLog.h"
#include "Host/Devices/Bmc/Services/RegistryVersion/BmcRegistryVersion.h"
#include "Host/Devices/Bmc/Services/SettingFlag/BmcSettingFlag.h"

namespace host {

// Adds the services of the table (Services/BmcServiceTable.cpp: the file
// store, the operation log, the setting-file flag, the attribute registry
// version and the administrator password hand-over), as a board without
// BMC settings has them.
void AddStandardBmcServices(BmcModel& bmc);

}  // namespace host
