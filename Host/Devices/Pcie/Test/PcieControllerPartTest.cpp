// The pcie board part: a controller on each listed socket, fresh every
// boot, and the boot's files.

#include <gtest/gtest.h>

#include <string>

#include "Host/Board/Board.h"
#include "Host/Board/PartsTable.h"
#include "Host/Devices/Pcie/PcieController.h"
#include "Host/Devices/Pcie/PcieControllerPart.h"
#include "Host/Machine/MemoryMap.h"

namespace host {
namespace {

// A missing file is recorded as a failure and read as empty text, so the test goes on to its other
// checks.
std::string FileText(const board::BootRecord& record, const std::string& path) {
  for (const board::OutputFile& file : record.files.files()) {
    if (file.path == path) return std::string(file.bytes.begin(), file.bytes.end());
  }
  ADD_FAILURE() << "no file " << path;
  return {};
}

TEST(PcieControllerPartTest, ListedSocketsGetAFreshControllerEveryBootAndItsFiles) {
  board::Board board(board::MakeBoardParts({"pcie"}));
  board.LoadText(R"({"pcie": {"sockets": [0, 2]}})", "pcie.json");
  board.StartBoot(board::ResetKind::kPowerOn);
  auto& part = board.Get<PcieControllerPart>("test");
  EXPECT_THROW(part.controller(1), std::out_of_range);
  uint64_t port_valid = memory_map::InSocket(memory_map::kPcieController, 2).base + PcieController::kPortCtrl + 0x48;
  board.machine().bus().Write(port_valid, 4, 0x3);
  // A root port's bus numbers live in configuration space, so this write must appear in pcie/0.txt
  // and leave socket 0's part of pcie.txt empty.
  uint64_t bus_numbers = memory_map::kPcieController.base + PcieController::RootPortConfig(19) + 0x18;
  board.machine().bus().Write(bus_numbers, 4, 0x010100);
  board.ReleaseCore();
  board::BootRecord record = board.EndBoot();
  EXPECT_EQ(FileText(record, "pcie.txt"),
            "socket 0, the words written:\n"
            "socket 2, the words written:\n"
            "pcie 2 0x400148220048 port_ctrl+0x48 0x00000003\n");
  // Bus c0 is 192, the bus base of socket 2.
  EXPECT_EQ(FileText(record, "pcie/2.txt").rfind("c0:00.0 PCI bridge", 0), 0u);
  std::string socket0 = FileText(record, "pcie/0.txt");
  // Device 13 is hexadecimal for port 19.
  size_t port19 = socket0.find("00:13.0 PCI bridge");
  ASSERT_NE(port19, std::string::npos);
  // Searching from port 19's heading skips the same row of earlier ports. The row starts at 0x10,
  // so the word 0x010100 written at 0x18 shows as its ninth to twelfth bytes, lowest first: 00 01
  // 01 00.
  EXPECT_NE(socket0.find("10: 00 00 00 00 00 00 00 00 00 01 01 00", port19), std::string::npos) << socket0;

  // The same address is read on a new machine, where a leftover 0x3 would show that state had
  // crossed the boot.
  board.StartBoot(board::ResetKind::kWarm);
  EXPECT_EQ(board.machine().bus().Read(port_valid, 4), 0u) << "a reset resets PCIe";
  board.ReleaseCore();
  board.EndBoot();
}

}  // namespace
}  // namespace host
