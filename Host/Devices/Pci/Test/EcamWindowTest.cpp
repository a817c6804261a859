// Configuration accesses through the ECAM window: routing by location,
// absent functions, and the buses a bridge's range makes reachable.

#include <IndustryStandard/Pci.h>
#include <Library/IoLib.h>

#include <gtest/gtest.h>

#include "Host/Devices/Pci/EcamWindow.h"
#include "Host/Machine/MemoryMap.h"
#include "Host/Testing/MachineTest.h"

namespace host::pci {
namespace {

constexpr uint64_t kBase = memory_map::kPciEcam.base;

// ECAM gives each function 4 KiB, with the bus from address bit 20, the device from bit 15 and the
// function from bit 12. Config(2, 0, 0, 4) is therefore kBase + 0x200004.
uint64_t Config(unsigned bus, unsigned device, unsigned function, unsigned offset) {
  return kBase + PCI_ECAM_ADDRESS(bus, device, function, offset);
}

// Builds a chain three buses deep: the root port 00:01.0 leads to the switch port 01:00.0 on bus
// 1, and that one to the disk 02:00.0 on bus 2. The members initialize in the order they are
// declared, so ecam must stay before segment and segment before the functions. The constructor
// body runs after them and can set the bus numbers through the references.
class EcamWindowTest : public testing::MachineTest {
 protected:
  EcamWindowTest() {
    root_port.SetBusNumbers(0, 1, 2);
    switch_port.SetBusNumbers(1, 2, 2);
  }

  EcamWindow& ecam = AddEcamWindow(machine, kBase, 4);
  PciSegment& segment = ecam.segment();
  PciFunction& root_port = segment.Add({0, 1, 0}, HeaderKind::kBridge, {0x1F2E, 0x0101, 0x060400});
  PciFunction& switch_port = segment.Add({1, 0, 0}, HeaderKind::kBridge, {0x1F2E, 0x0201, 0x060400});
  PciFunction& disk = segment.Add({2, 0, 0}, HeaderKind::kEndpoint, {0x1F2E, 0x0301, 0x010601});
};

TEST_F(EcamWindowTest, AccessesReachTheFunctionAtTheirLocation) {
  EXPECT_EQ(MmioRead32(Config(0, 1, 0, PCI_VENDOR_ID_OFFSET)), 0x01011F2Eu);
  // The class code is three bytes, low byte first, so the base class of 0x010601 is found at
  // offset + 2.
  EXPECT_EQ(MmioRead8(Config(2, 0, 0, PCI_CLASSCODE_OFFSET + 2)), PCI_CLASS_MASS_STORAGE);
  MmioWrite16(Config(2, 0, 0, PCI_COMMAND_OFFSET), EFI_PCI_COMMAND_BUS_MASTER);
  EXPECT_TRUE(disk.BusMastering());
  EXPECT_EQ(MmioRead16(Config(0, 1, 0, PCI_COMMAND_OFFSET)), 0u) << "only the addressed function";
}

TEST_F(EcamWindowTest, AnAbsentFunctionReadsAllOnesAndIgnoresWrites) {
  EXPECT_EQ(MmioRead32(Config(0, 2, 0, PCI_VENDOR_ID_OFFSET)), 0xFFFFFFFFu);
  // Device 1 exists here, but it has no function 3.
  EXPECT_EQ(MmioRead16(Config(0, 1, 3, PCI_VENDOR_ID_OFFSET)), 0xFFFFu);
  MmioWrite32(Config(0, 2, 0, PCI_COMMAND_OFFSET), 0x7);
  // Bus 3 lies within the window's four buses, so the window takes the access; it reads all ones
  // because the root port's range ends at 2.
  EXPECT_EQ(MmioRead32(Config(3, 0, 0, 0x100)), 0xFFFFFFFFu) << "a bus no bridge forwards";
  // MachineTest fails the test on any fault: none is recorded.
}

TEST_F(EcamWindowTest, ABridgesBusRangeHidesAndShowsWhatIsBehindIt) {
  struct Case {
    const char* what;
    uint8_t secondary;
    uint8_t subordinate;
    bool switch_answers;
    bool disk_answers;
  };
  // Only the root port changes between rows; the switch port keeps its range [2, 2]. With [1, 1]
  // the disk is lost because the root port does not pass bus 2 on. With [2, 2] a request for bus 2
  // arrives in one hop without the switch port, while bus 1 falls outside the range.
  const Case cases[] = {
      {"both buses forwarded", 1, 2, true, true},
      {"only the switch's bus", 1, 1, true, false},
      {"not configured", 0, 0, false, false},
      {"secondary bus 2: the disk's bus is right behind the root port", 2, 2, false, true},
  };
  for (const Case& c : cases) {
    MmioWrite8(Config(0, 1, 0, PCI_BRIDGE_SECONDARY_BUS_REGISTER_OFFSET), c.secondary);
    MmioWrite8(Config(0, 1, 0, PCI_BRIDGE_SUBORDINATE_BUS_REGISTER_OFFSET), c.subordinate);
    EXPECT_EQ(MmioRead16(Config(1, 0, 0, PCI_VENDOR_ID_OFFSET)) != 0xFFFF, c.switch_answers) << c.what;
    EXPECT_EQ(MmioRead16(Config(2, 0, 0, PCI_VENDOR_ID_OFFSET)) != 0xFFFF, c.disk_answers) << c.what;
  }
  // The switch port's own range matters too.
  MmioWrite8(Config(0, 1, 0, PCI_BRIDGE_SECONDARY_BUS_REGISTER_OFFSET), 1);
  MmioWrite8(Config(0, 1, 0, PCI_BRIDGE_SUBORDINATE_BUS_REGISTER_OFFSET), 2);
  // The root port again forwards bus 2 to bus 1, but there the switch port's secondary bus 0 is
  // not above its own bus, so the walk stops short of the disk.
  MmioWrite8(Config(1, 0, 0, PCI_BRIDGE_SECONDARY_BUS_REGISTER_OFFSET), 0);
  EXPECT_EQ(MmioRead16(Config(2, 0, 0, PCI_VENDOR_ID_OFFSET)), 0xFFFFu);
  EXPECT_TRUE(segment.PathTo(disk.location()).empty());
  MmioWrite8(Config(1, 0, 0, PCI_BRIDGE_SECONDARY_BUS_REGISTER_OFFSET), 2);
  std::vector<const PciFunction*> path = segment.PathTo(disk.location());
  EXPECT_EQ(path, (std::vector<const PciFunction*>{&root_port, &switch_port, &disk}));
}

TEST_F(EcamWindowTest, WideOrUnalignedAccessesAreRefusedByTheWindow) {
  // The first read is aligned but eight bytes wide, the second is four bytes at offset 2. Each
  // records one device fault, and taking both keeps the fixture from failing the test.
  MmioRead64(Config(0, 1, 0, 0));
  MmioRead32(Config(0, 1, 0, 2));
  EXPECT_EQ(machine.faults().Take(FaultKind::kDevice), 2u);
}

}  // namespace
}  // namespace host::pci
