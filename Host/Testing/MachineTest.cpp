/*
 * Reports each fault still logged as a test failure, then clears the log.
 */
#include "Host/Testing/MachineTest.h"

namespace host::testing {

void MachineTest::ExpectNoFaults() {
  for (const Fault& fault : machine.faults().All()) {
    ADD_FAILURE() << "unexpected machine fault: " << Describe(fault);
  }
  machine.faults().Clear();
}

}  // namespace host::testing
