// Link-time stand-ins for the routines that the later layers of the driver
// build (the device state machine, the SCSI-to-ATA table, the discovery
// event functions, the engine's phy, port, device, chip and print-level
// operations). They do nothing but record what the code under test
// called.

#pragma once

#include <Uefi.h>

namespace storlink_test {

struct StandInCalls {
  int dev_fsm_init = 0;
  int sat_init_trans_array = 0;
};

StandInCalls& StandIns();

}  // namespace storlink_test
