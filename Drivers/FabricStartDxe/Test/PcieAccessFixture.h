// A board for the PCIe register access: the boot configuration block with a
// socket count, and a PCIe controller on every socket. SetUp creates the
// driver's state record and runs pcie_probe; the log starts empty after it.

#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Host/Devices/Pcie/PcieController.h"
#include "Host/Machine/AccessTrace.h"
#include "Host/Testing/BoardTest.h"

namespace pcie_test {

// Every bus access to the PCIe controllers' regions of all four sockets,
// from its construction on, in time order.
class ControllerAccesses {
 public:
  explicit ControllerAccesses(host::Machine& machine);
  std::vector<host::BusAccess> All() const;
  std::vector<host::BusAccess> Writes() const;

 private:
  std::vector<std::unique_ptr<host::TraceCapture>> captures_;
};

class PcieAccessTest : public host::testing::BoardTest {
 protected:
  // The socket count the block reports: 1, 2 or 4.
  explicit PcieAccessTest(unsigned sockets = 2);
  void SetUp() override;
  void TearDown() override;

  host::PcieController& Controller(unsigned socket);
  // Model side, by the chip's block bases: no hooks, no trace.
  uint32_t Word(unsigned socket, uint64_t offset) { return Controller(socket).registers().Get(offset); }
  void SetWord(unsigned socket, uint64_t offset, uint32_t value) { Controller(socket).registers().Set(offset, value); }
  static uint64_t CoreGlobal(unsigned core, uint64_t offset) { return host::PcieController::CoreGlobal(core) + offset; }

  // What the driver logged since SetUp or the last ClearLog ("\r\n" as "\n").
  std::string Log();
  size_t TimesLogged(const std::string& text);
  void ClearLog();
};

}  // namespace pcie_test
