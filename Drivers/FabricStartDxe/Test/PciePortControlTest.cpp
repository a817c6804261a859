// The per-port operations: each one's bits, PortEnHandle's timing, the
// link information, the root-port settings, and overlapping names.

#include "PcieAccessFixture.h"

#include <functional>

#include "PcieAccess.h"

namespace pcie_test {
namespace {

using host::PcieController;
using PciePortControlTest = PcieAccessTest;

// Port 33: chip 1, number 13 in the chip, core 1, slot 5.
constexpr UINT32 kPort = 33;
// These follow from the port number with 20 ports to a chip and 8 to a core: 33 - 20 = 13, and 13
// - 8 = slot 5.
constexpr unsigned kChip = 1;
constexpr unsigned kCore = 1;
constexpr unsigned kN = 13;
constexpr uint32_t kLow = 1u << 10;   // bit 2 x slot
// Bit 16 + 2 * 5. Registers 0x00, 0x08 and 0x0C use this half for a second per-port setting, so
// the two halves are checked separately.
constexpr uint32_t kHigh = 1u << 26;  // the same in the high half

// Each operation is a read-modify-write on a register shared by the ports of a core. The before
// values are chosen so that a lost neighbouring bit would show in the after value.
TEST_F(PciePortControlTest, EachOperationChangesOnlyThePortsBitsOfItsRegister) {
  struct Case {
    const char* name;
    // Deferred in a function so that the registers can be seeded before the operation runs.
    std::function<EFI_STATUS()> run;
    uint64_t offset;  // core-global
    uint32_t before;
    uint32_t after;
  };
  // Lane width has one byte per slot, and slot 5 is the second byte of 0xB8: code 3 in bits 8 to
  // 10 of all ones clears only bit 10, giving 0xFFFFFBFF. PCS lanes start at 2 * slot = 10. An x1
  // release clears bit 10 alone, while x8 stops at lane 15 and leaves bit 16 set, so 0x1FFFF
  // becomes 0x103FF.
  const Case cases[] = {
      {"enable", [] { return Pcie_Set_Port_En_Enable(kPort, TRUE); }, 0x04, 0x00010001, 0x00010001 | kLow},
      {"disable", [] { return Pcie_Set_Port_En_Enable(kPort, FALSE); }, 0x04, 0xFFFFFFFF, 0xFFFFFFFF & ~kLow},
      {"soft reset release", [] { return Pcie_Port_Soft_Reset_Release(kPort); }, 0x00, 0xFFFFFFFF,
       0xFFFFFFFF & ~(kLow | kHigh)},
      {"sticky soft reset release", [] { return Pcie_Port_Sticky_Soft_Reset_Release(kPort); }, 0x08, 0xFFFFFFFF,
       0xFFFFFFFF & ~kLow},
      {"link-down clears port enable", [] { return Zema_Pcie_Set_Linkdown_Clr_Port_En(kPort, 1); }, 0x08, 0x0000FFFF,
       0x0000FFFF | kHigh},
      {"link-down clears port enable off", [] { return Zema_Pcie_Set_Linkdown_Clr_Port_En(kPort, 0); }, 0x08,
       0xFFFFFFFF, 0xFFFFFFFF & ~kHigh},
      {"link-down reset enable", [] { return Zema_Pcie_Set_Linkdown_Rst_En(kPort, 1); }, 0x0C, 0, kHigh},
      {"root-complex mode", [] { return Pcie_Set_Port_RC_Mode(kPort); }, 0x80, 0x1, 0x1 | kLow},
      {"link-down reset number", [] { return Pcie_Set_Linkdown_Rst_Num(kPort); }, 0x0C, 0xFFFFFFFF, 0xFFFF003F},
      {"reset delay count", [] { return Pcie_Set_Reset_Delay_Count(kPort); }, 0xC0, 0x12340000, 0x1234001F},
      {"lane width", [] { return Pcie_Set_Glb_Lane_Width(kPort, 3); }, 0xB8, 0xFFFFFFFF, 0xFFFFFBFF},
      {"PCS lane release, x8", [] { return Pcie_Pcs_Lane_Soft_Reset_Release(kPort, 3); }, 0xBC, 0x1FFFF, 0x103FF},
      {"PCS lane release, x16", [] { return Pcie_Pcs_Lane_Soft_Reset_Release(kPort, 7); }, 0xBC, 0x1FFFF, 0x103FF},
      {"PCS lane release, x1", [] { return Pcie_Pcs_Lane_Soft_Reset_Release(kPort, 0); }, 0xBC, 0x1FFFF, 0x1FBFF},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetWord(kChip, CoreGlobal(kCore, c.offset), c.before);
    // Chip 0 gets the same value, so an operation that reached the wrong chip would change it.
    SetWord(0, CoreGlobal(kCore, c.offset), c.before);
    EXPECT_EQ(c.run(), EFI_SUCCESS);
    EXPECT_EQ(Word(kChip, CoreGlobal(kCore, c.offset)), c.after);
    EXPECT_EQ(Word(0, CoreGlobal(kCore, c.offset)), c.before) << "the same core of chip 0 untouched";
  }
  // The log runs over all the cases, so these counts also show that no other operation prints the
  // enable or disable line.
  EXPECT_EQ(TimesLogged("]: port 33 is enabled\n"), 1u);
  EXPECT_EQ(TimesLogged("]: port 33 disable\n"), 1u);
}

// The marks at 0x5C count lanes from 0 whatever the slot: port 33 sits in slot 5, yet an x4
// release marks bits 0 to 3. The core-global reset bits do move with the slot.
TEST_F(PciePortControlTest, PcsLaneReleaseMarksTheLanesInThePcsBlock) {
  // Bit 31 lies outside the lane marks and must survive both releases.
  SetWord(kChip, PcieController::Pcs(kCore) + 0x5C, 0x80000000);
  EXPECT_EQ(Pcie_Pcs_Lane_Soft_Reset_Release(kPort, 2), EFI_SUCCESS);
  EXPECT_EQ(Word(kChip, PcieController::Pcs(kCore) + 0x5C), 0x8000000Fu) << "lanes 0 to 3";
  EXPECT_EQ(Word(kChip, PcieController::Pcs(kCore) + 0x58), 0xFFFFu);
  // Code 4 is x16, so the marks grow from 0xF to 0xFFFF.
  EXPECT_EQ(Pcie_Pcs_Lane_Soft_Reset_Release(kPort, 4), EFI_SUCCESS);
  EXPECT_EQ(Word(kChip, PcieController::Pcs(kCore) + 0x5C), 0x8000FFFFu) << "sixteen lanes";
}

TEST_F(PciePortControlTest, PortEnHandleDisablesWaits100MsEnablesAndWaitsASecond) {
  std::vector<std::pair<uint64_t, uint32_t>> writes;  // time, value
  host::PcieController& controller = Controller(kChip);
  // The hook stores the simulated time of each bus write to the port-enable register, which is how
  // the waits between them are measured.
  controller.registers().AddWriteHook(CoreGlobal(kCore, 0x04), [&](uint64_t written, uint64_t) {
    writes.emplace_back(machine().clock().Now(), static_cast<uint32_t>(written));
  });
  // Set on the model side, which runs no hooks, so the list still starts empty. With only this
  // port's bit set, the disabling write must be exactly 0.
  SetWord(kChip, CoreGlobal(kCore, 0x04), kLow);
  uint64_t start = machine().clock().Now();
  EXPECT_EQ(PortEnHandle(kPort), EFI_SUCCESS);
  uint64_t end = machine().clock().Now();
  ASSERT_EQ(writes.size(), 2u);
  EXPECT_EQ(writes[0].second, 0u);
  EXPECT_EQ(writes[1].second, kLow);
  uint64_t off = writes[1].first - writes[0].first;
  // The clock counts nanoseconds, so this is 100 ms, with less than 1 ms allowed on top for the
  // accesses themselves.
  EXPECT_GE(off, 100'000'000u);
  EXPECT_LT(off, 101'000'000u);
  EXPECT_GE(end - writes[1].first, 1'000'000'000u);
  // 100 ms and 1 s of waiting, plus the same 1 ms allowance for the whole call.
  EXPECT_LT(end - start, 1'101'000'000u);
}

// Port 45 belongs to chip 2, which a two-socket board lacks. Two lines are expected because a
// failed disable does not stop the enable from being tried; the port is printed in hex as 2D.
TEST_F(PciePortControlTest, PortEnHandleOnAChipWithoutAnEntryLogsBothFailures) {
  EXPECT_EQ(PortEnHandle(45), EFI_INVALID_PARAMETER);
  EXPECT_EQ(TimesLogged("PortEnHandle 2D  Failed! \n"), 2u);
}

TEST_F(PciePortControlTest, LinkInformationFields) {
  struct Case {
    uint32_t word;
    // Kept apart from the word because the data-link state is set separately in the model: the
    // second case has the MAC link up while the data link is inactive.
    bool data_link_active;
    UINT32 up, speed, width, ltssm, active;
  };
  // The all-ones word shows the field sizes: one bit for link up, four for speed, six each for
  // width and LTSSM state.
  const Case cases[] = {
      {PcieController::LinkInfoWord(true, 4, 16, 0x11), true, 1, 4, 16, 0x11, 1},
      {PcieController::LinkInfoWord(true, 3, 8, 0x11), false, 1, 3, 8, 0x11, 0},
      {PcieController::LinkInfoWord(false, 0, 0, 0x03), false, 0, 0, 0, 0x03, 0},
      {0xFFFFFFFF, true, 1, 0xF, 0x3F, 0x3F, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.word);
    Controller(kChip).SetLinkInfo(kN, c.word);
    Controller(kChip).SetDataLinkActive(kN, c.data_link_active);
    UINT32 up, speed, width, ltssm, active;
    EXPECT_EQ(Zema_Pcie_Get_Mac_Link_Up(kPort, &up), EFI_SUCCESS);
    EXPECT_EQ(Zema_Pcie_Get_Mac_Cur_Link_Speed(kPort, &speed), EFI_SUCCESS);
    EXPECT_EQ(Zema_Pcie_Get_Mac_Cur_Link_Width(kPort, &width), EFI_SUCCESS);
    EXPECT_EQ(Zema_Pcie_Get_Mac_Ltssm_Info(kPort, &ltssm), EFI_SUCCESS);
    EXPECT_EQ(Zema_Pcie_Get_Dl_Link_Active(kPort, &active), EFI_SUCCESS);
    EXPECT_EQ(up, c.up);
    EXPECT_EQ(speed, c.speed);
    EXPECT_EQ(width, c.width);
    EXPECT_EQ(ltssm, c.ltssm);
    EXPECT_EQ(active, c.active);
    char line[96];
    std::snprintf(line, sizeof(line), "] PCIe_ZEPCIEC_MAC_REG_MAC_REG_LINK_INFO = 0x%X \n", c.word);
    // Five getters run for each case but the raw word is printed once, so a single one of them
    // logs it. Clearing the log afterwards keeps each case's count its own.
    EXPECT_EQ(TimesLogged(line), 1u) << Log();
    ClearLog();
  }
  UINT32 ltssm;
  EXPECT_EQ(Zema_Pcie_Get_Mac_Ltssm_Info(45, &ltssm), EFI_INVALID_PARAMETER);
  EXPECT_EQ(TimesLogged("]: Read Port:2D Core_Port_Reg fail.\n"), 1u);
}

TEST_F(PciePortControlTest, RootPortSettingsInItsConfigurationSpace) {
  host::pci::PciFunction& port = Controller(kChip).RootPort(kN);
  // This byte is the top of the dword at 0x18 that holds the three bus numbers. 128, 129 and 130
  // fill the lower bytes, giving 0x40828180.
  port.config().Set(0x1B, 1, 0x40);  // the secondary latency timer, kept
  ControllerAccesses accesses(machine());

  EXPECT_EQ(Zema_Pcie_Set_Bus_Number(kPort, 128, 129, 130), EFI_SUCCESS);
  EXPECT_EQ(port.config().Get(0x18, 4), 0x40828180u);

  // A new capture drops the bus-number write, so that only the command writes are compared.
  accesses = ControllerAccesses(machine());
  EXPECT_EQ(Zema_Pcie_Enable_Command(kPort), EFI_SUCCESS);
  std::vector<uint64_t> commands;
  // Bits 0 to 2 of the command register are I/O, memory and bus master. The other bits are masked
  // off, as only the order of enabling matters here.
  for (const host::BusAccess& write : accesses.Writes()) commands.push_back(write.value & 0x7);
  EXPECT_EQ(commands, (std::vector<uint64_t>{1, 3, 7})) << "I/O, memory, bus master, one after the other";

  EXPECT_EQ(Zema_Pcie_Set_Max_Payload_Supported(kPort, 2), EFI_SUCCESS);
  UINT32 code;
  EXPECT_EQ(Zema_Pcie_Get_Max_Payload_Supported(kPort, &code), EFI_SUCCESS);
  EXPECT_EQ(code, 2u);
  // The supported payload size is bits 0 to 2 of the device capabilities, so they are masked out
  // before the rest is compared.
  EXPECT_EQ(port.config().Get(0x44, 4) & ~7u, 0x8020u) << "the other device capabilities kept";

  EXPECT_EQ(Zema_Pcie_Set_De_Emphasis(kPort, 1), EFI_SUCCESS);
  EXPECT_EQ(port.config().Get(0x70, 2) & (1u << 6), 1u << 6);
  EXPECT_EQ(Zema_Pcie_Set_De_Emphasis(kPort, 2), EFI_SUCCESS) << "bit 0 of the value decides";
  EXPECT_EQ(port.config().Get(0x70, 2) & (1u << 6), 0u);

  // Offset 0x72 is the upper half of the dword at 0x70, which is why the value is read back
  // through word >> 16.
  port.config().Set(0x72, 2, 0x1E);
  port.config().Set(0x88C, 4, 0xC);
  UINT32 word;
  EXPECT_EQ(zema_pcie_get_link_ctrl_status2(kPort, &word), EFI_SUCCESS);
  EXPECT_EQ(word >> 16, 0x1Eu);
  EXPECT_EQ(zema_pcie_get_gen4_phy_cap_reg0c(kPort, &word), EFI_SUCCESS);
  EXPECT_EQ(word, 0xCu);

  // The low six bits start clear and the rest set: 0xC0 with 0x25 gives the low byte 0xE5.
  SetWord(kChip, PcieController::CorePort(kN) + 0x32F8, 0xFFFFFFC0);
  EXPECT_EQ(Zema_Pcie_Set_Ltssm_Trace_Select(kPort, 0x25), EFI_SUCCESS);
  EXPECT_EQ(Word(kChip, PcieController::CorePort(kN) + 0x32F8), 0xFFFFFFE5u);
}

// The Odr block starts 0x6400 above apb_base, so its 0x860 is 0x6C60 there. The Tx block starts at
// apb_base itself, so its offsets are the same under both names.
TEST_F(PciePortControlTest, NamesThatOverlapReachOneRegister) {
  EXPECT_EQ(Zema_Pcie_Ap_Iob_Rx_Odr_Reg_Write(kChip, 0x860, 0x01000000), EFI_SUCCESS);
  EXPECT_EQ(Zema_Pcie_Ap_Iob_Tx_Reg_Write(kChip, 0x8E0, 0x70), EFI_SUCCESS);
  UINT32 value;
  EXPECT_EQ(Zema_Pcie_Apb_Reg_Read(kChip, 0x6C60, &value), EFI_SUCCESS);
  EXPECT_EQ(value, 0x01000000u);
  EXPECT_EQ(Zema_Pcie_Apb_Reg_Read(kChip, 0x8E0, &value), EFI_SUCCESS);
  EXPECT_EQ(value, 0x70u);
}

TEST_F(PciePortControlTest, LinkDownSettersLogARefusedAccess) {
  EXPECT_EQ(Zema_Pcie_Set_Linkdown_Clr_Port_En(45, 1), EFI_INVALID_PARAMETER);
  EXPECT_EQ(Zema_Pcie_Set_Linkdown_Rst_En(45, 1), EFI_INVALID_PARAMETER);
  EXPECT_EQ(TimesLogged("[Zema_Pcie_Set_Linkdown_Clr_Port_En]:["), 1u) << Log();
  EXPECT_EQ(TimesLogged("[Zema_Pcie_Set_Linkdown_Rst_En]:["), 1u) << Log();
  // One line from each setter: both read the register first, and a refused read is reported before
  // the setter's own message.
  EXPECT_EQ(TimesLogged("L]: Read Port:2D Core_Global_Reg fail.\n"), 2u);
}

}  // namespace
}  // namespace pcie_test
