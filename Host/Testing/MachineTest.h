// A GoogleTest fixture with a fresh machine. The test fails at its end if
// the machine recorded a fault the test did not take with
// machine.faults().Take(...).

#pragma once

#include <gtest/gtest.h>

#include "Host/Machine/Machine.h"

namespace host::testing {

class MachineTest : public ::testing::Test {
 protected:
  void TearDown() override { ExpectNoFaults(); }

  // Fails the test for every fault still in the log, and clears it.
  void ExpectNoFaults();

  Machine machine;
};

}  // namespace host::testing
