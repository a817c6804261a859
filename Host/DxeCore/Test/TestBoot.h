// One boot of the wired core for its tests: a fresh machine with the debug
// UART and the core on it, booting the fixture images of Tests/Images. A
// boot that recorded a fault fails the test.
//
// FW_IMAGE_DIR and FW_SCRATCH_ROOT come from the test target.

#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "Host/Devices/Pl011Uart/Pl011Uart.h"
#include "Host/DxeCore/DxeCore.h"

namespace host::dxe::testing {

struct TestBoot {
  TestBoot(VariableStore& variables, std::unique_ptr<RealTimeClock>& rtc, int number) {
    uart = &AddDebugUart(machine);
    if (!rtc) rtc = std::make_unique<RealTimeClock>(machine.clock());
    rtc->MoveTo(machine.clock());
    variables.BeginBoot();
    // Test cases run as parallel processes: each gets scratch of its own.
    std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::filesystem::path scratch = std::filesystem::path(FW_SCRATCH_ROOT) /
                                    (test + "-" + std::to_string(getpid())) /
                                    std::to_string(number);
    core = std::make_unique<DxeCore>(machine, variables, *rtc,
                                     CoreOptions{FW_IMAGE_DIR, scratch});
    core->PublishHobList();
  }
  ~TestBoot() {
    core.reset();
    for (const Fault& f : machine.faults().All()) ADD_FAILURE() << Describe(f);
  }
  Machine machine;
  Pl011Uart* uart;
  std::unique_ptr<DxeCore> core;
};

}  // namespace host::dxe::testing
