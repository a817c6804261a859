// A machine with a DXE core (variables, the real-time clock) and the
// firmware's table pointers set to it: what the store library runs on.

#pragma once

#include <Uefi.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Host/DxeCore/DxeCore.h"
#include "Host/Testing/MachineTest.h"

namespace cert_store_test {

class CertStoreTest : public host::testing::MachineTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Runs a command line; its exit status.
  static int Run(const std::string& command);
  // A scratch file path of this process.
  static std::string ScratchPath(const std::string& name);
  static std::vector<uint8_t> ReadFile(const std::string& path);
  static void WriteFile(const std::string& path, const std::string& text);

  host::dxe::VariableStore variables;
  std::unique_ptr<host::dxe::RealTimeClock> rtc;
  std::unique_ptr<host::dxe::DxeCore> core;
};

}  // namespace cert_store_test
