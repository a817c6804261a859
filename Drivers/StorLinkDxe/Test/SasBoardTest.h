// A board with the boot configuration block, the four SAS controllers (controller 1 busy), each socket's
// version register (socket 0 of the older version, socket 1 of the newer)
// and a DXE core: what the engine resets and probes. Each test starts with
// the driver's records as an image starts, and leaves no card behind.

#pragma once

#include <Uefi.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Engine/VerdoEngine.h"
#include "Sal/SalDevice.h"
#include "Sal/SalMessage.h"
#include "Sal/SalModule.h"
#include "Host/Devices/Sas/SasPart.h"
#include "Host/DxeCore/DxeCore.h"
#include "Host/Machine/AccessTrace.h"
#include "Host/Testing/BoardTest.h"
#include "Test/LaterLayerStandIns.h"

namespace storlink_test {

class SasBoardTest : public host::testing::BoardTest {
 protected:
  SasBoardTest();
  void SetUp() override;
  void TearDown() override;

  host::SasController& controller(unsigned row) { return part<host::SasPart>().controller(row); }
  host::SasSystemController& systemController(unsigned socket) {
    return part<host::SasPart>().systemController(socket);
  }
  host::dxe::BootServices& boot() { return core().boot(); }

  // The start parameters of a built-in row.
  static SAS_INIT_CONFIG ConfigOfRow(unsigned row);

  // Writes to [first, last] from now on.
  std::unique_ptr<host::TraceCapture> Journal(uint64_t first, uint64_t last);

  // Serial output, its lines ending in LF, since the test started (or the last ClearLog).
  static std::string Log();
  static bool Logged(const std::string& text);
  static void ClearLog();

  // Releases every card the tests' probes left, as a driver never does.
  static void ReleaseCards();
};

// A register write as a journal shows it.
struct Write {
  uint64_t address;
  uint32_t value;
  bool operator==(const Write&) const = default;
};
std::vector<Write> WritesOf(const host::TraceCapture& capture);
void PrintTo(const Write& write, std::ostream* os);

}  // namespace storlink_test
