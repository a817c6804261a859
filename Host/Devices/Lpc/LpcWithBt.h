// The road from the firmware's IPMI library to the BMC on this board: the
// LPC controller mapped at memory_map::kLpcController on the machine's bus, with the BT
// interface of the BMC attached at its I/O ports.

#pragma once

#include "Host/Devices/Lpc/BtInterface.h"
#include "Host/Devices/Lpc/LpcController.h"

namespace host {

class BmcModel;
class Machine;

struct LpcWithBt {
  LpcController* lpc = nullptr;
  BtInterface* bt = nullptr;
};

// Both devices belong to the machine.
LpcWithBt AddLpcWithBt(Machine& machine, BmcModel& bmc, BtInterface::Config config = {});

}  // namespace host
