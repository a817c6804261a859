// Link-time stand-ins for the routines that the later layers of the driver
// build (the device state machine, the SCSI-to-ATA table, the discovery
// event functions, the engine's operations and protocol steps, the request
// state machine). They do nothing but record what the code under test
// called.

#pragma once

#include <Uefi.h>

#include <utility>
#include <vector>

namespace storlink_test {

struct StandInCalls {
  int dev_fsm_init = 0;
  int sat_init_trans_array = 0;
  std::vector<std::pair<UINT32, UINT32>> request_events;  // IPTT, event
};

StandInCalls& StandIns();

}  // namespace storlink_test
