/*
 * Adds the service table's parts in table order, with no board settings loaded.
 */
#include "Host/Devices/Bmc/Services/StandardBmcServices.h"

#include "Host/Devices/Bmc/Services/BmcServiceTable.h"

namespace host {

void AddStandardBmcServices(BmcModel& bmc) {
  for (const auto& part : MakeBmcServiceParts()) part->AddTo(bmc);
}

}  // namespace host
