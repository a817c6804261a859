// The chip table pcie_probe fills, which chips have an entry, and what every
// accessor does on a chip without one.

#include "PcieAccessFixture.h"

#include "FabricStartPrivate.h"
#include "PcieAccess.h"

namespace pcie_test {
namespace {

using PcieChipBaseTest = PcieAccessTest;

// SetUp has already run pcie_probe, so the table is read straight from the driver's state record.
TEST_F(PcieChipBaseTest, ProbeFillsEveryBlockBaseOfChips0And1) {
  struct Case {
    PCIE_CHIP_BASE_ENTRY entry;
    // Chip 1's base is not listed, because it is chip 0's plus 2^45: 0x148200000 becomes
    // 0x200148200000.
    uint64_t chip0;
  };
  // The cast entries have no name used here. Entry 16 + n is port n of the chip. Ports lie 0x8000
  // apart within a core and cores 0x80000 apart, so port 7 is 0x148284000 + 7 * 0x8000 =
  // 0x1482BC000, and port 8 starts core 1 at 0x148304000.
  const Case cases[] = {
      {PcieApbBase, 0x148200000},      {PcieApIobTx, 0x148200000},         {PcieApIobRxCom, 0x148204000},
      {PcieApIobRxAm, 0x148206000},    {PcieApIobRxOdr, 0x148206400},      {PcieApMg, 0x148208000},
      {PcieApDma, 0x14820C000},        {PcieApInt, 0x148210000},           {PciePortCtrl, 0x148220000},
      {PcieSubctrlBase, 0x148070000},  {PcieCoreGlobal0, 0x148280000},     {PCIE_CHIP_BASE_ENTRY(11), 0x148300000},
      {PCIE_CHIP_BASE_ENTRY(12), 0x148380000}, {PciePcs0, 0x1483C0000},    {PCIE_CHIP_BASE_ENTRY(15), 0x1483E0000},
      {PcieCorePort0, 0x148284000},    {PCIE_CHIP_BASE_ENTRY(16 + 7), 0x1482BC000},
      {PCIE_CHIP_BASE_ENTRY(16 + 8), 0x148304000}, {PCIE_CHIP_BASE_ENTRY(16 + 19), 0x14839C000},
  };
  const PCIE_CHIP_BASE& table = gFabricStartPrivate->PcieChipBase;
  EXPECT_EQ(table.ChipCount, 2u);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry);
    EXPECT_EQ(table.Base[0][c.entry], c.chip0);
    EXPECT_EQ(table.Base[1][c.entry], c.chip0 + (uint64_t{1} << 45));
    EXPECT_EQ(table.Base[2][c.entry], 0u) << "no entry for chip 2 on a two-socket board";
  }
}

// The probe is run a second time because SetUp drops what the first run logged. On two sockets
// each kind of line must then appear twice, once per chip.
TEST_F(PcieChipBaseTest, ProbeLogsEachChipsBases) {
  pcie_probe();
  EXPECT_EQ(TimesLogged("pcie_probe apb_base = 0x"), 2u);
  EXPECT_EQ(TimesLogged("core_port[9]  = 0x"), 2u);
  EXPECT_EQ(TimesLogged("core_port[a]"), 0u) << "ports 0 to 9 only";
  std::string log = Log();
  for (const char* line : {"core_global[1] = 0x148300000 \n", "pcs[2] = 0x2001483E0000 \n",
                           "core_port[3]  = 0x14829C000  \n", "pcie_probe pcs_base = 0x2001483C0000\n",
                           "pcie_probe subctrl_base = 0x148070000\n",
                           "pcie_probe ap_iob_rx_odr = 0x200148206400\n", "pcie_probe ap_dma = 0x14820C000\n"}) {
    EXPECT_NE(log.find(line), std::string::npos) << line << "\nin:\n" << log;
  }
}

// Chips 2 and 3 get a bus base although this board has no table entry for them. Chip 4 gives 0
// just as chip 0 does, so the log line is what tells the two apart.
TEST_F(PcieChipBaseTest, BusBasesOfTheChips) {
  EXPECT_EQ(GetBusBase(0), 0u);
  EXPECT_EQ(GetBusBase(1), 128u);
  EXPECT_EQ(GetBusBase(2), 192u);
  EXPECT_EQ(GetBusBase(3), 224u);
  EXPECT_EQ(GetBusBase(4), 0u);
  EXPECT_EQ(TimesLogged("no chip 4"), 1u);
}

// Every accessor on one chip: its status, and what a read gave.
struct AccessorResults {
  // One status per call in call order, seventeen in all: eight reads and nine writes.
  std::vector<EFI_STATUS> statuses;
  std::vector<UINT32> reads;
};

// Makes the calls in a fixed order and checks nothing itself, so the same list serves both
// accepted and refused chips.
AccessorResults UseEveryAccessor(UINT32 chip) {
  // The port accessors take a board-wide port number and the others take the chip. Number 9 lies
  // in core 1 of its chip; with twenty ports to a chip, chip 2 gives port 49.
  UINT32 port = chip * PCIE_PORTS_PER_CHIP + 9;
  AccessorResults r;
  UINT32 value;
  // The accessor call is the argument, so it has already stored into value when the body copies
  // it.
  auto read = [&](EFI_STATUS status) {
    r.statuses.push_back(status);
    r.reads.push_back(value);
  };
  read(Zema_Pcie_Rp_Cfg_Read(port, 0x18, &value));
  r.statuses.push_back(Zema_Pcie_Rp_Cfg_Write(port, 0x18, 1));
  read(Zema_Pcie_Core_Port_Reg_Read(port, 0, 0x3060, &value));
  r.statuses.push_back(Zema_Pcie_Core_Port_Reg_Write(port, 0, 0x32F8, 1));
  read(Zema_Pcie_Core_Global_Reg_Read(port, 0x04, &value));
  r.statuses.push_back(Zema_Pcie_Core_Global_Reg_Write(port, 0x04, 1));
  read(Zema_Pcie_Pcs_Reg_Read(port, 0x58, &value));
  r.statuses.push_back(Zema_Pcie_Pcs_Reg_Write(port, 0x58, 1));
  // A second writer for the same PCS register, which makes the writes nine rather than eight.
  r.statuses.push_back(Pcie_Pcs_Reg_Write(port, 0x58, 1));
  read(Zema_Pcie_Apb_Reg_Read(chip, 0x20048, &value));
  r.statuses.push_back(Zema_Pcie_Apb_Reg_Write(chip, 0x20048, 1));
  read(Zema_Pcie_Ap_Iob_Tx_Reg_Read(chip, 0x8E0, &value));
  r.statuses.push_back(Zema_Pcie_Ap_Iob_Tx_Reg_Write(chip, 0x8E0, 1));
  read(Zema_Pcie_Ap_Iob_Rx_Com_Reg_Read(chip, 0x1100, &value));
  r.statuses.push_back(Zema_Pcie_Ap_Iob_Rx_Com_Reg_Write(chip, 0x1100, 1));
  read(Zema_Pcie_Ap_Iob_Rx_Odr_Reg_Read(chip, 0x860, &value));
  r.statuses.push_back(Zema_Pcie_Ap_Iob_Rx_Odr_Reg_Write(chip, 0x860, 1));
  return r;
}

struct RefusalCase {
  unsigned sockets;
  UINT32 chip;
  bool refused;
};

// The socket count has to reach the base constructor, as the board is described there. GetParam
// already works at that point because gtest sets the parameter before it creates the fixture.
class ChipEntryTest : public PcieAccessTest, public ::testing::WithParamInterface<RefusalCase> {
 protected:
  ChipEntryTest() : PcieAccessTest(GetParam().sockets) {}
};

TEST_P(ChipEntryTest, AChipWithoutAnEntryIsRefusedWithoutAnyAccess) {
  const RefusalCase& c = GetParam();
  // Capturing starts after SetUp, so the probe's own accesses are not counted.
  ControllerAccesses accesses(machine());
  AccessorResults results = UseEveryAccessor(c.chip);
  for (EFI_STATUS status : results.statuses) {
    EXPECT_EQ(status, c.refused ? EFI_INVALID_PARAMETER : EFI_SUCCESS);
  }
  if (c.refused) {
    for (UINT32 value : results.reads) EXPECT_EQ(value, MAX_UINT32) << "a refused read gives all ones";
    EXPECT_TRUE(accesses.All().empty());
    // Two PCS writes to 0x58 are refused, yet the line is expected once: one of the two writers
    // stays silent.
    EXPECT_EQ(TimesLogged("write pcs Reg 58 fail\n"), 1u);
  } else {
    // One bus write for each of the nine write accessors, and nothing logged on success.
    EXPECT_EQ(accesses.Writes().size(), 9u);
    EXPECT_EQ(Log(), "");
  }
}

// Each board is tried at the edge of its table. With four sockets chip 2 is still accepted and
// chip 3 is refused, so the table ends at three chips even there.
INSTANTIATE_TEST_SUITE_P(Boards, ChipEntryTest,
                         ::testing::Values(RefusalCase{1, 0, false}, RefusalCase{1, 1, true},
                                           RefusalCase{2, 1, false}, RefusalCase{2, 2, true},
                                           RefusalCase{4, 2, false}, RefusalCase{4, 3, true},
                                           RefusalCase{4, 4, true}),
                         [](const auto& info) {
                           // Gives names such as 4Sockets_Chip3; gtest needs them unique and made
                           // of letters, digits and underscores.
                           return std::to_string(info.param.sockets) + "Sockets_Chip" +
                                  std::to_string(info.param.chip);
                         });

TEST_F(PcieChipBaseTest, NothingIsReachableBeforeTheProbeOrWithoutTheRecord) {
  gFabricStartPrivate->PcieChipBase.ChipCount = 0;  // as before pcie_probe
  UINT32 value;
  EXPECT_EQ(Zema_Pcie_Apb_Reg_Read(0, 0, &value), EFI_INVALID_PARAMETER);
  // Running the probe again restores the chip count, so the same read now succeeds.
  pcie_probe();
  EXPECT_EQ(Zema_Pcie_Apb_Reg_Read(0, 0, &value), EFI_SUCCESS);

  FABRIC_START_PRIVATE_DATA* record = gFabricStartPrivate;
  // The chip count is still valid here, so the refusal comes from the signature alone.
  record->Signature = 0;
  EXPECT_EQ(Zema_Pcie_Apb_Reg_Read(0, 0, &value), EFI_INVALID_PARAMETER);
  pcie_probe();
  // The log was not cleared in between, so this one line covers both the refused read and the
  // probe.
  EXPECT_EQ(TimesLogged("the driver's state is missing"), 1u);
  // Put back so that TearDown meets the record as SetUp left it.
  record->Signature = FABRIC_START_PRIVATE_SIGNATURE;
}

}  // namespace
}  // namespace pcie_test
