/*
 * Runs tests on a simulated board with a chosen number of sockets and shows them the accesses made
 * to the PCIe controllers. The socket count becomes a board description; SetUp then creates the
 * private data, probes the controllers and clears the log, so a test sees only its own messages.
 * Captures run from the construction of ControllerAccesses, one per socket, and are merged by time
 * when asked for.
 */
#include "PcieAccessFixture.h"

#include <algorithm>

#include "FabricStartPrivate.h"
#include "Host/Devices/Pcie/PcieControllerPart.h"
#include "Host/Machine/MemoryMap.h"
#include "Host/Testing/CapturedSerialPort.h"
#include "PcieAccess.h"

#include <Library/MemoryAllocationLib.h>

namespace pcie_test {
namespace {

namespace mm = host::memory_map;

std::string Board(unsigned sockets) {
  std::string marker = sockets == 1 ? "0x55" : "0xAA";
  std::string list = "0";
  // Sockets 0 and 1 are listed at the least: a count of 1 gives "0, 1", and 4 gives "0, 1, 2, 3".
  for (unsigned socket = 1; socket < std::max(sockets, 2u); ++socket) list += ", " + std::to_string(socket);
  return R"({"bootConfigBlock": [{"offset": "0x310", "u8": ")" + marker + R"("},
                                 {"offset": "0x1170", "u32": )" + std::to_string(sockets == 1 ? 0 : sockets) + R"(}],
             "pcie": {"sockets": [)" + list + "]}}";
}

}  // namespace

ControllerAccesses::ControllerAccesses(host::Machine& machine) {
  for (unsigned socket = 0; socket < mm::kSockets; ++socket) {
    mm::Window region = mm::InSocket(mm::kPcieController, socket);
    // The end of the range is inclusive, hence the - 1.
    captures_.push_back(machine.trace().Start({region.base, region.base + region.size - 1}));
  }
}

std::vector<host::BusAccess> ControllerAccesses::All() const {
  std::vector<host::BusAccess> all;
  for (const auto& capture : captures_) {
    all.insert(all.end(), capture->Accesses().begin(), capture->Accesses().end());
  }
  // The captures are joined socket by socket, so they need sorting; a stable sort keeps accesses
  // with equal times in the order they were recorded.
  std::stable_sort(all.begin(), all.end(), [](const auto& a, const auto& b) { return a.time_ns < b.time_ns; });
  return all;
}

std::vector<host::BusAccess> ControllerAccesses::Writes() const {
  std::vector<host::BusAccess> writes;
  for (const host::BusAccess& access : All()) {
    if (access.kind == host::AccessKind::kWrite) writes.push_back(access);
  }
  return writes;
}

PcieAccessTest::PcieAccessTest(unsigned sockets)
    : BoardTest({{"bootConfigBlock", "pcie"}, Board(sockets)}) {}

void PcieAccessTest::SetUp() {
  BoardTest::SetUp();
  ASSERT_EQ(FabricStartPrivateCreate(), EFI_SUCCESS);
  pcie_probe();
  ClearLog();
}

void PcieAccessTest::TearDown() {
  FreePool(gFabricStartPrivate);
  // The pointer is global and would otherwise dangle into the next test.
  gFabricStartPrivate = NULL;
  BoardTest::TearDown();
}

host::PcieController& PcieAccessTest::Controller(unsigned socket) {
  return part<host::PcieControllerPart>().controller(socket);
}

std::string PcieAccessTest::Log() {
  std::string log = host::testing::CapturedSerialOutput();
  log.erase(std::remove(log.begin(), log.end(), '\r'), log.end());
  return log;
}

size_t PcieAccessTest::TimesLogged(const std::string& text) {
  std::string log = Log();
  size_t count = 0;
  for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + text.size())) count++;
  return count;
}

void PcieAccessTest::ClearLog() { host::testing::ClearCapturedSerialOutput(); }

}  // namespace pcie_test
