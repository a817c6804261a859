// The "pci" board section: what it refuses, how an extends chain merges,
// and that every boot starts PCI from the board.

#include <IndustryStandard/Pci.h>
#include <Library/IoLib.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "Host/Board/Board.h"
#include "Host/Board/PartsTable.h"
#include "Host/Devices/Pci/PciPart.h"
#include "Host/Machine/MemoryMap.h"
#include "Host/Testing/BoardTest.h"

namespace host::pci {
namespace {

using board::Board;
using board::BoardError;

// The argument is pasted unparsed into the functions list, so it may hold several objects parted
// by commas. No ecamBase is given: segment 0 has a default window, while segment 99 in the
// mistakes table is refused without one.
std::string Segment(const std::string& function) {
  return R"({"pci": {"segments": [{"segment": 0, "buses": 4, "functions": [)" + function + "]}]}}";
}

TEST(PciPartBoardTest, MistakesAreRefusedWithFileAndKey) {
  struct Case {
    std::string text;
    const char* expected;
  };
  // Members without the outer braces: a case adds its own member after them and closes the object.
  // These values are valid, so the refusal comes from what the case adds.
  const std::string ok = R"("bus": 0, "device": 1, "function": 0, "vendorId": 1)";
  // Limits often follow from the rest of the text. With 4 buses the highest bus is 3, so bus 4 is
  // one too far. A memory64 BAR needs the next BAR for its upper 32 bits: at BAR 5 there is none,
  // and at BAR 0 it takes BAR 1, which the io BAR then overlaps. Address 0x1800 is no multiple of
  // the size 0x1000, and linkWidth 8 exceeds that entry's own maxLinkWidth of 4.
  const Case cases[] = {
      {R"({"pci": {"segment": []}})", "pci.segment: unknown key"},
      {R"({"pci": {"pciIoAt": "later"}})", "pci.pciIoAt"},
      {R"({"pci": {"segments": [{"segment": 0, "ecamBase": "0x100"}]}})", "pci.segments[0].ecamBase: is not 1 MiB aligned"},
      {R"({"pci": {"segments": [{"segment": 99}]}})", "pci.segments[0]: needs an ecamBase"},
      {R"({"pci": {"segments": [{"segment": 0, "ecamBase": "0x80000000", "buses": 1}]}})",
       "pci.segments[0].ecamBase: puts the window over the machine's devices"},
      {R"({"pci": {"segments": [{"segment": 0, "ecamBase": "0x30000000", "buses": 1}]}})",
       "pci.segments[0].ecamBase: puts the window over the machine's devices or memory"},
      {R"({"pci": {"segments": [{"segment": 0, "buses": 257}]}})", "pci.segments[0].buses: is 1 to 256"},
      {Segment(R"({"bus": 4, "device": 0, "function": 0, "vendorId": 1})"), "functions[0].bus: is 0 to 3"},
      {Segment(R"({"bus": 0, "device": 32, "function": 0, "vendorId": 1})"), "functions[0].device: is 0 to 31"},
      {Segment(R"({"bus": 0, "device": 0, "function": 0})"), "functions[0]: needs a vendorId"},
      {Segment(R"({"bus": 0, "device": 0, "function": 0, "vendorId": "0x10000"})"), "functions[0].vendorId: is too large"},
      {Segment("{" + ok + R"(, "classCode": "0x1000000"})"), "functions[0].classCode: is three bytes"},
      {Segment("{" + ok + R"(, "secondaryBus": 1})"), "functions[0].secondaryBus: is for bridges"},
      {Segment("{" + ok + R"(, "header": "bridge", "subsystemId": 1})"), "functions[0].subsystemId: is for endpoints"},
      {Segment("{" + ok + R"(, "header": "switch"})"), "functions[0].header: must be endpoint or bridge"},
      {Segment("{" + ok + R"(, "venderId": 1})"), "functions[0].venderId: unknown key"},
      {Segment("{" + ok + R"(, "bars": [{"bar": 0, "kind": "memory32", "size": "0x3000"}]})"),
       "functions[0].bars[0].size: must be a power of two"},
      {Segment("{" + ok + R"(, "bars": [{"bar": 5, "kind": "memory64", "size": "0x1000"}]})"),
       "functions[0].bars[0].bar: leaves no BAR for the upper half"},
      {Segment("{" + ok + R"(, "bars": [{"bar": 0, "kind": "memory64", "size": 16}, {"bar": 1, "kind": "io", "size": 4}]})"),
       "functions[0].bars[1].bar: overlaps another BAR"},
      {Segment("{" + ok + R"(, "header": "bridge", "bars": [{"bar": 2, "kind": "io", "size": 4}]})"),
       "functions[0].bars[0].bar: is 0 to 1"},
      {Segment("{" + ok + R"(, "bars": [{"bar": 0, "kind": "memory32", "size": "0x1000", "address": "0x1800"}]})"),
       "functions[0].bars[0].address: is not aligned"},
      {Segment("{" + ok + R"(, "bars": [{"bar": 0, "kind": "memory32", "size": "0x1000", "address": "0x100000000"}]})"),
       "functions[0].bars[0].address: does not fit 32 bits"},
      {Segment("{" + ok + R"(, "bars": [{"bar": 0, "kind": "io", "size": 16, "registers": 32}]})"),
       "functions[0].bars[0].registers"},
      {Segment("{" + ok + R"(, "capabilities": {"pciExpress": {"portType": "rootPort", "maxLinkSpeed": 7, "maxLinkWidth": 4}}})"),
       "capabilities.pciExpress.maxLinkSpeed: is 1 to 6"},
      {Segment("{" + ok + R"(, "capabilities": {"pciExpress": {"portType": "endpoint", "maxLinkSpeed": 3, "maxLinkWidth": 4, "linkWidth": 8}}})"),
       "capabilities.pciExpress.linkWidth: is 0 to 4"},
      {Segment("{" + ok + R"(, "capabilities": {"pciExpress": {"portType": "endpoint", "maxLinkSpeed": 3, "maxLinkWidth": 4, "maxPayload": 100}}})"),
       "capabilities.pciExpress.maxPayload"},
      {Segment("{" + ok + R"(, "capabilities": {"aer": true}})"),
       "functions[0].capabilities: extended capabilities need the pciExpress capability"},
      {Segment("{" + ok + R"(, "pciIo": {"faults": [{"call": "pciRead", "status": "busy"}]}})"),
       "functions[0].pciIo.faults[0].status: must be deviceError"},
      {Segment("{" + ok + R"(, "pciIo": {"faults": [{"call": "copyMem"}]}})"), "pciIo.faults[0].call: must be pollMem"},
      {R"({"pci": {"segments": [{"segment": 0}, {"segment": 1, "ecamBase": "0x10000100000"}]}})",
       "pci.segments: the ECAM windows of segments 0 and 1 overlap"},
  };
  for (const Case& c : cases) {
    // A new board for each case keeps whatever a refused text left behind out of the next one.
    Board board(board::MakeBoardParts({"pci"}));
    try {
      board.LoadText(c.text, "pci.json");
      // Reached when LoadText returned, which means the mistake got through. The failure doesn't
      // stop the loop, so the remaining cases still run.
      ADD_FAILURE() << "accepted: " << c.text;
    } catch (const BoardError& e) {
      std::string message = e.what();
      // A substring search, so an entry may give just the key where the wording after it doesn't
      // matter.
      EXPECT_NE(message.find(c.expected), std::string::npos) << c.text << " gave: " << message;
      // rfind with position 0 can match only at the start, so the message must begin with the file
      // name.
      EXPECT_EQ(message.rfind("pci.json: ", 0), 0u) << message;
    }
  }
}

// Both files describe segment 0, and the child's functions list takes the place of the base's:
// device 1 goes from ID 10 to 11, device 2, which only the base lists, is gone, and device 3 is
// new.
TEST(PciPartBoardTest, ALaterFileReplacesAFunctionAtItsLocation) {
  // The process ID keeps test processes that run at once out of each other's directory.
  auto dir = std::filesystem::temp_directory_path() / ("pci-part-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  // The unnamed stream is destroyed at the end of the statement, which flushes and closes the file
  // before Load reads it.
  std::ofstream(dir / "base.json") << Segment(
      R"({"bus": 0, "device": 1, "function": 0, "vendorId": 1, "deviceId": 10},
         {"bus": 0, "device": 2, "function": 0, "vendorId": 1, "deviceId": 20})");
  std::ofstream(dir / "child.json")
      << R"({"extends": "base", "pci": {"segments": [{"segment": 0, "buses": 4, "functions": [
            {"bus": 0, "device": 1, "function": 0, "vendorId": 1, "deviceId": 11},
            {"bus": 0, "device": 3, "function": 0, "vendorId": 1, "deviceId": 30}]}]}})";
  Board board(board::MakeBoardParts({"pci"}));
  board.Load((dir / "child.json").string(), {dir, dir});
  board.StartBoot(board::ResetKind::kPowerOn);
  PciSegment& segment = board.Get<PciPart>("test").segment(0);
  EXPECT_EQ(segment.At({0, 1, 0})->config().Get(PCI_DEVICE_ID_OFFSET, 2), 11u);
  EXPECT_EQ(segment.At({0, 2, 0}), nullptr) << "the segment is replaced whole";
  EXPECT_EQ(segment.At({0, 3, 0})->config().Get(PCI_DEVICE_ID_OFFSET, 2), 30u);
  board.ReleaseCore();
  board.EndBoot();
  std::filesystem::remove_all(dir);
}

// A bridge at 0:1.0 leads to bus 1, where one endpoint sits with BAR 5 already placed at
// 0x50000000. Reaching the endpoint's configuration space therefore depends on the bridge's bus
// numbers, which the test changes.
class PciPartBootTest : public testing::BoardTest {
 protected:
  PciPartBootTest()
      : BoardTest({{"pci"}, Segment(R"({"bus": 0, "device": 1, "function": 0, "vendorId": "0x1F2E",
          "header": "bridge", "secondaryBus": 1, "subordinateBus": 1},
        {"bus": 1, "device": 0, "function": 0, "vendorId": "0x1F2E", "classCode": "0x010601",
          "bars": [{"bar": 5, "kind": "memory32", "size": "0x1000", "address": "0x50000000", "registers": 64}]})")}) {}
  // The function number is fixed at 0. A bus takes 1 MiB of the window and a device 32 KiB:
  // Ecam(1, 0, 0x24), the endpoint's BAR 5, is base + 0x100024.
  static uint64_t Ecam(unsigned bus, unsigned device, unsigned offset) {
    return memory_map::kPciEcam.base + PCI_ECAM_ADDRESS(bus, device, 0, offset);
  }
};

TEST_F(PciPartBootTest, EveryBootStartsFromTheBoard) {
  EXPECT_EQ(MmioRead32(Ecam(1, 0, PCI_BAR_OFFSET(5))), 0x50000000u);
  // A memory BAR answers only while memory space is enabled in the command register, so this must
  // come before the access to the register block.
  MmioWrite16(Ecam(1, 0, PCI_COMMAND_OFFSET), EFI_PCI_COMMAND_MEMORY_SPACE);
  MmioWrite32(0x50000000 + 8, 0xCAFE);
  EXPECT_EQ(MmioRead32(0x50000000 + 8), 0xCAFEu) << "the register block answers";
  // With the secondary bus moved to 2, no bridge leads to bus 1 any more, and a configuration read
  // there gives all ones.
  MmioWrite8(Ecam(0, 1, PCI_BRIDGE_SECONDARY_BUS_REGISTER_OFFSET), 2);
  EXPECT_EQ(MmioRead16(Ecam(1, 0, PCI_VENDOR_ID_OFFSET)), 0xFFFFu);

  // The boot that ends here leaves a changed secondary bus and command register; both must be back
  // at the board's values although the reset is a warm one.
  Reboot(board::ResetKind::kWarm);
  EXPECT_EQ(MmioRead16(Ecam(1, 0, PCI_VENDOR_ID_OFFSET)), 0x1F2Eu) << "the bridge's buses are the board's";
  EXPECT_EQ(MmioRead16(Ecam(1, 0, PCI_COMMAND_OFFSET)), 0u);
}

}  // namespace
}  // namespace host::pci
