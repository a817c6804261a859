// The slot step: which slots hold a card, from the platform's slot tables,
// and the PXE bytes and options.

#include <Library/BootConfigBlockLib.h>
#include <Library/PlatformSupportLib.h>
#include <Library/UefiBootServicesTableLib.h>
#include <OemSetupVariables.h>

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "Host/Board/Mba/MbaPart.h"
#include "Host/Testing/BoardTest.h"
#include "Host/Testing/CapturedSerialPort.h"
#include "Host/Testing/CaseNames.h"
#include "Host/Testing/SerdesConfigurationStub.h"
#include "PciePortList.h"

namespace {

using host::board::MbaInstaller;
using Member = MbaInstaller::Member;
using SlotBytes = std::array<uint8_t, 8>;

// Attributes for the setup variable these tests store: it outlives a reset and can be read at run
// time. The slot-exist data that the step itself writes differs, with boot-service access alone.
constexpr uint32_t kNvBsRt =
    EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS;

// One board and what GetPcieSlotInfo2P must do on it. Marks and calls are compared whole, the
// calls in order too, while the logged lines are just searched for in the output, so a row without
// lines checks nothing of the log.
struct Case {
  const char* name;
  const char* mba;  // the board's "mba" section
  SlotBytes slots;
  std::vector<std::pair<Member, uint8_t>> calls;  // the members asked, with the socket
  std::vector<std::string> logged = {};
};

// The calls when the installer's list answers for sockets 0 and 1. The filled list is the
// fallback, asked for a socket right after its installer list gives nothing; here that happens for
// socket 2 alone.
const std::vector<std::pair<Member, uint8_t>> kInstallerOnly = {
    {Member::kInstallerPcieSlots, 0}, {Member::kInstallerPcieSlots, 1}, {Member::kInstallerPcieSlots, 2},
    {Member::kPcieSlots, 2}};

// A socket without cards falls back just like one whose list fails: in the second row socket 0 has
// no entry and socket 1 has the failure, so both are asked twice. In "both fail" slot 1 of socket
// 0 is lost, yet slot 3 of socket 1 is marked, so one socket's failure does not end the walk. Slot
// 3 also shows that root port 0 still counts as a card.
const Case kCases[] = {
    {"the installers lists",
     R"({"mba": {"pcieSlots": [{"socket": 0, "slot": 0, "rootPort": 8}, {"socket": 0, "slot": 2, "rootPort": 4},
                               {"socket": 1, "slot": 5, "rootPort": 8}]}})",
     {1, 0, 1, 0, 0, 1, 0, 0},
     kInstallerOnly,
     {"[GetPcieSlotInfo2P]Get Socket 2 SlotTable Status:Not Found\n"}},
    {"the installers list fails, the filled one answers",
     R"({"mba": {"pcieSlots": [{"socket": 1, "slot": 5, "rootPort": 8}],
                 "faults": [{"member": "installerPcieSlotList", "socket": 1}]}})",
     {0, 0, 0, 0, 0, 1, 0, 0},
     {{Member::kInstallerPcieSlots, 0},
      {Member::kPcieSlots, 0},
      {Member::kInstallerPcieSlots, 1},
      {Member::kPcieSlots, 1},
      {Member::kInstallerPcieSlots, 2},
      {Member::kPcieSlots, 2}}},
    {"both fail",
     R"({"mba": {"pcieSlots": [{"socket": 0, "slot": 1, "rootPort": 8}, {"socket": 1, "slot": 3, "rootPort": 0}],
                 "faults": [{"member": "installerPcieSlotList", "socket": 0},
                            {"member": "pcieSlotList", "socket": 0, "status": "outOfResources"}]}})",
     {0, 0, 0, 1, 0, 0, 0, 0},
     {{Member::kInstallerPcieSlots, 0},
      {Member::kPcieSlots, 0},
      {Member::kInstallerPcieSlots, 1},
      {Member::kInstallerPcieSlots, 2},
      {Member::kPcieSlots, 2}},
     {"[GetPcieSlotInfo2P]Get Socket 0 SlotTable Status:Out of Resources\n"}},
    {"no protocol", R"({"mba": {"installed": false}})", {0, 0, 0, 0, 0, 0, 0, 0}, {},
     {"L]LocateMbaProtocol Status:Not Found\n"}},
    {"slot ids from 8 on are skipped",
     R"({"mba": {"pcieSlots": [{"socket": 0, "slot": 8, "rootPort": 8}, {"socket": 0, "slot": 7, "rootPort": 4},
                               {"socket": 1, "slot": 255, "rootPort": 0}]}})",
     {0, 0, 0, 0, 0, 0, 0, 1},
     kInstallerOnly,
     {"[GetPcieSlotInfo2P] Socket 0 slot id 8 is beyond the slot-exist data, skipped\n",
      "[GetPcieSlotInfo2P] Socket 1 slot id 255 is beyond the slot-exist data, skipped\n"}},
    {"tables the installer keeps are not freed",
     R"({"mba": {"callerFrees": false, "pcieSlots": [{"socket": 0, "slot": 4, "rootPort": 8}]}})",
     {0, 0, 0, 0, 1, 0, 0, 0},
     {{Member::kInstallerPcieSlots, 0},
      {Member::kInstallerPcieSlots, 1},
      {Member::kPcieSlots, 1},
      {Member::kInstallerPcieSlots, 2},
      {Member::kPcieSlots, 2}}},
};

class SlotPresenceTest : public host::testing::BoardTest, public ::testing::WithParamInterface<Case> {
 protected:
  // gtest sets the parameter before it constructs the fixture, so the row can already choose the
  // board here.
  SlotPresenceTest() : BoardTest({{"bootConfigBlock", "mba"}, GetParam().mba}) {}
};

TEST_P(SlotPresenceTest, SlotIdsOfTheSlotTablesAreMarked) {
  const Case& c = GetParam();
  host::testing::ClearCapturedSerialOutput();
  host::dxe::ImageId caller = core().RunningImage();
  // Taken before the call, so that what the image already holds does not count against the
  // routine.
  size_t held = core().boot().HeldBy(caller).size();

  SlotBytes slots{};
  GetPcieSlotInfo2P(slots.data());

  EXPECT_EQ(slots, c.slots);
  EXPECT_EQ(core().boot().HeldBy(caller).size(), held) << "every table the caller must free is freed";
  std::vector<std::pair<Member, uint8_t>> calls;
  // Without an installer the list stays empty, which is what the "no protocol" row expects.
  if (MbaInstaller* installer = part<host::board::MbaPart>().installer()) {
    for (const MbaInstaller::Call& call : installer->calls()) calls.emplace_back(call.member, call.socket);
  }
  EXPECT_EQ(calls, c.calls);
  std::string log = host::testing::CapturedSerialText();
  for (const std::string& line : c.logged) EXPECT_NE(log.find(line), std::string::npos) << line << log;
}

// gtest accepts just letters, digits and underscores in a test name, and these row names contain
// spaces and commas, so they go through CaseName.
INSTANTIATE_TEST_SUITE_P(Rows, SlotPresenceTest, ::testing::ValuesIn(kCases), host::testing::CaseName<Case>);

class SlotStepTest : public host::testing::BoardTest {
 protected:
  // The single card, in slot 1 of socket 0, is what the expected slot-exist data {0, 1, 0, ...}
  // comes from.
  SlotStepTest()
      : BoardTest({{"bootConfigBlock", "cpld", "mba"},
                   R"({"mba": {"pcieSlots": [{"socket": 0, "slot": 1, "rootPort": 8}]}})"}) {}

  // Starts from the defaults and replaces the eight PXE options, then stores the whole structure
  // as raw bytes, so the step reads a variable of full length.
  void PutPxeOptions(const std::array<uint8_t, 8>& options) {
    OEM_CONFIG_DATA_1 config;
    InitOemConfig1Default(&config);
    for (size_t i = 0; i < 8; ++i) config.PcieSlotPxeControl[i] = options[i];
    const auto* bytes = reinterpret_cast<const uint8_t*>(&config);
    variables().Put(OEM_CONFIG1_NAME, gOemConfig1Guid, kNvBsRt, {bytes, bytes + sizeof(config)});
  }
  static std::vector<uint8_t> PxeBytes() {
    std::vector<uint8_t> bytes;
    for (UINTN k = 0; k < 80; ++k) bytes.push_back(BootConfigReadAt<UINT8>(0x14D4 + k));
    return bytes;
  }
  const host::dxe::VariableWrite* SlotExistWrite() {
    for (const auto& write : core().runtime().VariableWrites()) {
      if (write.name == u"OemPcieSlotExistData") return &write;
    }
    return nullptr;
  }
};

TEST_F(SlotStepTest, TheOptionsGoToTheSerdesServiceOnceEveryPortHasPxe) {
  PutPxeOptions({1, 0, 2, 1, 1, 1, 0, 1});
  host::testing::SerdesConfigurationStub serdes(core());
  std::vector<std::vector<uint8_t>> pxe_at_call;
  // Copies the PXE bytes at the moment of the service call. Reading them after the step could not
  // show that they were set before it.
  serdes.OnPxeControl([&](const auto&) { pxe_at_call.push_back(PxeBytes()); });
  // Cleared first, so that the ones found later must come from the step.
  for (UINTN k = 0; k < 80; ++k) BootConfigWriteAt<UINT8>(0x14D4 + k, 0);

  OemPcieSlotInfoAndPxe();

  ASSERT_EQ(serdes.pxe_calls().size(), 1u);
  EXPECT_EQ(serdes.pxe_calls()[0], (host::testing::SerdesConfigurationStub::PxeOptions{1, 0, 2, 1, 1, 1, 0, 1}));
  ASSERT_EQ(pxe_at_call.size(), 1u);
  // All 80 bytes are 1 although slots 1 and 6 have option 0: the step does not apply the options
  // to the bytes itself but hands them to the service, the 2 of slot 2 unchanged.
  EXPECT_EQ(pxe_at_call[0], std::vector<uint8_t>(80, 1));
  const host::dxe::VariableWrite* write = SlotExistWrite();
  ASSERT_NE(write, nullptr);
  EXPECT_EQ(write->attributes, EFI_VARIABLE_BOOTSERVICE_ACCESS);
  EXPECT_EQ(write->size, 8u);
  const host::dxe::StoredVariable* stored = variables().Find(u"OemPcieSlotExistData", gOemPcieSlotExistDataGuid);
  ASSERT_NE(stored, nullptr);
  EXPECT_EQ(stored->data, (std::vector<uint8_t>{0, 1, 0, 0, 0, 0, 0, 0}));
}

TEST_F(SlotStepTest, WithoutOemConfig1EverySlotHasPxe) {
  host::testing::SerdesConfigurationStub serdes(core());
  host::testing::ClearCapturedSerialOutput();
  OemPcieSlotInfoAndPxe();
  ASSERT_EQ(serdes.pxe_calls().size(), 1u);
  EXPECT_EQ(serdes.pxe_calls()[0], (host::testing::SerdesConfigurationStub::PxeOptions{1, 1, 1, 1, 1, 1, 1, 1}));
  EXPECT_NE(host::testing::CapturedSerialText().find("[GetPxeControlInfo]["), std::string::npos);
  EXPECT_NE(host::testing::CapturedSerialText().find("L]GetVariable OEM_CONFIG_NAME_1 Status:Not Found\n"),
            std::string::npos);
}

TEST_F(SlotStepTest, AShortOemConfig1LeavesTheOptionsItLacksOn) {
  std::vector<uint8_t> short_copy(235, 0);  // ends after slot 3's option
  variables().Put(OEM_CONFIG1_NAME, gOemConfig1Guid, kNvBsRt, short_copy);
  // Left uninitialised on purpose: the routine has to fill all eight entries, the four that the
  // variable lacks with 1.
  UINT8 options[8];
  GetPxeControlInfo(options);
  EXPECT_EQ(std::vector<uint8_t>(options, options + 8), (std::vector<uint8_t>{0, 0, 0, 0, 1, 1, 1, 1}));
}

// Two failures in one run: no stub is installed, so the service is not found, and the one write of
// the slot-exist data fails. The step logs both, and the bytes stay 1 although all the options are
// 0.
TEST_F(SlotStepTest, WithoutTheSerdesServiceThePxeBytesStayOn) {
  PutPxeOptions({0, 0, 0, 0, 0, 0, 0, 0});
  variables().FailNext(u"OemPcieSlotExistData", gOemPcieSlotExistDataGuid, host::dxe::VariableStore::Access::kWrite,
                       EFI_DEVICE_ERROR, 1);
  host::testing::ClearCapturedSerialOutput();
  OemPcieSlotInfoAndPxe();
  EXPECT_EQ(PxeBytes(), std::vector<uint8_t>(80, 1));
  std::string log = host::testing::CapturedSerialText();
  EXPECT_NE(log.find("Update Pcie Pxe Control Status = Not Found \n"), std::string::npos) << log;
  EXPECT_NE(log.find("SetVariable OEM_PCIE_SLOT_EXIST_DATA Status:Device Error\n"), std::string::npos) << log;
}

}  // namespace
