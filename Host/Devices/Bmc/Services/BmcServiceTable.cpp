/*
 * Creates one board part for each service a board's BMC has. BmcPart searches this list for the
 * owner of a key and later walks it in the same order to add the services, so a part left out here
 * has its keys refused as unknown and its service never added, and moving a line reorders the
 * output files.
 */
#include "Host/Devices/Bmc/Services/BmcServiceTable.h"

#include "Host/Devices/Bmc/Services/DeviceStatus/BmcDeviceStatusPart.h"
#include "Host/Devices/Bmc/Services/AdminPassword/BmcAdminPasswordPart.h"
#include "Host/Devices/Bmc/Services/FileStore/BmcFileStorePart.h"
#include "Host/Devices/Bmc/Services/NicInventory/BmcNicInventoryPart.h"
#include "Host/Devices/Bmc/Services/OperationLog/BmcOperationLogPart.h"
#include "Host/Devices/Bmc/Services/RegistryVersion/BmcRegistryVersionPart.h"
#include "Host/Devices/Bmc/Services/SettingFlag/BmcSettingFlagPart.h"

namespace host {

std::vector<std::unique_ptr<BmcServicePart>> MakeBmcServiceParts() {
  std::vector<std::unique_ptr<BmcServicePart>> parts;
  parts.push_back(std::make_unique<BmcFileStorePart>());
  parts.push_back(std::make_unique<BmcOperationLogPart>());
  parts.push_back(std::make_unique<BmcSettingFlagPart>());
  parts.push_back(std::make_unique<BmcRegistryVersionPart>());
  parts.push_back(std::make_unique<BmcDeviceStatusPart>());
  parts.push_back(std::make_unique<BmcAdminPasswordPart>());
  parts.push_back(std::make_unique<BmcNicInventoryPart>());
  return parts;
}

}  // namespace host
