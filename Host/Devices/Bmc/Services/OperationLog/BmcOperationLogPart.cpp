/*
 * Puts an operation log service into a BMC model when the board is assembled.
 */
#include "Host/Devices/Bmc/Services/OperationLog/BmcOperationLogPart.h"

#include "Host/Devices/Bmc/Services/OperationLog/BmcOperationLog.h"

namespace host {

void BmcOperationLogPart::AddTo(BmcModel& bmc) const { bmc.AddService<BmcOperationLog>(); }

}  // namespace host
