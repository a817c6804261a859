// The fixture of the platform tables tests: a core context with its own
// machine; a test fails on any fault it did not take.

#pragma once

#include <gtest/gtest.h>

#include "Host/DxeCore/Testing/TestCoreContext.h"

namespace host::dxe::testing {

class TablesTest : public ::testing::Test {
 protected:
  void TearDown() override {
    for (const Fault& fault : core.machine().faults().All()) {
      ADD_FAILURE() << "unexpected fault: " << Describe(fault);
    }
    core.machine().faults().Clear();
  }

  size_t TakeFaults(FaultKind kind) { return core.machine().faults().Take(kind); }

  TestCoreContext core;
};

}  // namespace host::dxe::testing
