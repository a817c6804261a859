// SILK_PROTOCOL's members as the driver installs them: their arguments,
// the tables they answer from, first-in-table-order answers, and what they
// say when a table is in error.

#include <Library/UefiBootServicesTableLib.h>

#include <gtest/gtest.h>

#include <string>

#include "BoardLabelDxe.h"
#include "BoardLabelFixture.h"
#include "SilkFixtures.h"

namespace board_label_test {
namespace {

using namespace silk_fixtures;

// Socket 0's logical channel 1 has two DIMMs on different physical
// channels, so the first record decides a conversion.
const std::string kFile = LabelFile(
    std::vector<std::string>{Pcie(0, 0, "PCIe", 1, "S1")},
    std::vector<std::string>{Mem(0, 1, 5, 0, "first"), Mem(0, 1, 6, 1, "second"), Mem(1, 0, 2, 0, "other")});

// Each test sets its file before running the entry, as the tables are built there, and then asks
// through the installed protocol.
class SilkQueriesTest : public BoardLabelTest {};

TEST_F(SilkQueriesTest, TablesByTypeWithTheirArgumentsChecked) {
  SetLabelFile(kFile);
  ASSERT_EQ(RunEntry(), EFI_SUCCESS);
  ASSERT_NE(silk, nullptr);
  SILK_RECORD* records = nullptr;
  UINT32 count = 0;
  EXPECT_EQ(silk->GetSilkTable(SILK_TABLE_TYPE_PCIE, nullptr, &count), EFI_INVALID_PARAMETER);
  EXPECT_EQ(silk->GetSilkTable(SILK_TABLE_TYPE_PCIE, &records, nullptr), EFI_INVALID_PARAMETER);
  // Type 2 is neither table. That is answered as not found, whereas a missing output pointer is an
  // invalid parameter.
  EXPECT_EQ(silk->GetSilkTable(2, &records, &count), EFI_NOT_FOUND);
  EXPECT_EQ(silk->GetPcieSilkTable(nullptr, &count), EFI_INVALID_PARAMETER);

  ASSERT_EQ(silk->GetSilkTable(SILK_TABLE_TYPE_PCIE, &records, &count), EFI_SUCCESS);
  SILK_RECORD* pcie = records;
  EXPECT_EQ(count, 1u);
  // Cleared so that the comparison below can't succeed on the pointer left by the previous call.
  records = nullptr;
  ASSERT_EQ(silk->GetPcieSilkTable(&records, &count), EFI_SUCCESS);
  EXPECT_EQ(records, pcie) << "the table itself, not a copy";
  EXPECT_EQ(count, 1u);
  ASSERT_EQ(silk->GetSilkTable(SILK_TABLE_TYPE_MEMORY, &records, &count), EFI_SUCCESS);
  EXPECT_EQ(count, 3u);
}

TEST_F(SilkQueriesTest, DimmLabelsByLogicalAndPhysicalChannel) {
  SetLabelFile(kFile);
  ASSERT_EQ(RunEntry(), EFI_SUCCESS);
  SILK_RECORD* memory = nullptr;
  UINT32 count = 0;
  ASSERT_EQ(silk->GetSilkTable(SILK_TABLE_TYPE_MEMORY, &memory, &count), EFI_SUCCESS);

  // One lookup, by physical or logical channel, with the index of the record it must find; -1
  // stands for no record and a label left null.
  struct Query {
    bool physical;
    uint8_t socket, channel, dimm;
    EFI_STATUS status;
    int record;  // the record whose label is served
  };
  // Channel 5 exists only as a physical channel and channel 1 of socket 0 only as a logical one,
  // so each is also asked for the wrong way round and must not be found.
  const Query queries[] = {
      {false, 0, 1, 0, EFI_SUCCESS, 0}, {false, 0, 1, 1, EFI_SUCCESS, 1}, {false, 1, 0, 0, EFI_SUCCESS, 2},
      {false, 0, 2, 0, EFI_NOT_FOUND, -1}, {false, 1, 1, 0, EFI_NOT_FOUND, -1}, {false, 0, 5, 0, EFI_NOT_FOUND, -1},
      {true, 0, 5, 0, EFI_SUCCESS, 0},    {true, 0, 6, 1, EFI_SUCCESS, 1},    {true, 1, 2, 0, EFI_SUCCESS, 2},
      {true, 0, 6, 0, EFI_NOT_FOUND, -1},  {true, 0, 1, 0, EFI_NOT_FOUND, -1},
  };
  for (const Query& q : queries) {
    // Fresh for each query, so a label from the one before can't pass for an answer.
    CHAR8* label = nullptr;
    // Both members have the same signature, which lets one loop serve them.
    auto find = q.physical ? silk->FindDimmSilkByPhysicalChannel : silk->FindDimmSilkByLogicalChannel;
    SCOPED_TRACE(std::string(q.physical ? "physical" : "logical") + " socket " + std::to_string(q.socket) +
                 " channel " + std::to_string(q.channel) + " DIMM " + std::to_string(q.dimm));
    EXPECT_EQ(find(q.socket, q.channel, q.dimm, &label), q.status);
    // The pointers are compared, not the characters, so a copy of the label would fail.
    EXPECT_EQ(label, q.record < 0 ? nullptr : memory[q.record].Silk) << "a pointer into the table";
    EXPECT_EQ(find(q.socket, q.channel, q.dimm, nullptr), EFI_INVALID_PARAMETER);
  }
}

TEST_F(SilkQueriesTest, ChannelConversionsAnswerFromTheFirstRecord) {
  SetLabelFile(kFile);
  ASSERT_EQ(RunEntry(), EFI_SUCCESS);
  // Logical channel 1 has records for physical channels 5 and 6, and the first wins. Both lead
  // back to 1, so converting 6 to logical and back gives 5.
  EXPECT_EQ(silk->LogicalToPhysicalChannel(0, 1), 5) << "DIMM 0's record comes first";
  EXPECT_EQ(silk->PhysicalToLogicalChannel(0, 6), 1);
  EXPECT_EQ(silk->PhysicalToLogicalChannel(0, 5), 1);
  EXPECT_EQ(silk->LogicalToPhysicalChannel(1, 0), 2);
  EXPECT_EQ(silk->PhysicalToLogicalChannel(1, 2), 0);
  // Has to come before the misses below, which do log this.
  EXPECT_FALSE(Logged("Cannot convert.*"));

  EXPECT_EQ(silk->LogicalToPhysicalChannel(0, 3), 3) << "no record: the channel as given";
  EXPECT_TRUE(Logged(Exactly("Cannot convert logical channel, skt:0, ch:3")));
  EXPECT_EQ(silk->PhysicalToLogicalChannel(1, 7), 7);
  EXPECT_TRUE(Logged(Exactly("Cannot convert logical channel, skt:1, ch:7")));
}

TEST_F(SilkQueriesTest, AMemoryTableInErrorAnswersWithItsStatus) {
  struct Board {
    const char* what;
    std::optional<std::string> file;
    EFI_STATUS status;
  };
  // The board without a file comes first because the loop only ever sets a file and never removes
  // one.
  const Board boards[] = {
      {"no label file", std::nullopt, EFI_UNSUPPORTED},
      {"no memory array", LabelFile(std::vector<std::string>{Pcie(0, 0, "PCIe", 1)}, std::nullopt), EFI_NOT_FOUND},
  };
  for (const Board& b : boards) {
    SCOPED_TRACE(b.what);
    if (b.file) SetLabelFile(*b.file);
    ASSERT_EQ(RunEntry(), EFI_SUCCESS);
    ASSERT_NE(silk, nullptr);
    CHAR8* label = nullptr;
    EXPECT_EQ(silk->FindDimmSilkByLogicalChannel(0, 0, 0, &label), b.status);
    EXPECT_EQ(silk->FindDimmSilkByPhysicalChannel(0, 0, 0, &label), b.status);
    // The missing pointer is reported ahead of the table's own status.
    EXPECT_EQ(silk->FindDimmSilkByLogicalChannel(0, 0, 0, nullptr), EFI_INVALID_PARAMETER);
    SILK_RECORD* records = nullptr;
    UINT32 count = 0;
    EXPECT_EQ(silk->GetSilkTable(SILK_TABLE_TYPE_MEMORY, &records, &count), b.status);
    // Conversions have no status to return, so with no usable table they hand back the channel
    // they were given and log it.
    EXPECT_EQ(silk->LogicalToPhysicalChannel(1, 4), 4);
    EXPECT_EQ(silk->PhysicalToLogicalChannel(0, 2), 2);
    EXPECT_TRUE(Logged(Exactly("Cannot convert logical channel, skt:1, ch:4")));
    EXPECT_TRUE(Logged(Exactly("Cannot convert logical channel, skt:0, ch:2")));
    // Ends this board's boot, so that the entry runs anew for the next one.
    Reboot(host::board::ResetKind::kCold);
  }
}

// Stands in for the boot service that installs protocols, with the same calling convention and
// variable arguments so that it fits the table's member. It installs nothing.
EFI_STATUS EFIAPI RefuseInstall(IN OUT EFI_HANDLE* Handle, ...) {
  (void)Handle;
  return EFI_OUT_OF_RESOURCES;
}

// The file gives one table in error and one with a record, so the release is seen on both kinds.
TEST_F(SilkQueriesTest, AFailedInstallReleasesTheBuiltTables) {
  SetLabelFile(LabelFile(std::vector<std::string>{}, std::vector<std::string>{Mem(0, 0, 1, 0, "A")}));
  // A copy with one member replaced: all other services still work, and the real table is left
  // untouched.
  EFI_BOOT_SERVICES refusing = *gBS;
  refusing.InstallMultipleProtocolInterfaces = RefuseInstall;
  EFI_BOOT_SERVICES* real = gBS;
  gBS = &refusing;
  EFI_STATUS status = RunEntry();
  // Put back before the first assertion, so no failure can leave later code with the refusing
  // table.
  gBS = real;

  EXPECT_EQ(status, EFI_OUT_OF_RESOURCES);
  EXPECT_EQ(silk, nullptr);
  EXPECT_TRUE(Logged(At("BoardLabelDxeEntryPoint", "InstallProtocol:Out of Resources")));
  // The private data outlives the failed entry, which is what allows its tables to be examined
  // here.
  ASSERT_NE(gBoardLabelPrivate, nullptr);
  const SILK_TABLE& pcie = gBoardLabelPrivate->SilkTable[SILK_TABLE_TYPE_PCIE];
  const SILK_TABLE& memory = gBoardLabelPrivate->SilkTable[SILK_TABLE_TYPE_MEMORY];
  EXPECT_EQ(pcie.Status, EFI_NOT_FOUND) << "a table in error keeps its status";
  // The memory table had been built with one record. After the release it reads as if no file had
  // been there, with no pointer or count left to the freed records.
  EXPECT_EQ(memory.Status, EFI_UNSUPPORTED);
  EXPECT_EQ(memory.Records, nullptr);
  EXPECT_EQ(memory.Count, 0u);
}

}  // namespace
}  // namespace board_label_test
