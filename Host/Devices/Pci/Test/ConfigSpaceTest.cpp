// The configuration space's masks and hooks, the headers and capability
// lists the builders make, and BAR sizing, through the configuration
// access a bus gives.

#include <IndustryStandard/Pci.h>

#include <gtest/gtest.h>

#include <vector>

#include "Host/Devices/Pci/PciCapabilities.h"
#include "Host/Devices/Pci/PciFunction.h"
#include "Host/Testing/MachineTest.h"

namespace host::pci {
namespace {

// Both functions stand alone, outside any segment, so configuration accesses reach them directly
// with no bus routing in between. The endpoint's identity supplies the values the read-only cases
// expect: vendor 0x1F2E, class code 0x010601, subsystem ID 0x0042 and interrupt pin 1.
class ConfigSpaceTest : public testing::MachineTest {
 protected:
  PciFunction endpoint{machine, 0, {1, 0, 0}, HeaderKind::kEndpoint,
                       {0x1F2E, 0x2001, 0x010601, 3, 0x1F2E, 0x0042, 1}};
  PciFunction bridge{machine, 0, {0, 1, 0}, HeaderKind::kBridge, {0x1F2E, 0x1001, 0x060400, 1}};
};

// What a configuration write leaves in a register: read-only bits keep
// their value, writable bits take it, write-1-to-clear bits clear where
// the write has a 1.
TEST_F(ConfigSpaceTest, WritesKeepReadOnlyBitsTakeWritableOnesAndClearW1cBits) {
  // Set stores the bits directly, past the write masks. A ConfigWrite could not raise them, since
  // the capability bit is read only and a 1 written to an error bit clears it.
  endpoint.config().Set(PCI_STATUS_OFFSET, 2,
                        EFI_PCI_STATUS_CAPABILITY | EFI_PCI_STATUS_RECEIVED_MASTER_ABORT |
                            EFI_PCI_STATUS_DETECTED_PARITY_ERROR);
  struct Case {
    const char* what;
    PciFunction& function;
    unsigned offset;
    unsigned width;
    uint32_t write;
    uint32_t expected;
  };
  // The rows run in order on the same two functions and some build on earlier ones. Status starts
  // as 0xA010; writing 0x2010 clears only the master abort bit and leaves 0x8010, and the later
  // byte write of 0x80 to the high byte clears the parity error, so that byte reads 0. Likewise
  // 0xF800 in the command register hits only reserved bits and, with 0 in the enable bits, turns
  // off what the row before it set.
  const Case cases[] = {
      {"vendor ID is read only", endpoint, PCI_VENDOR_ID_OFFSET, 2, 0xFFFF, 0x1F2E},
      {"class code is read only", endpoint, PCI_CLASSCODE_OFFSET, 1, 0x00, 0x01},
      {"subsystem ID is read only", endpoint, PCI_SUBSYSTEM_ID_OFFSET, 2, 0, 0x0042},
      {"command takes the enables", endpoint, PCI_COMMAND_OFFSET, 2,
       EFI_PCI_COMMAND_MEMORY_SPACE | EFI_PCI_COMMAND_BUS_MASTER,
       EFI_PCI_COMMAND_MEMORY_SPACE | EFI_PCI_COMMAND_BUS_MASTER},
      {"command's reserved bits stay 0", endpoint, PCI_COMMAND_OFFSET, 2, 0xF800, 0},
      {"status: a 1 clears only that error bit", endpoint, PCI_STATUS_OFFSET, 2,
       EFI_PCI_STATUS_RECEIVED_MASTER_ABORT | EFI_PCI_STATUS_CAPABILITY,
       EFI_PCI_STATUS_CAPABILITY | EFI_PCI_STATUS_DETECTED_PARITY_ERROR},
      {"a byte write of the status' high byte", endpoint, PCI_STATUS_OFFSET + 1, 1, 0x80, 0x00},
      {"interrupt line is writable", endpoint, PCI_INT_LINE_OFFSET, 1, 0x2A, 0x2A},
      {"interrupt pin is read only", endpoint, PCI_INT_PIN_OFFSET, 1, 4, 1},
      {"bus numbers are writable", bridge, PCI_BRIDGE_PRIMARY_BUS_REGISTER_OFFSET, 4, 0x00050400,
       0x00050400},
      {"memory window keeps its granule bits 0", bridge, PCI_BRIDGE_MEMORY_BASE_OFFSET, 4,
       0xFFFFFFFF, 0xFFF0FFF0},
      {"prefetchable window says 64-bit", bridge, PCI_BRIDGE_PREFETCHABLE_MEMORY_BASE_OFFSET, 2, 0,
       PCI_BRIDGE_PREFETCHABLE_64BIT},
      {"header type of a bridge", bridge, PCI_HEADER_TYPE_OFFSET, 1, 0, HEADER_TYPE_PCI_TO_PCI_BRIDGE},
  };
  for (const Case& c : cases) {
    c.function.ConfigWrite(c.offset, c.width, c.write);
    // The read uses the width of the write, so a row checks just the bytes it wrote.
    EXPECT_EQ(c.function.ConfigRead(c.offset, c.width), c.expected) << c.what;
  }
}

TEST_F(ConfigSpaceTest, HooksSeeTheWrittenValueAndMayChangeTheSpace) {
  std::vector<ConfigSpace::Written> seen;
  // A bridge's secondary bus reset: the model clears the bit once it is done.
  bridge.OnConfigWrite(PCI_BRIDGE_CONTROL_REGISTER_OFFSET, 2, [&](const ConfigSpace::Written& write) {
    seen.push_back(write);
    // The hook runs after the write has been stored, so Get returns the new control value with the
    // reset bit still set. The Set that follows does not call the hook again, or seen would hold
    // more than one entry.
    uint32_t control = bridge.config().Get(PCI_BRIDGE_CONTROL_REGISTER_OFFSET, 2);
    bridge.config().Set(PCI_BRIDGE_CONTROL_REGISTER_OFFSET, 2,
                        control & ~EFI_PCI_BRIDGE_CONTROL_RESET_SECONDARY_BUS);
  });
  // The dword at 0x3C also spans the interrupt pin and, in its upper half, bridge control at 0x3E.
  // The 0x0040 that lands there is the secondary bus reset bit.
  bridge.ConfigWrite(PCI_INT_LINE_OFFSET, 4, 0x00400000 | 0x0A);  // dword with bridge control
  bridge.ConfigWrite(PCI_INT_LINE_OFFSET, 1, 0x0B);                // not the hooked bytes
  ASSERT_EQ(seen.size(), 1u);
  // A hook gets the access as it was made, not cut down to the bytes it watches: offset 0x3C and
  // width 4, although it was registered for two bytes at 0x3E.
  EXPECT_EQ(seen[0].offset, static_cast<unsigned>(PCI_INT_LINE_OFFSET));
  EXPECT_EQ(seen[0].width, 4u);
  EXPECT_EQ(seen[0].value, 0x0040000Au);
  EXPECT_EQ(bridge.ConfigRead(PCI_BRIDGE_CONTROL_REGISTER_OFFSET, 2), 0u);
}

// Writing all ones to a BAR reads back its size: the address bits inside
// it stay 0, the type bits stay what the BAR is.
TEST_F(ConfigSpaceTest, BarsAnswerAnAllOnesWriteWithTheirSize) {
  struct Case {
    const char* what;
    unsigned index;
    Bar bar;
    uint32_t low;
    uint32_t high;  // the next BAR, for a 64-bit one
  };
  // A size of 0x4000 leaves address bits 14 and up, which gives 0xFFFFC000. For 8 GiB, or 2 to the
  // 33rd, no address bit falls in the low dword, so that reads only the type bits, and the high
  // dword loses its bit 0 and reads 0xFFFFFFFE. The I/O BAR of 32 bytes keeps 0xFFFFFFE0 plus its
  // type bit. The 64-bit BAR at index 2 takes up index 3 as well, so the next case uses 4.
  const Case cases[] = {
      {"32-bit memory, 16 KiB", 0, {BarKind::kMemory32, false, 0x4000}, 0xFFFFC000, 0},
      {"64-bit prefetchable memory, 8 GiB", 2, {BarKind::kMemory64, true, 8ull << 30},
       PCI_BAR_MEMORY_TYPE_64 | PCI_BAR_PREFETCHABLE, 0xFFFFFFFE},
      {"I/O, 32 bytes", 4, {BarKind::kIo, false, 32}, 0xFFFFFFE0 | PCI_BAR_IO_SPACE, 0},
  };
  for (const Case& c : cases) {
    endpoint.AddBar(c.index, c.bar);
    unsigned offset = PCI_BAR_OFFSET(c.index);
    endpoint.ConfigWrite(offset, 4, PCI_BAR_ALL_ONES);
    EXPECT_EQ(endpoint.ConfigRead(offset, 4), c.low) << c.what;
    // Each half of a 64-bit BAR is sized by its own dword write, as a driver does it.
    if (c.bar.kind == BarKind::kMemory64) {
      endpoint.ConfigWrite(offset + 4, 4, PCI_BAR_ALL_ONES);
      EXPECT_EQ(endpoint.ConfigRead(offset + 4, 4), c.high) << c.what;
    }
  }
  EXPECT_EQ(endpoint.ConfigRead(PCI_BAR_OFFSET(1), 4), 0u) << "an unimplemented BAR reads 0";
}

TEST_F(ConfigSpaceTest, BarsTheHeaderCannotHoldAreRefused) {
  // A bridge header has two BARs, 0 and 1, so index 2 is one past the end.
  EXPECT_THROW(bridge.AddBar(2, {BarKind::kMemory32, false, 0x1000}), std::invalid_argument);
  // A 64-bit BAR needs a second slot for its upper half, and an endpoint has none after index 5.
  EXPECT_THROW(endpoint.AddBar(5, {BarKind::kMemory64, false, 0x1000}), std::invalid_argument);
  // 0x3000 is not a power of two, so no address mask could express it.
  EXPECT_THROW(endpoint.AddBar(0, {BarKind::kMemory32, false, 0x3000}), std::invalid_argument);
  // PCI limits an I/O BAR to 256 bytes.
  EXPECT_THROW(endpoint.AddBar(0, {BarKind::kIo, false, 512}), std::invalid_argument);
  // This succeeds only because the refused calls above left BAR 0 free.
  endpoint.AddBar(0, {BarKind::kMemory64, false, 0x1000});
  EXPECT_THROW(endpoint.AddBar(1, {BarKind::kMemory32, false, 0x1000}), std::invalid_argument)
      << "BAR 1 is the upper half of BAR 0";
}

// The walk a driver makes over both lists finds each entry the builders
// appended, in order, and the fields it reads.
TEST_F(ConfigSpaceTest, CapabilityListsWalkAsDriversWalkThem) {
  // Each builder returns the offset of the capability it added; the lookups and register reads
  // below rely on these values.
  unsigned pm = AddPowerManagementCapability(bridge);
  // The link can do 16 GT/s at width 16 but runs at 8 GT/s and width 8. With different values for
  // the two, a mix-up of link capability and link status would show in the checks below.
  unsigned pcie = AddPciExpressCapability(
      bridge, {PciePortType::kRootPort, PCIE_LINK_SPEED_16GT, 16, PCIE_LINK_SPEED_8GT, 8, true, 3});
  unsigned aer = AddAerCapability(bridge, true);
  unsigned ari = AddAriCapability(bridge, 0);
  unsigned sriov = AddSriovCapability(bridge, {4, 8, 1, 1, 0x2002});

  std::vector<uint8_t> ids;
  ASSERT_TRUE(bridge.ConfigRead(PCI_STATUS_OFFSET, 2) & EFI_PCI_STATUS_CAPABILITY);
  // The limit of 48 entries ends the walk even if the list loops: the 192 bytes from 0x40 to 0xFF
  // hold at most 48 dword-aligned entries. The mask drops the two low bits of the next pointer,
  // which are reserved.
  for (unsigned at = bridge.ConfigRead(PCI_CAPBILITY_POINTER_OFFSET, 1); at != 0 && ids.size() < 48;
       at = bridge.ConfigRead(at + 1, 1) & PCI_CAPABILITY_POINTER_MASK) {
    ids.push_back(static_cast<uint8_t>(bridge.ConfigRead(at, 1)));
  }
  EXPECT_EQ(ids, (std::vector<uint8_t>{EFI_PCI_CAPABILITY_ID_PMI, EFI_PCI_CAPABILITY_ID_PCIEXP}));

  std::vector<uint16_t> extended;
  // The extended list has no pointer to its start; it begins at 0x100. A single dword header holds
  // both the ID and the offset of the next entry, with 0 as the end.
  for (unsigned at = PCI_EXPRESS_EXTENDED_CAPABILITY_OFFSET; at != 0 && extended.size() < 16;) {
    uint32_t header = bridge.ConfigRead(at, 4);
    extended.push_back(PCI_EXP_EXT_CAP_ID(header));
    at = PCI_EXP_EXT_CAP_NEXT(header);
  }
  EXPECT_EQ(extended, (std::vector<uint16_t>{PCI_EXPRESS_EXTENDED_CAPABILITY_ADVANCED_ERROR_REPORTING_ID,
                                             PCI_EXPRESS_EXTENDED_CAPABILITY_ARI_CAPABILITY_ID,
                                             PCI_EXPRESS_EXTENDED_CAPABILITY_SRIOV_ID}));
  EXPECT_EQ(bridge.FindCapability(EFI_PCI_CAPABILITY_ID_PCIEXP), pcie);
  EXPECT_EQ(bridge.FindCapability(EFI_PCI_CAPABILITY_ID_PMI), pm);
  // A capability that was never added gives nullopt rather than offset 0.
  EXPECT_EQ(bridge.FindCapability(EFI_PCI_CAPABILITY_ID_MSIX), std::nullopt);
  EXPECT_EQ(bridge.FindExtendedCapability(PCI_EXPRESS_EXTENDED_CAPABILITY_ADVANCED_ERROR_REPORTING_ID), aer);
  EXPECT_EQ(bridge.FindExtendedCapability(PCI_EXPRESS_EXTENDED_CAPABILITY_ARI_CAPABILITY_ID), ari);
  EXPECT_EQ(bridge.FindExtendedCapability(PCI_EXPRESS_EXTENDED_CAPABILITY_SRIOV_ID), sriov);
  EXPECT_EQ(bridge.FindExtendedCapability(PCI_EXPRESS_EXTENDED_CAPABILITY_DPC_ID), std::nullopt);
  EXPECT_EQ(endpoint.FindExtendedCapability(PCI_EXPRESS_EXTENDED_CAPABILITY_ARI_CAPABILITY_ID),
            std::nullopt)
      << "a function without extended capabilities reads 0 at 0x100";

  uint16_t type = bridge.ConfigRead(pcie + PCI_EXP_CAPABILITY_REGISTER_OFFSET, 2);
  EXPECT_EQ((type & PCI_EXP_CAP_DEVICE_PORT_TYPE_MASK) >> PCI_EXP_CAP_DEVICE_PORT_TYPE_SHIFT,
            PCIE_DEVICE_PORT_TYPE_ROOT_PORT);
  uint32_t link_caps = bridge.ConfigRead(pcie + PCI_EXP_LINK_CAPABILITY_OFFSET, 4);
  EXPECT_EQ(link_caps & PCI_EXP_LNKCAP_MAX_LINK_SPEED_MASK, PCIE_LINK_SPEED_16GT);
  EXPECT_EQ((link_caps & PCI_EXP_LNKCAP_MAX_LINK_WIDTH_MASK) >> PCI_EXP_LNKCAP_MAX_LINK_WIDTH_SHIFT, 16u);
  uint16_t link_status = bridge.ConfigRead(pcie + PCI_EXP_LINK_STATUS_OFFSET, 2);
  EXPECT_EQ(link_status & PCI_EXP_LNKSTA_CURRENT_LINK_SPEED_MASK, PCIE_LINK_SPEED_8GT);
  EXPECT_EQ((link_status & PCI_EXP_LNKSTA_NEGOTIATED_LINK_WIDTH_MASK) >>
                PCI_EXP_LNKSTA_NEGOTIATED_LINK_WIDTH_SHIFT,
            8u);
  EXPECT_TRUE(link_status & PCI_EXP_LNKSTA_DATA_LINK_LAYER_ACTIVE);
  EXPECT_EQ(bridge.ConfigRead(sriov + PCI_SRIOV_TOTAL_VFS_OFFSET, 2), 8u);
  EXPECT_EQ(bridge.ConfigRead(sriov + PCI_SRIOV_VF_DEVICE_ID_OFFSET, 2), 0x2002u);

  // The link's retrain bit reads as 0; a write of it reaches a hook.
  bool retrained = false;
  // The hook receives the value as written, including a bit that the register does not keep. A
  // link model can therefore act on a retrain request that no later read would show.
  bridge.OnConfigWrite(pcie + PCI_EXP_LINK_CONTROL_OFFSET, 2, [&](const ConfigSpace::Written& write) {
    retrained = (write.value & PCI_EXP_LNKCTL_RETRAIN_LINK) != 0;
  });
  bridge.ConfigWrite(pcie + PCI_EXP_LINK_CONTROL_OFFSET, 2,
                     PCI_EXP_LNKCTL_RETRAIN_LINK | PCI_EXP_LNKCTL_COMMON_CLOCK);
  EXPECT_TRUE(retrained);
  // Of the two bits written, only common clock is stored.
  EXPECT_EQ(bridge.ConfigRead(pcie + PCI_EXP_LINK_CONTROL_OFFSET, 2), PCI_EXP_LNKCTL_COMMON_CLOCK);
}

TEST_F(ConfigSpaceTest, AListThatIsFullRefusesTheNextEntry) {
  // The list starts at 0x40, so three entries of 0x40 bytes fill it exactly up to 0x100, where
  // conventional space ends. Even the 4-byte entry that follows no longer fits.
  for (int i = 0; i < 3; ++i) bridge.AppendCapability(0x09, 0x40);
  EXPECT_THROW(bridge.AppendCapability(0x09, 0x04), std::length_error);
  // 0xF00 bytes from 0x100 reach 0x1000, the end of the configuration space.
  bridge.AppendExtendedCapability(0x000B, 1, 0xF00);
  EXPECT_THROW(bridge.AppendExtendedCapability(0x000B, 1, 4), std::length_error);
}

}  // namespace
}  // namespace host::pci
