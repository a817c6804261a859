/*
 * Builds the whole chain: the controller goes on the machine first, because it then creates and
 * owns the BT interface, whose ports are attached to it.
 */
#include "Host/Devices/Lpc/LpcWithBt.h"

#include "Host/Machine/Machine.h"
#include "Host/Machine/MemoryMap.h"

namespace host {

LpcWithBt AddLpcWithBt(Machine& machine, BmcModel& bmc, BtInterface::Config config) {
  LpcWithBt road;
  road.lpc = &machine.Add<LpcController>(machine);
  machine.bus().AddDevice(memory_map::kLpcController.base, memory_map::kLpcController.size,
                          *road.lpc);
  road.bt = &road.lpc->Add<BtInterface>(machine, bmc, config);
  road.bt->AttachTo(*road.lpc);
  return road;
}

}  // namespace host
