// The enabled-port list, the table ids and the block bytes, on a
// two-socket board's block and variable store.

#include <Library/BootConfigBlockLib.h>
#include <Library/PciePortTableLib.h>
#include <Library/PlatformSupportLib.h>
#include <Library/SerdesAccessLib.h>
#include <OemSetupVariables.h>

#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "Host/Testing/BoardTest.h"
#include "Host/Testing/CapturedSerialPort.h"
#include "PciePortList.h"

namespace {

// Both variables are stored with these attributes, which let them be read at boot and at runtime
// and keep them across resets.
constexpr uint32_t kNvBsRt =
    EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS;

constexpr const char* kTwoSockets = R"({"bootConfigBlock": [
  {"offset": "0x310", "u8": "0xAA"}, {"offset": "0xC00", "u8": "0x03"}, {"offset": "0x1170", "u32": 2},
  {"offset": "0x1160", "u32": 8, "comment": "lane record stride"}]})";

// A test first stores the variables and lane records it wants, then calls Run, then looks at the
// results. A variable that is not stored is simply absent, which is a case of its own.
class PortConfigTest : public host::testing::BoardTest {
 protected:
  PortConfigTest() : BoardTest({{"bootConfigBlock"}, kTwoSockets}) {}

  // All other setup bytes are zero.
  void PutSetup(uint8_t quilan6, uint8_t quilan8) {
    std::vector<uint8_t> setup(SETUP_VARIABLE_SIZE, 0);
    setup[SETUP_VAR_QUILAN6_CONFIG] = quilan6;
    setup[SETUP_VAR_QUILAN8_CONFIG] = quilan8;
    variables().Put(SETUP_VARIABLE_NAME, gSetupVariableGuid, kNvBsRt, setup);
  }
  // Starts from the driver's defaults, so only the listed ports differ; a value of 0 switches a
  // port off.
  void PutOemConfig(const std::vector<std::pair<unsigned, uint8_t>>& ports_off) {
    OEM_CONFIG_DATA config;
    InitOemConfigDefault(&config);
    for (const auto& [port, value] : ports_off) config.PciePortDresk[port] = value;
    const auto* bytes = reinterpret_cast<const uint8_t*>(&config);
    variables().Put(OEM_CONFIG_NAME, gOemConfigGuid, kNvBsRt, {bytes, bytes + sizeof(config)});
  }
  // The function code and lane split matter when there is no Setup variable. The port
  // configuration's low bits carry the speed group in either case.
  static void SetLaneRecord(UINT32 socket, UINT32 macro, UINT8 code, UINT8 lane_split, UINT8 port_config) {
    UINTN record = GetSerdesLaneRecord(socket, macro);
    BootConfigWriteAt<UINT8>(record + OFFSET_OF(SERDES_LANE_RECORD, FunctionCode), code);
    BootConfigWriteAt<UINT8>(record + OFFSET_OF(SERDES_LANE_RECORD, LaneSplit), lane_split);
    BootConfigWriteAt<UINT8>(record + OFFSET_OF(SERDES_LANE_RECORD, PortConfig), port_config);
  }

  // The log is cleared first, so it holds just the latest run. The block and the variables keep
  // their contents from one run to the next.
  void Run() {
    host::testing::ClearCapturedSerialOutput();
    OemGetPciePortCfgMorvane(enabled, table_ids);
  }
  std::vector<UINT32> Enabled() const {
    std::vector<UINT32> ports;
    for (UINT32 p = 0; p < PCIE_PORT_LIST_ENTRIES; ++p) {
      if (enabled[p] != PCIE_PORT_NOT_ENABLED) {
        // A listed port's entry holds its own number; any other value except the not-enabled mark
        // is an error.
        EXPECT_EQ(enabled[p], p);
        ports.push_back(p);
      }
    }
    return ports;
  }

  // Filled by Run, so Enabled and the table id checks are meaningful only after it.
  UINT32 enabled[PCIE_PORT_LIST_ENTRIES];
  UINT32 table_ids[PCIE_PORT_LIST_ENTRIES];
};

TEST(PciePortTableIdTest, ByWidthAndSpeedGroup) {
  // Rows follow the widths array below and columns are the speed group. An x4 port in group 2 is
  // row 1, column 2: id 10.
  const UINT32 expected[5][5] = {
      // group 0 (standard), 1, 2, 3, 4 (standard)
      {5, 5, 3, 9, 5}, {2, 2, 10, 8, 2}, {1, 4, 1, 7, 1}, {0, 0, 0, 6, 0}, {1, 1, 1, 1, 1}};
  const UINT32 widths[5] = {PCIE_WIDTH_X2, PCIE_WIDTH_X4, PCIE_WIDTH_X8, PCIE_WIDTH_X16, PCIE_WIDTH_NONE};
  for (UINT32 w = 0; w < 5; ++w) {
    for (UINT32 g = 0; g < 5; ++g) EXPECT_EQ(PciePortTableId(widths[w], g), expected[w][g]) << w << "," << g;
  }
  EXPECT_EQ(PciePortTableId(7, 3), 1u) << "a width beyond x16 is none";
}

// The Setup bytes choose the widths here and the lane records supply only the group. Port 4 is x8
// in group 1, which gives id 4; port 14 is x4 in group 2, which gives id 10.
TEST_F(PortConfigTest, TableIdsFromTheWidthsAndTheLaneRecordsSpeedNibble) {
  PutSetup(0, 2);  // x4 ports 8, 10, 12, 14
  PutOemConfig({});
  SetLaneRecord(0, 5, 0, 0, 0x03);  // ports 0..3, x2
  SetLaneRecord(0, 6, 0, 0, 0x01);  // port 4, x8
  SetLaneRecord(0, 8, 0, 0, 0x03);  // ports 8, 10
  SetLaneRecord(0, 7, 0, 0, 0x01);  // port 12
  SetLaneRecord(0, 10, 0, 0, 0x02);  // port 14
  SetLaneRecord(0, 9, 0, 0, 0x13);  // port 18, x4: bit 4 is not part of the group
  Run();
  EXPECT_EQ(Enabled(), (std::vector<UINT32>{0, 1, 2, 3, 4, 8, 10, 12, 14, 18}));
  const std::map<UINT32, UINT32> ids = {{0, 9}, {3, 9}, {4, 4}, {8, 8}, {10, 8}, {12, 2}, {14, 10}, {18, 8},
                                        {9, 1}, {25, 1}, {39, 1}};
  for (const auto& [port, id] : ids) EXPECT_EQ(table_ids[port], id) << "port " << port;
  // Ports 20 to 39 are on socket 1 and get id 1 when they have no width. Past the two sockets' 40
  // ports the id is 0 instead.
  for (UINT32 p = 40; p < PCIE_PORT_LIST_ENTRIES; ++p) EXPECT_EQ(table_ids[p], 0u) << "beyond the sockets";

  // Macro 8's record still says group 3, so only the width changes and the id goes from 8 to 6.
  PutSetup(0, 0);  // one x16 port 8
  Run();
  EXPECT_EQ(table_ids[8], 6u) << "x16 in group 3";
}

TEST_F(PortConfigTest, TheBlockMirrorsTheListBeforeTheSetupSwitchesPortsOff) {
  PutSetup(1, 1);
  PutOemConfig({{4, 0}, {12, 0}, {30, 0}});
  // Cleared so that the 0xFF bytes checked below must have been written by this run.
  for (UINTN k = 0; k < 80; ++k) BootConfigWriteAt<UINT8>(0xCC0 + k, 0x00);
  Run();

  // Ports 4 and 12 would be enabled by these Setup bytes, and the OEM settings take them out.
  EXPECT_EQ(Enabled(), (std::vector<UINT32>{0, 1, 2, 3, 6, 8, 18}));
  std::string log = host::testing::CapturedSerialText();
  EXPECT_NE(log.find("PCIE Port[4] is disabled by Setup Variable\n"), std::string::npos);
  EXPECT_NE(log.find("PCIE Port[12] is disabled by Setup Variable\n"), std::string::npos);
  EXPECT_NE(log.find("PCIE Port[30] is disabled by Setup Variable\n"), std::string::npos) << "though never enabled";
  EXPECT_NE(log.find("GetPciePortCfg Start.\n"), std::string::npos);
  EXPECT_NE(log.find("Enable port num 12 = 12. \n"), std::string::npos);
  for (UINTN k = 0; k < 80; ++k) {
    // Ports 4 and 12 are still listed in the block, since it is written before the OEM settings
    // are applied.
    bool listed = k <= 4 || k == 6 || k == 8 || k == 12 || k == 18;
    EXPECT_EQ(BootConfigReadAt<UINT8>(0x478 + k), listed ? k : 0xFF) << k;
    EXPECT_EQ(BootConfigReadAt<UINT8>(0xCC0 + k), 0xFF) << k;
  }
}

TEST_F(PortConfigTest, WithoutOemConfigEveryPortStaysOn) {
  PutSetup(0, 0);
  Run();
  EXPECT_EQ(Enabled(), (std::vector<UINT32>{0, 1, 2, 3, 4, 8, 18}));
  // The prefix is matched in two pieces, leaving out the part between them.
  EXPECT_NE(host::testing::CapturedSerialText().find("[OemGetPciePortCfgMorvane]["), std::string::npos);
  EXPECT_NE(host::testing::CapturedSerialText().find("L]GetVariable Not Found\n"), std::string::npos);
}

// Function codes 1 and 3 give ports and code 2 gives none. Macro 5 of socket 1 starts at port 20,
// because ports are numbered across sockets, 20 to each.
TEST_F(PortConfigTest, WithoutSetupTheLaneRecordsOfBothSocketsDecide) {
  PutOemConfig({});
  SetLaneRecord(0, 8, 1, 2, 0x02);  // two x8: slot 0 of macro 8 is port 8
  SetLaneRecord(1, 5, 3, 4, 0x00);  // socket 1, ports 20..23 x2
  SetLaneRecord(1, 9, 2, 4, 0x00);  // function code 2: no PCIe
  Run();
  EXPECT_EQ(Enabled(), (std::vector<UINT32>{8, 20, 21, 22, 23}));
  // Id 1 is also what a port without a width gets, so the enabled list above is what proves that
  // port 8 is on.
  EXPECT_EQ(table_ids[8], 1u) << "x8 in group 2";
  EXPECT_EQ(table_ids[20], 5u) << "x2, standard group";
}

}  // namespace
