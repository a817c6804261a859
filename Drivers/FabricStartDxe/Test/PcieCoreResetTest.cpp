// pcie_core_global_reset: what it refuses, which ports it holds in reset,
// the lane widths and PCS lane resets of a few rows, the port-valid bits
// and the Am and Odr values.

#include "PcieAccessFixture.h"

#include "PcieAccess.h"

namespace pcie_test {
namespace {

using host::PcieController;
using PcieCoreResetTest = PcieAccessTest;

constexpr uint64_t kPortValid = PcieController::kPortCtrl + 0x48;

TEST_F(PcieCoreResetTest, ACodeAbove15OrChip3IsRefusedWithoutAWrite) {
  ControllerAccesses accesses(machine());
  EXPECT_EQ(pcie_core_global_reset(0, 0, 16), (EFI_STATUS)0x10000002);
  EXPECT_EQ(pcie_core_global_reset(3, 0, 0), (EFI_STATUS)0x10000002);
  EXPECT_EQ(pcie_core_global_reset(0, 3, 0), (EFI_STATUS)0x10000002) << "a core the chip lacks";
  EXPECT_TRUE(accesses.All().empty());
  EXPECT_EQ(Log(), "");
}

TEST_F(PcieCoreResetTest, AChipWithoutAnEntryLogsOnceAndAccessesNothing) {
  ControllerAccesses accesses(machine());
  EXPECT_EQ(pcie_core_global_reset(2, 0, 0), EFI_INVALID_PARAMETER);
  EXPECT_TRUE(accesses.All().empty());
  EXPECT_EQ(TimesLogged("set_pcs_sft_rst fail. Port:28 \n"), 1u);
  EXPECT_EQ(TimesLogged("\n"), 1u);
}

TEST_F(PcieCoreResetTest, Core2ResetsFourPortsAndCores0And1Eight) {
  for (unsigned core : {0u, 1u, 2u}) {
    SCOPED_TRACE(core);
    unsigned ports = core == 2 ? 4 : 8;
    uint32_t low = 0;  // bit 2s of each port
    for (unsigned slot = 0; slot < ports; ++slot) low |= 1u << (2 * slot);
    for (unsigned slot = 0; slot < 8; ++slot) SetWord(1, PcieController::CorePort(core * 8 + slot) + 0x4D4, 0);
    SetWord(1, CoreGlobal(core, 0x04), 0xFFFF);
    ClearLog();

    EXPECT_EQ(pcie_core_global_reset(1, core, 13), EFI_SUCCESS);
    EXPECT_EQ(Word(1, CoreGlobal(core, 0x00)), low | low << 16) << "port and port-control soft resets";
    EXPECT_EQ(Word(1, CoreGlobal(core, 0x08)), low) << "sticky soft resets";
    EXPECT_EQ(Word(1, CoreGlobal(core, 0x04)), 0xFFFFu & ~low) << "the ports disabled, other bits kept";
    for (unsigned slot = 0; slot < 8; ++slot) {
      uint64_t hold = PcieController::CorePort(core * 8 + slot) + 0x4D4;
      if (core * 8 + slot >= PcieController::kRootPorts) break;
      EXPECT_EQ(Word(1, hold), slot < ports ? 1u << 24 : 0u) << "slot " << slot;
    }
    EXPECT_EQ(TimesLogged("set glb lane width"), ports);
    EXPECT_EQ(TimesLogged(" disable\n"), ports);
    unsigned first = 20 + core * 8;
    std::string line = "chip 1 core " + std::to_string(core) + " port " + std::to_string(first + ports - 1) +
                       ":set glb lane width 1 (0:X1 1:X2 2:X4 3:X8 4:X16)\n\n";
    EXPECT_EQ(TimesLogged(line), 1u) << Log();
    EXPECT_EQ(TimesLogged("port " + std::to_string(first + ports) + ":"), 0u);
  }
}

TEST_F(PcieCoreResetTest, LaneWidthFieldsAndPcsLaneResetsFollowTheRow) {
  struct Case {
    unsigned core;
    UINT32 code;
    uint32_t slots_0_3;  // core-global 0xB4
    uint32_t slots_4_7;  // 0xB8
    uint32_t pcs;        // 0xBC: bit 16 and the lane resets
  };
  const Case cases[] = {
      {0, 0, 0x00000004, 0x00000000, 0x1FFFF},  // one x16: all sixteen lanes
      {1, 3, 0x00000003, 0x01010002, 0x1FFFF},  // x8, x4, x2, x2 (and x1 slots in between)
      {0, 13, 0x01010101, 0x01010101, 0x1FFFF},  // eight x2
      {2, 6, 0x00020002, 0x00000000, 0x100FF},  // core 2: x4 at slots 0 and 2, x1 at 1 and 3
      {2, 9, 0x01010101, 0x00000000, 0x100FF},  // core 2: four x2
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "core " << c.core << " code " << c.code);
    SetWord(0, CoreGlobal(c.core, 0xB4), 0xF8F8F8F8);  // bits outside the fields are kept
    SetWord(0, CoreGlobal(c.core, 0xB8), c.core == 2 ? 0 : 0xF8F8F8F8);
    SetWord(0, CoreGlobal(c.core, 0xBC), 0);
    EXPECT_EQ(pcie_core_global_reset(0, c.core, c.code), EFI_SUCCESS);
    EXPECT_EQ(Word(0, CoreGlobal(c.core, 0xB4)), 0xF8F8F8F8 | c.slots_0_3);
    EXPECT_EQ(Word(0, CoreGlobal(c.core, 0xB8)), (c.core == 2 ? 0 : 0xF8F8F8F8) | c.slots_4_7);
    EXPECT_EQ(Word(0, CoreGlobal(c.core, 0xBC)), c.pcs);
  }
}

TEST_F(PcieCoreResetTest, PortsLeaveThePortValidWordByTheirNumberInTheChip) {
  // Core 1 of chip 1 holds ports 28 to 35: numbers 8 to 15 in the chip. The
  // word is set through apb_base and cleared through port_ctrl.
  ASSERT_EQ(Zema_Pcie_Apb_Reg_Write(1, 0x20048, 0xFFFFFFFF), EFI_SUCCESS);
  EXPECT_EQ(pcie_core_global_reset(1, 1, 10), EFI_SUCCESS);
  UINT32 valid;
  ASSERT_EQ(Zema_Pcie_Apb_Reg_Read(1, 0x20048, &valid), EFI_SUCCESS);
  EXPECT_EQ(valid, 0xFFFF00FFu);
  EXPECT_EQ(Word(1, kPortValid), 0xFFFF00FFu);
  EXPECT_EQ(Word(0, kPortValid), 0u) << "chip 0 untouched";
}

TEST_F(PcieCoreResetTest, AmAndOdrOfTheCoreAndTheClosingWrites) {
  struct Case {
    unsigned core;
    UINT32 code;
    uint32_t am;
    uint32_t odr;
  };
  const Case cases[] = {{0, 10, 3, 64080}, {1, 1, 1, 21760}, {2, 10, 1, 16}, {2, 9, 3, 228}, {0, 0, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "core " << c.core << " code " << c.code);
    uint64_t am_word = PcieController::kApIobRxOdr + c.core * 0x400;
    SetWord(0, am_word, 0xFFFFFFFF);
    SetWord(0, am_word + 4, 0xFFFFFFFF);
    SetWord(0, CoreGlobal(c.core, 0x0C), 0xFFFFFFFF);
    SetWord(0, CoreGlobal(c.core, 0xC0), 0xABCD0000);
    EXPECT_EQ(pcie_core_global_reset(0, c.core, c.code), EFI_SUCCESS);
    EXPECT_EQ(Word(0, am_word), 0xFFFFFFFC | c.am);
    EXPECT_EQ(Word(0, am_word + 4), 0xFFFF0000 | c.odr);
    EXPECT_EQ(Word(0, CoreGlobal(c.core, 0x0C)), 0xFFFF003Fu) << "link-down reset number 63";
    EXPECT_EQ(Word(0, CoreGlobal(c.core, 0xC0)), 0xABCD001Fu) << "reset delay count 31";
    EXPECT_EQ(Word(0, PcieController::kApb + 0x220C), 0xFFFFFu);
  }
  // The Am word is the ap_iob_rx_odr block's, not ap_iob_rx_am's.
  EXPECT_EQ(Word(0, PcieController::kApIobRxAm), 0u);
}

}  // namespace
}  // namespace pcie_test
