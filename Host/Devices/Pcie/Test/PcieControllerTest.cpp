// The PCIe controller model on the bus: where its blocks and root ports
// lie, what its registers keep, what the root ports' configuration view
// lets firmware program, and the link state tests set.

#include <gtest/gtest.h>

#include "Host/Devices/Pcie/PcieController.h"
#include "Host/Machine/MemoryMap.h"
#include "Host/Testing/MachineTest.h"

namespace host {
namespace {

// Added to a socket 0 address: socket 1's control block is at 0x200148070000.
constexpr uint64_t kSocket1 = uint64_t{1} << 45;
// Socket 0's blocks, as the platform documents them.
constexpr uint64_t kSubctrl = 0x148070000;
// Spelled out rather than taken from PcieController, so that a wrong offset there shows up:
// 0x148070000 + 0x190000.
constexpr uint64_t kApb = 0x148200000;
constexpr uint64_t kApIobRxOdr = 0x148206400;
constexpr uint64_t kPortCtrl = 0x148220000;
constexpr uint64_t kCoreGlobal1 = 0x148300000;
constexpr uint64_t kPcs2 = 0x1483E0000;
// Root port 11: core 1, slot 3.
constexpr uint64_t kCorePort11 = kCoreGlobal1 + 3 * 0x8000 + 0x4000;

// Accesses go through the machine's bus, so address decoding and the access rules are tested too.
// The machine belongs to the base class and thus exists before the two controllers are added to
// it.
class PcieControllerTest : public testing::MachineTest {
 protected:
  uint32_t Read(uint64_t address) { return static_cast<uint32_t>(machine.bus().Read(address, 4)); }
  void Write(uint64_t address, uint32_t value) { machine.bus().Write(address, 4, value); }

  PcieController& socket0 = AddPcieController(machine, 0);
  PcieController& socket1 = AddPcieController(machine, 1);
};

TEST_F(PcieControllerTest, EveryWordOfTheRegionKeepsWhatWasWrittenAndOverlapsAreOneWord) {
  EXPECT_EQ(Read(kSocket1 + kPcs2 + 0xFFFC), 0u) << "0 before a write";
  Write(kSocket1 + kSubctrl + 0x110, 0xF0F);
  Write(kSocket1 + kPcs2 + 0xFFFC, 0x12345678);
  // The same register under two names: 0x148200000 + 0x20048 and port_ctrl + 0x48 are both
  // 0x148220048.
  Write(kSocket1 + kApb + 0x20048, 1u << 5);
  Write(kSocket1 + kApb + 0x6C60, 0x11000000);
  EXPECT_EQ(Read(kSocket1 + kPcs2 + 0xFFFC), 0x12345678u);
  EXPECT_EQ(Read(kSocket1 + kPortCtrl + 0x48), 1u << 5);
  EXPECT_EQ(Read(kSocket1 + kApIobRxOdr + 0x860), 0x11000000u);
  EXPECT_EQ(socket1.Word(kSocket1 + kSubctrl + 0x110), 0xF0Fu);
  EXPECT_TRUE(socket0.registers().words().empty()) << "socket 0 untouched";
  // The lines come in address order, not in the order of the writes above.
  EXPECT_EQ(socket1.Dump(),
            "pcie 1 0x200148070110 subctrl+0x110 0x00000f0f\n"
            "pcie 1 0x200148206c60 ap_iob_rx_odr+0x860 0x11000000\n"
            "pcie 1 0x200148220048 port_ctrl+0x48 0x00000020\n"
            "pcie 1 0x2001483efffc pcs[2]+0xfffc 0x12345678\n");
}

TEST_F(PcieControllerTest, NarrowAccessesAreRefused) {
  machine.bus().Write(kApb, 2, 0xFFFF);
  // The refused write is recorded as a device fault instead of being thrown, and the check after
  // it shows that nothing was stored.
  EXPECT_EQ(machine.faults().Take(FaultKind::kDevice), 1u);
  EXPECT_TRUE(socket0.registers().words().empty());
}

TEST_F(PcieControllerTest, RootPortsAreType1FunctionsAtTheirCorePortsAndTheChipsBusBase) {
  struct Case {
    unsigned n;
    uint64_t core_port;
    uint8_t max_width;
  };
  const Case cases[] = {
      {0, 0x148280000 + 0x4000, 16},
      {11, kCorePort11, 2},
      {16, 0x148380000 + 0x4000, 8},
      {19, 0x148380000 + 3 * 0x8000 + 0x4000, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.n);
    uint64_t config = kSocket1 + c.core_port + 0x1000;
    EXPECT_EQ(Read(config) & 0xFFFF, 0x1F2Eu);
    // The class code is the upper three bytes of this word; the shift drops the revision ID.
    EXPECT_EQ((Read(config + 0x08) >> 8), 0x060400u) << "a PCI-to-PCI bridge";
    // The mask leaves out bit 7, the multi-function flag, which is no part of the header layout.
    EXPECT_EQ((Read(config + 0x0C) >> 16) & 0x7F, 1u) << "type-1 header";
    EXPECT_EQ(Read(config + 0x34) & 0xFF, 0x40u);
    EXPECT_EQ(Read(config + 0x40) & 0xFF, 0x10u) << "the PCI Express capability first";
    EXPECT_EQ((Read(config + 0x40) >> 20) & 0xF, 4u) << "of a root port";
    // Bits 4 to 9 of link capabilities hold the maximum width, here the lane capacity of the
    // port's slot.
    EXPECT_EQ((Read(config + 0x4C) >> 4) & 0x3F, c.max_width);
    EXPECT_EQ(socket1.RootPort(c.n).location().bus, 128);
    EXPECT_EQ(socket1.RootPort(c.n).location().device, c.n);
  }
  // Core 2 has four ports: slot 4's place holds plain words.
  uint64_t beyond = kSocket1 + 0x148380000 + 4 * 0x8000 + 0x4000 + 0x1000;
  // This would be port 20's configuration space; a vendor ID there would refuse the write, a plain
  // word keeps it.
  Write(beyond, 0xABCD);
  EXPECT_EQ(Read(beyond), 0xABCDu);
}

TEST_F(PcieControllerTest, TheViewProgramsCapabilitiesAndPortLogicButNotStatus) {
  uint64_t config = kCorePort11 + 0x1000;
  Write(config + 0x44, 0x2);           // device capabilities: 512-byte payloads
  // Speed 3 in the low bits and width 8 from bit 4 make 0x83. The slot carries 2 lanes, yet the
  // view keeps what firmware programs.
  Write(config + 0x4C, 0x00000083);    // link capabilities: 8 GT/s x8, no ASPM
  Write(config + 0x5C, 0x00010000);    // root capabilities: CRS software visibility
  Write(config + 0x630, 0x7001000D);   // the port logic's extended registers
  Write(config + 0x18, 0x00020100);    // bus numbers
  EXPECT_EQ(Read(config + 0x44), 0x2u);
  EXPECT_EQ(Read(config + 0x4C), 0x83u);
  EXPECT_EQ(Read(config + 0x5C), 0x00010000u);
  EXPECT_EQ(Read(config + 0x630), 0x7001000Du);
  EXPECT_EQ(Read(config + 0x18) & 0xFFFFFF, 0x020100u);

  // One aligned write covers both halves: link control below, link status above. The mask keeps
  // link control and bit 29, the link active bit, which must stay 0 although a 1 was written to
  // it.
  Write(config + 0x50, 0xFFFF0008);  // link control, and the link status half
  EXPECT_EQ(Read(config + 0x50) & 0x2000FFFF, 0x8u) << "link status stays the hardware's";
  EXPECT_EQ(Read(config), 0xA1201F2Eu) << "identity is read only";
}

TEST_F(PcieControllerTest, TestsSetTheLinkInformationWordAndTheLinkActiveBit) {
  // The fields add up as 0x11 << 24, 1 << 16 for link up, 3 << 8 for the speed and 8 for the
  // width: 0x11010308.
  socket0.SetLinkInfo(11, PcieController::LinkInfoWord(true, 3, 8, 0x11));
  socket0.SetDataLinkActive(11, true);
  EXPECT_EQ(Read(kCorePort11 + 0x3060), 0x11010308u);
  EXPECT_EQ(Read(kCorePort11 + 0x1000 + 0x50) & (1u << 29), 1u << 29);
  socket0.SetDataLinkActive(11, false);
  EXPECT_EQ(Read(kCorePort11 + 0x1000 + 0x50) & (1u << 29), 0u);
  EXPECT_EQ(socket0.LinkInfo(11), 0x11010308u);
  // Ports are numbered 0 to 19, so 20 is the first one refused.
  EXPECT_THROW(socket0.SetLinkInfo(20, 0), std::out_of_range);
}

TEST_F(PcieControllerTest, ResetForgetsEveryWordAndRebuildsTheRootPorts) {
  Write(kApb, 1);
  // Changes a register in the other store as well, since Reset has to restore both the plain words
  // and the root ports.
  Write(kCorePort11 + 0x1000 + 0x44, 0x2);
  socket0.Reset();
  EXPECT_EQ(Read(kApb), 0u);
  // The low three bits encode 128 bytes shifted left by their value: 1 is 256 bytes, and the 2
  // written before the reset would be 512.
  EXPECT_EQ(Read(kCorePort11 + 0x1000 + 0x44) & 7, 1u) << "256-byte payloads at power-on";
}

}  // namespace
}  // namespace host
