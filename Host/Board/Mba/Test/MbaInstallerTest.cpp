// The slot-table protocol as the board installs it: the lists of the board
// file, who frees them, failures per member, the update call.

#include <Library/UefiBootServicesTableLib.h>
#include <Protocol/MbaProtocol.h>

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Host/Board/Mba/MbaPart.h"
#include "Host/Testing/BoardTest.h"

namespace host::board {
namespace {

using Member = MbaInstaller::Member;

// Two of the slots sit on socket 0, listed as 2 then 0, so the tests can see that file order is
// kept rather than sorted by slot id. Slot 2 leaves out "slotType" to test its default. The second
// fault names no socket, skip or count, and the tests expect it to hit one call.
constexpr const char* kBoard = R"({"mba": {
  "pcieSlots": [
    {"socket": 0, "slot": 2, "rootPort": 8, "busWidth": 16},
    {"socket": 1, "slot": 4, "rootPort": 0, "slotType": 0},
    {"socket": 0, "slot": 0, "rootPort": 4}
  ],
  "faults": [
    {"member": "installerPcieSlotList", "socket": 1, "status": "deviceError", "skip": 1, "count": 1},
    {"member": "updateProtocol", "status": "notReady"}
  ]}})";

class MbaInstallerTest : public testing::BoardTest {
 protected:
  explicit MbaInstallerTest(const char* board = kBoard) : BoardTest({{"mba"}, board}) {}

  // Null stands for every failed lookup, so a test can check the pointer alone.
  static MBA_PROTOCOL* Locate() {
    MBA_PROTOCOL* mba = nullptr;
    return gBS->LocateProtocol(&gMbaProtocolGuid, NULL, (VOID**)&mba) == EFI_SUCCESS ? mba : nullptr;
  }

  // The root-port device path the installer gives a port index.
  static std::vector<uint8_t> Path(const EFI_DEVICE_PATH_PROTOCOL* path) {
    // Reads a fixed 22 bytes: 12 for the ACPI node, 6 for the PCI node and 4 for the end node. The
    // path must be at least that long.
    const auto* bytes = reinterpret_cast<const uint8_t*>(path);
    return {bytes, bytes + 22};
  }
  // The third byte of each node is its length, 0x0C, 0x06 and 0x04, which add up to the 22 bytes
  // Path reads.
  static std::vector<uint8_t> ExpectedPath(uint8_t uid, uint8_t device) {
    return {0x02, 0x01, 0x0C, 0x00, 0xD0, 0x41, 0x03, 0x0A, uid, 0, 0, 0,  // ACPI(PNP0A03, uid)
            0x01, 0x01, 0x06, 0x00, 0x00, device,                          // PCI(device, 0)
            0x7F, 0xFF, 0x04, 0x00};                                       // End
  }
};

TEST_F(MbaInstallerTest, ListsTheBoardsSlotsPerSocketInPoolTheCallerFrees) {
  MBA_PROTOCOL* mba = Locate();
  ASSERT_NE(mba, nullptr);
  dxe::ImageId caller = core().RunningImage();
  // The running image may already hold memory, so the test compares with this count instead of
  // with zero.
  size_t held_before = core().boot().HeldBy(caller).size();

  MBA_SLOT_ENTRY* table = nullptr;
  UINT8 count = 0;
  BOOLEAN frees = FALSE;
  ASSERT_EQ(mba->GetInstallerPcieSlotList(0, &table, &count, &frees), EFI_SUCCESS);
  ASSERT_EQ(count, 2);
  EXPECT_TRUE(frees);
  // The list is one allocation, however many entries it has.
  EXPECT_EQ(core().boot().HeldBy(caller).size(), held_before + 1) << "pool of the caller";
  EXPECT_EQ(table[0].SlotId, 2);
  EXPECT_EQ(table[0].Socket, 0);
  EXPECT_EQ(table[0].SlotType, 1);
  EXPECT_EQ(table[0].SlotDataBusWidth, 16);
  // "rootPort" 8 becomes PCI device 8, function 0, below the root with UID 0.
  EXPECT_EQ(Path(table[0].RootPort), ExpectedPath(0, 8));
  EXPECT_EQ(table[1].SlotId, 0);
  EXPECT_EQ(Path(table[1].RootPort), ExpectedPath(0, 4));
  EXPECT_EQ(gBS->FreePool(table), EFI_SUCCESS);

  // Until a filler replaces it, +8 is the same list.
  ASSERT_EQ(mba->GetPcieSlotList(1, &table, &count, &frees), EFI_SUCCESS);
  ASSERT_EQ(count, 1);
  EXPECT_EQ(table[0].SlotType, 0);
  EXPECT_EQ(Path(table[0].RootPort), ExpectedPath(6, 0)) << "UID 6 x socket";
  EXPECT_EQ(gBS->FreePool(table), EFI_SUCCESS);
  EXPECT_EQ(core().boot().HeldBy(caller).size(), held_before);

  // Cleared so that the check after the failing calls can show that none of them wrote a list
  // pointer.
  table = nullptr;
  EXPECT_EQ(mba->GetInstallerPcieSlotList(2, &table, &count, &frees), EFI_NOT_FOUND) << "no slots";
  EXPECT_EQ(mba->GetNvmeSlotList(0, &table, &count, &frees), EFI_UNSUPPORTED);
  EXPECT_EQ(mba->GetOcpSlotList(0, &table, &count, &frees), EFI_UNSUPPORTED);
  MBA_LABEL_LIST_ENTRY* labels = nullptr;
  EXPECT_EQ(mba->GetSilkLabelList(&count, &labels), EFI_UNSUPPORTED);
  EXPECT_EQ(table, nullptr);
  EXPECT_EQ(mba->GetInstallerPcieSlotList(0, NULL, &count, &frees), EFI_INVALID_PARAMETER);
}

TEST_F(MbaInstallerTest, FailuresActPerMemberAndSocketAfterTheirSkip) {
  MBA_PROTOCOL* mba = Locate();
  ASSERT_NE(mba, nullptr);
  MBA_SLOT_ENTRY* table = nullptr;
  UINT8 count = 0;
  BOOLEAN frees = FALSE;
  std::vector<EFI_STATUS> socket1;
  // With skip 1 and count 1 the first call passes, the second fails and the third passes again. A
  // list is freed only when the call succeeded, because a failed one hands none over.
  for (int i = 0; i < 3; ++i) {
    EFI_STATUS status = mba->GetInstallerPcieSlotList(1, &table, &count, &frees);
    if (status == EFI_SUCCESS) gBS->FreePool(table);
    socket1.push_back(status);
  }
  EXPECT_EQ(socket1, (std::vector<EFI_STATUS>{EFI_SUCCESS, EFI_DEVICE_ERROR, EFI_SUCCESS}));
  ASSERT_EQ(mba->GetPcieSlotList(1, &table, &count, &frees), EFI_SUCCESS) << "another member";
  gBS->FreePool(table);

  // The update: refused once by the rule, then taken with what was replaced.
  EXPECT_EQ(mba->UpdateProtocol(mba), EFI_NOT_READY);
  // Replaces the pointer in the installed table itself, as a filler would, so the next update
  // finds one member that differs from the installer's own.
  mba->GetNvmeSlotList = [](UINT8, MBA_SLOT_ENTRY**, UINT8*, BOOLEAN*) -> EFI_STATUS { return EFI_SUCCESS; };
  EXPECT_EQ(mba->UpdateProtocol(mba), EFI_SUCCESS);
  // The copy has the same contents but another address, and the update call must refuse it.
  MBA_PROTOCOL other = *mba;
  EXPECT_EQ(mba->UpdateProtocol(&other), EFI_INVALID_PARAMETER);
  MbaInstaller& installer = *part<MbaPart>().installer();
  // Of the three update calls only the successful one leaves a record.
  ASSERT_EQ(installer.updates().size(), 1u);
  EXPECT_EQ(installer.updates()[0], std::vector<Member>{Member::kNvmeSlots});
}

class MbaInstallerKeepsItsListsTest : public MbaInstallerTest {
 protected:
  // Passes its own board text in place of kBoard, so neither the faults nor the other slots apply
  // here.
  MbaInstallerKeepsItsListsTest()
      : MbaInstallerTest(R"({"mba": {"callerFrees": false,
                                     "pcieSlots": [{"socket": 0, "slot": 1, "rootPort": 0}]}})") {}
};

TEST_F(MbaInstallerKeepsItsListsTest, AListTheCallerMustNotFreeIsNotItsPool) {
  MBA_PROTOCOL* mba = Locate();
  ASSERT_NE(mba, nullptr);
  size_t held_before = core().boot().HeldBy(core().RunningImage()).size();
  MBA_SLOT_ENTRY* table = nullptr;
  UINT8 count = 0;
  // Starts as TRUE so that the check for FALSE proves the call wrote it.
  BOOLEAN frees = TRUE;
  ASSERT_EQ(mba->GetInstallerPcieSlotList(0, &table, &count, &frees), EFI_SUCCESS);
  EXPECT_FALSE(frees);
  EXPECT_EQ(table[0].SlotId, 1);
  // The count is unchanged although a list was handed out, so the list is not charged to the
  // caller, and the test does not free it.
  EXPECT_EQ(core().boot().HeldBy(core().RunningImage()).size(), held_before);
}

class MbaAbsentTest : public MbaInstallerTest {
 protected:
  MbaAbsentTest() : MbaInstallerTest(R"({"mba": {"installed": false}})") {}
};

TEST_F(MbaAbsentTest, ABoardWithoutTheProtocol) { EXPECT_EQ(Locate(), nullptr); }

}  // namespace
}  // namespace host::board
