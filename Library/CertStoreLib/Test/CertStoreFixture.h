// A board of no parts, so a DXE core (variables, the real-time clock)
// alone, and the firmware's table pointers set to it: what the store
// library runs on.

#pragma once

#include <Uefi.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "Host/Testing/BoardTest.h"

namespace cert_store_test {

class CertStoreTest : public host::testing::BoardTest {
 protected:
  CertStoreTest() : BoardTest(Spec{}) {}
  void SetUp() override;
  void TearDown() override;

  // Runs a command line; its exit status.
  static int Run(const std::string& command);
  // A scratch file path of this process.
  static std::string ScratchPath(const std::string& name);
  static std::vector<uint8_t> ReadFile(const std::string& path);
  static void WriteFile(const std::string& path, const std::string& text);
};

}  // namespace cert_store_test
