// The label files of the fixture set, each read from the BMC by the
// driver's entry: what the two tables hold afterwards, their statuses and
// the log lines. The same files are checked with python3 -m json.tool: the
// valid ones valid, the broken ones broken on purpose.

#include <BmcFiles.h>
#include <IpmiOemCommands.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "BoardLabelFixture.h"
#include "SilkFixtures.h"

namespace board_label_test {
namespace {

using namespace silk_fixtures;

// The verdict expected from json.tool, which is separate from what the driver makes of the file. A
// document of 20 levels is kValid here although the driver refuses it for its depth. For
// kValidAfterByteOrderMark the mark is taken off before the tool sees the text.
enum class Json { kValid, kValidAfterByteOrderMark, kBroken };

// One board and what the driver must make of it. The defaults describe a file read at the first
// try with both tables successful, so a case names only what differs. A table expected in error
// keeps its record list empty, and that emptiness is checked too. Designated initializers must
// follow the order of these fields, so a new field has to go where the cases can still name it in
// order.
struct Case {
  const char* name;
  std::optional<std::string> file;  // none: the BMC holds no label file
  Json json = Json::kValid;
  // Injected before the entry runs, so they act from the first read on.
  std::vector<host::BmcFaultRule> faults = {};
  // When absent, the fixture's own socket count stays in force. With that one, socket 1 is
  // accepted and socket 2 refused.
  std::optional<uint32_t> socket_count_word = std::nullopt;
  // Reads of the label file during one run of the entry, failed ones included. The driver gives up
  // after the third, so a file that is missing or unreadable throughout costs 3, and two failures
  // followed by a success cost 3 as well.
  size_t reads = 1;
  // What GetSilkTable returns for the table: EFI_UNSUPPORTED when no document could be parsed,
  // EFI_NOT_FOUND when the document was parsed but gave this table no record.
  EFI_STATUS pcie_status = EFI_SUCCESS;
  // In the order of the file's elements, with refused elements leaving no gap.
  std::vector<Rec> pcie = {};
  EFI_STATUS memory_status = EFI_SUCCESS;
  std::vector<Rec> memory = {};
  // Lines that must be present. Neither their order nor further lines in the log are checked, so a
  // case may list just the ones that matter to it.
  std::vector<std::string> log = {};
};

// GoogleTest finds this overload by the argument's namespace and prints the name in a failure
// instead of the bytes of the struct.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// A rule for one step of reading the label file and no other BMC file. The count decides how the
// retries end: 2 spoils two reads and lets the third through, while kForever spoils all three.
host::BmcFaultRule ReadFault(uint8_t step, host::BmcFault fault, uint32_t count) {
  host::BmcFaultRule rule;
  rule.match = host::IpmiMatch::FileStep(IPMI_OEM_SUB_FILE_READ, BMC_FILE_SILK_LABELS, step);
  rule.fault = fault;
  rule.count = count;
  return rule;
}

// The table expected from FullTwoSocketFile, built apart from the file's text so that the driver's
// conversion is really compared. The file numbers slots and bays from 1 and the records from 0:
// SlotId 4 on socket 1, root port 0, becomes number 3 with the label "CPU1 SLOT4 x16".
std::vector<Rec> FullPcieRecords() {
  std::vector<Rec> records;
  // Both counters run on over the sockets, since numbers are unique in the machine and not per
  // socket: socket 1 starts at slot 3 and bay 4.
  uint8_t slot = 0, bay = 0;
  for (uint8_t socket = 0; socket < 2; ++socket) {
    for (uint8_t port : {0, 4, 8}) {
      // The label shows the number from the file, hence the 1 added back to the record's number.
      records.push_back({socket, port, SILK_DEVICE_TYPE_PCIE_SLOT, slot,
                         "CPU" + std::to_string(socket) + " SLOT" + std::to_string(slot + 1) + " x16"});
      ++slot;
    }
    for (uint8_t port = 12; port < 16; ++port) {
      // Bay labels count from 0, as the records do, so no 1 is added: root port 12 of socket 1 is
      // "NVMe BAY4".
      records.push_back({socket, port, SILK_DEVICE_TYPE_NVME_BAY, bay, "NVMe BAY" + std::to_string(bay)});
      ++bay;
    }
  }
  // Last because the file lists it last, although it sits on socket 0; the table isn't sorted by
  // socket.
  records.push_back({0, 16, SILK_DEVICE_TYPE_OCP_SLOT, 0, "OCP 3.0 SLOT"});
  return records;
}

// The memory table expected from FullTwoSocketFile, 2 x 8 x 2 = 32 records in the order of the
// file's loops. The order counts, as the lists are compared element by element.
std::vector<Rec> FullMemoryRecords() {
  std::vector<Rec> records;
  for (uint8_t socket = 0; socket < 2; ++socket) {
    for (uint8_t logical = 0; logical < 8; ++logical) {
      for (uint8_t dimm = 0; dimm < 2; ++dimm) {
        // Logical channel 2 is physical channel 5, so swapped channel fields would show. The cast
        // is needed because the subtraction yields an int, which braces don't narrow to a byte.
        records.push_back({socket, logical, uint8_t(7 - logical), dimm, FullFileDimmLabel(socket, logical, dimm)});
      }
    }
  }
  return records;
}

// The driver logs one more than the bytes of the text: a file of 100 bytes is logged as 101.
std::string FileLength(const std::string& file) {
  return Exactly("GetSilkFileLength: " + std::to_string(file.size() + 1));
}

const std::string kNoMemoryArray = At("ParseSilk", "Warning: Not FindObjItem[MemSilk]");
const std::string kMemoryNotFound = At("ParseAllSilk", " SilkTable[1] Type[1] Parse Status:Not Found");
const std::string kPcieNotFound = At("ParseAllSilk", " SilkTable[0] Type[0] Parse Status:Not Found");
// Also expected for a document nested too deeply, after the line that names the depth, because the
// parse ends with the same status there.
const std::string kNotJson = At("ParseSilkFile", "Parse SilkcJSON failed Device Error");

// The index is the element's place in the file's array, not in the table. When elements 0 and 1
// are refused, element 2 is still reported as 2.
std::string Refused(const char* array, int index) {
  return At("ParseSilk", std::string(" ") + array + "->ChildIdx:" + std::to_string(index) + " is invalid!");
}
// Logged for a required member that is absent and also for one whose value was unusable, so it can
// follow NotAByte or WrongType for the same member.
std::string Necessary(const char* array, int index, const char* member) {
  return Exactly(std::string("[ParseMembFromRoot] ") + array + "[" + std::to_string(index) + "]->" + member +
                 " is necessary, failed to get it!");
}
// For a number that is negative, fractional or above 255, such as -1, 2.5 or 257. A whole number
// in exponent form passes: 1e1 is root port 10.
std::string NotAByte(const char* array, int index, const char* member) {
  return Exactly(std::string("[ParseMembFromRoot] ") + array + "[" + std::to_string(index) + "]->" + member +
                 " is not a whole number from 0 to 255");
}
// The type is cJSON's bit for the value found, printed in hexadecimal: 0x8 is a number, 0x10 a
// string and 0x40 an object.
std::string WrongType(unsigned type, const char* name) {
  // Room for the eight digits of a 32-bit value and the terminator.
  char hex[16];
  std::snprintf(hex, sizeof(hex), "%x", type);
  return At("GetChildcJSONByObjTypeName", std::string(" the type[0x") + hex + "] of " + name + " is invalid!");
}

// A memory array that always parses. Cases about the PCIe array carry it to show that trouble
// there leaves the memory table alone.
const std::vector<std::string> kOneDimm = {Mem(0, 0, 7, 0, "CPU0_A0")};
const Rec kOneDimmRecord = {0, 0, 7, 0, "CPU0_A0"};

const std::vector<Case>& Cases() {
  // Built once and reused. NotJson cuts it just before its last closing brace, which leaves the
  // root object open while both arrays are still complete; the tables must stay unsupported even
  // so.
  static const std::string full = FullTwoSocketFile();
  // Longer than a record's label can be: the first 63 characters are expected in the table, and
  // the record is kept rather than refused.
  static const std::string label80(80, 'L');
  // The limits are tried on both sides. SlotId 1 and 47 are taken as 0 and 46, while 0 and 48 are
  // refused; root port 19 is taken and 20 refused; logical channel 8 and DIMM 2 are refused. Of
  // two elements with the same socket and root port the first stays, and the same holds for a DIMM
  // given twice on one logical channel. An unknown device type is no reason for refusal: the
  // record stays with type 0.
  static const std::vector<Case> cases = {
      {.name = "NoFile",
       .reads = 3,
       .pcie_status = EFI_UNSUPPORTED,
       .memory_status = EFI_UNSUPPORTED,
       .log = {At("BoardLabelDxeEntryPoint", "GetSilkInfoFromBmc:Not Found")}},
      {.name = "TwoFailedReadsThenAGoodOne",
       .file = full,
       .faults = {ReadFault(BMC_FILE_STEP_DATA, host::BmcFault::kEarlyLastChunk, 2)},
       .reads = 3,
       .pcie = FullPcieRecords(),
       .memory = FullMemoryRecords(),
       .log = {FileLength(full)}},
      {.name = "EveryReadRefused",
       .file = full,
       .faults = {ReadFault(BMC_FILE_STEP_PREPARE, host::BmcFault::kCompletionCode, host::BmcFaultRule::kForever)},
       .reads = 3,
       .pcie_status = EFI_UNSUPPORTED,
       .memory_status = EFI_UNSUPPORTED,
       .log = {At("BoardLabelDxeEntryPoint", "GetSilkInfoFromBmc:Device Error")}},
      {.name = "EveryChunkWithABadChecksum",
       .file = full,
       .faults = {ReadFault(BMC_FILE_STEP_DATA, host::BmcFault::kBadChecksum, host::BmcFaultRule::kForever)},
       .reads = 3,
       .pcie_status = EFI_UNSUPPORTED,
       .memory_status = EFI_UNSUPPORTED,
       .log = {At("BoardLabelDxeEntryPoint", "GetSilkInfoFromBmc:Device Error")}},
      {.name = "FullTwoSocketFile",
       .file = full,
       .pcie = FullPcieRecords(),
       .memory = FullMemoryRecords(),
       .log = {FileLength(full), At("ParseSilk", " PCIeSilk ChildSize:15"), At("ParseSilk", " MemSilk ChildSize:32")}},
      {.name = "ByteOrderMark",
       .file = WithByteOrderMark(full),
       .json = Json::kValidAfterByteOrderMark,
       .pcie = FullPcieRecords(),
       .memory = FullMemoryRecords()},
      {.name = "NotJson",
       .file = full.substr(0, full.rfind('}')),
       .json = Json::kBroken,
       .pcie_status = EFI_UNSUPPORTED,
       .memory_status = EFI_UNSUPPORTED,
       .log = {kNotJson}},
      {.name = "TextAfterTheDocument",
       .file = LabelFile(std::nullopt, kOneDimm) + "{}",
       .json = Json::kBroken,
       .pcie_status = EFI_UNSUPPORTED,
       .memory_status = EFI_UNSUPPORTED,
       .log = {kNotJson}},
      {.name = "NestedDeeperThanTheFile",
       .file = NestedFile(20),
       .pcie_status = EFI_UNSUPPORTED,
       .memory_status = EFI_UNSUPPORTED,
       .log = {At("ParseSilkFile", " the label file nests deeper than 8 levels"), kNotJson}},
      {.name = "RootNotAnObject",
       .file = "[" + Pcie(0, 0, "PCIe", 1) + "]",
       .pcie_status = EFI_NOT_FOUND,
       .memory_status = EFI_NOT_FOUND,
       .log = {At("ParseSilk", "Warning: Not FindObjItem[PCIeSilk]"), kNoMemoryArray}},
      {.name = "SlotIds",
       .file = LabelFile(std::vector<std::string>{Pcie(0, 0, "PCIe", 0), Pcie(0, 1, "PCIe", 48),
                                                  Pcie(0, 2, "PCIe", 257), Pcie(0, 3, "PCIe", 5, "X"),
                                                  Pcie(0, 4, "PCIe", 47), Pcie(0, 5, "PCIe", 1)},
                         std::nullopt),
       .pcie = {{0, 3, 1, 4, "X"}, {0, 4, 1, 46, "PCIe SLOT47"}, {0, 5, 1, 0, "PCIe SLOT1"}},
       .memory_status = EFI_NOT_FOUND,
       .log = {Refused("PCIeSilk", 0), Refused("PCIeSilk", 1), NotAByte("PCIeSilk", 2, "SlotId"),
               Necessary("PCIeSilk", 2, "SlotId"), kNoMemoryArray, kMemoryNotFound}},
      {.name = "SameSocketAndRootPortTwice",
       .file = LabelFile(std::vector<std::string>{Pcie(0, 3, "PCIe", 1, "first"), Pcie(0, 3, "NVMe", 2, "second"),
                                                  Pcie(1, 3, "PCIe", 3, "other socket")},
                         kOneDimm),
       .pcie = {{0, 3, 1, 0, "first"}, {1, 3, 1, 2, "other socket"}},
       .memory = {kOneDimmRecord},
       .log = {Refused("PCIeSilk", 1)}},
      {.name = "DeviceTypes",
       .file = LabelFile(std::vector<std::string>{Pcie(0, 0, "ocp", 2), Pcie(0, 1, "OCP", 2), Pcie(0, 2, "NVMe", 1),
                                                  Pcie(0, 3, "PCIe", 3), Pcie(0, 4, "Storage", 4)},
                         kOneDimm),
       .pcie = {{0, 0, 0, 1, "PCIe SLOT2"},
                {0, 1, 3, 1, "ocp2"},
                {0, 2, 2, 0, "DISK1"},
                {0, 3, 1, 2, "PCIe SLOT3"},
                {0, 4, 0, 3, "PCIe SLOT4"}},
       .memory = {kOneDimmRecord},
       .log = {At("PcieDeviceTypeAssign", " Unknown device type:ocp"),
               At("PcieDeviceTypeAssign", " Unknown device type:Storage")}},
      {.name = "LabelOf80Characters",
       .file = LabelFile(std::vector<std::string>{Pcie(0, 0, "PCIe", 1, label80)},
                         std::vector<std::string>{Mem(0, 0, 0, 0, label80)}),
       .pcie = {{0, 0, 1, 0, label80.substr(0, 63)}},
       .memory = {{0, 0, 0, 0, label80.substr(0, 63)}}},
      {.name = "SlotIdAsAString",
       .file = LabelFile(std::vector<std::string>{Object(
                             {{"SocketId", "0"}, {"RootPortDeviceId", "0"}, {"DeviceType", "\"PCIe\""}, {"SlotId", "\"3\""}})},
                         kOneDimm),
       .pcie_status = EFI_NOT_FOUND,
       .memory = {kOneDimmRecord},
       .log = {WrongType(0x10, "SlotId"), Necessary("PCIeSilk", 0, "SlotId"), kPcieNotFound}},
      {.name = "TheFirstMemberOfANameCounts",
       .file = LabelFile(
           std::vector<std::string>{
               Object({{"SocketId", "0"}, {"RootPortDeviceId", "0"}, {"DeviceType", "\"PCIe\""}, {"SlotId", "\"3\""},
                       {"SlotId", "3"}}),
               Object({{"SocketId", "0"}, {"RootPortDeviceId", "1"}, {"DeviceType", "\"PCIe\""}, {"SlotId", "4"},
                       {"SlotId", "9"}, {"Silk", "\"a\""}, {"Silk", "\"b\""}})},
           kOneDimm),
       .pcie = {{0, 1, 1, 3, "a"}},
       .memory = {kOneDimmRecord},
       .log = {Necessary("PCIeSilk", 0, "SlotId")}},
      {.name = "NegativeFractionalAndExponentNumbers",
       .file = LabelFile(
           std::vector<std::string>{
               Object({{"SocketId", "-1"}, {"RootPortDeviceId", "0"}, {"DeviceType", "\"PCIe\""}, {"SlotId", "1"}}),
               Object({{"SocketId", "0"}, {"RootPortDeviceId", "1"}, {"DeviceType", "\"PCIe\""}, {"SlotId", "2.5"}}),
               Object({{"SocketId", "0"}, {"RootPortDeviceId", "1e1"}, {"DeviceType", "\"PCIe\""}, {"SlotId", "3"},
                       {"Silk", "5"}})},
           std::vector<std::string>{
               Object({{"SocketId", "0"}, {"LogicalChannelId", "-1"}, {"PhysicalChannelId", "0"}, {"DimmId", "0"}}),
               Object({{"SocketId", "0"}, {"LogicalChannelId", "1"}, {"PhysicalChannelId", "256"}, {"DimmId", "0"}}),
               Mem(0, 2, 5, 1)}),
       .pcie = {{0, 10, 1, 2, "PCIe SLOT3"}},
       .memory = {{0, 2, 5, 1, "DIMM021"}},
       .log = {NotAByte("PCIeSilk", 0, "SocketId"), Necessary("PCIeSilk", 0, "SocketId"),
               NotAByte("PCIeSilk", 1, "SlotId"), WrongType(0x8, "Silk"), NotAByte("MemSilk", 0, "LogicalChannelId"),
               NotAByte("MemSilk", 1, "PhysicalChannelId"), Necessary("MemSilk", 1, "PhysicalChannelId")}},
      {.name = "DimmWithoutALabel",
       .file = LabelFile(std::nullopt, std::vector<std::string>{Mem(1, 2, 5, 0), Mem(0, 7, 0, 1)}),
       .pcie_status = EFI_NOT_FOUND,
       .memory = {{1, 2, 5, 0, "DIMM120"}, {0, 7, 0, 1, "DIMM071"}},
       .log = {At("ParseSilk", "Warning: Not FindObjItem[PCIeSilk]"), kPcieNotFound}},
      {.name = "EmptyPcieArray",
       .file = LabelFile(std::vector<std::string>{}, kOneDimm),
       .pcie_status = EFI_NOT_FOUND,
       .memory = {kOneDimmRecord},
       .log = {At("ParseSilk", " PCIeSilk ChildSize:0"), kPcieNotFound}},
      {.name = "PcieArrayOfTheWrongType",
       .file = LabelFileRaw("{}", "[" + Mem(0, 0, 7, 0, "CPU0_A0") + "]"),
       .pcie_status = EFI_NOT_FOUND,
       .memory = {kOneDimmRecord},
       .log = {WrongType(0x40, "PCIeSilk"), kPcieNotFound}},
      {.name = "ElementsThatAreNotObjects",
       .file = LabelFileRaw("[1, \"x\", [], {}]", std::nullopt),
       .pcie_status = EFI_NOT_FOUND,
       .memory_status = EFI_NOT_FOUND,
       .log = {Necessary("PCIeSilk", 0, "SocketId"), Necessary("PCIeSilk", 3, "SocketId")}},
      {.name = "MemoryRecordChecks",
       .file = LabelFile(std::nullopt, std::vector<std::string>{Mem(0, 8, 0, 0), Mem(0, 0, 0, 2), Mem(0, 1, 3, 0, "a"),
                                                               Mem(0, 1, 4, 0, "same DIMM"), Mem(0, 1, 4, 1, "b")}),
       .pcie_status = EFI_NOT_FOUND,
       .memory = {{0, 1, 3, 0, "a"}, {0, 1, 4, 1, "b"}},
       .log = {Refused("MemSilk", 0), Refused("MemSilk", 1), Refused("MemSilk", 3)}},
      {.name = "RootPorts",
       .file = LabelFile(std::vector<std::string>{Pcie(0, 20, "PCIe", 1), Pcie(0, 19, "PCIe", 2)}, kOneDimm),
       .pcie = {{0, 19, 1, 1, "PCIe SLOT2"}},
       .memory = {kOneDimmRecord},
       .log = {Refused("PCIeSilk", 0)}},
      {.name = "SocketBeyondTheCount",
       .file = LabelFile(std::vector<std::string>{Pcie(2, 0, "PCIe", 1), Pcie(1, 0, "PCIe", 2)},
                         std::vector<std::string>{Mem(2, 0, 0, 0), Mem(1, 0, 0, 0)}),
       .pcie = {{1, 0, 1, 1, "PCIe SLOT2"}},
       .memory = {{1, 0, 0, 0, "DIMM100"}},
       .log = {Refused("PCIeSilk", 0), Refused("MemSilk", 0)}},
      {.name = "Socket4WithACountWordOf8",
       .file = LabelFile(std::vector<std::string>{Pcie(4, 0, "PCIe", 1), Pcie(3, 0, "PCIe", 2)},
                         std::vector<std::string>{Mem(4, 0, 0, 0), Mem(3, 0, 0, 0)}),
       .socket_count_word = 8,
       .pcie = {{3, 0, 1, 1, "PCIe SLOT2"}},
       .memory = {{3, 0, 0, 0, "DIMM300"}},
       .log = {Refused("PCIeSilk", 0), Refused("MemSilk", 0)}},
      {.name = "ARefusedRecordsPlaceIsClearedAndReused",
       .file = LabelFile(std::vector<std::string>{Pcie(0, 0, "NVMe", 48, "LEFTOVER"), Pcie(0, 1, "PCIe", 2)}, kOneDimm),
       .pcie = {{0, 1, 1, 1, "PCIe SLOT2"}},
       .memory = {kOneDimmRecord}},
  };
  // The vector is static, so the reference stays valid for the whole run.
  return cases;
}

// Joins the driver's fixture with a Case as parameter, so each case runs as a test with a board of
// its own.
class LabelFileTest : public BoardLabelTest, public ::testing::WithParamInterface<Case> {};

TEST_P(LabelFileTest, TablesStatusesAndLog) {
  const Case& c = GetParam();
  // Socket count, file and faults must all be in place before the entry runs, because the file is
  // read and parsed there and not at a later query.
  if (c.socket_count_word) SetSocketCountWord(*c.socket_count_word);
  if (c.file) SetLabelFile(*c.file);
  for (const host::BmcFaultRule& rule : c.faults) bmc().Inject(rule);

  // The entry succeeds even when no file could be read. The failure shows in the tables' statuses
  // instead, so callers find the protocol in either case.
  ASSERT_EQ(RunEntry(), EFI_SUCCESS);
  ASSERT_NE(silk, nullptr) << "installed whatever became of the file";
  EXPECT_EQ(LabelFileReads(), c.reads);

  // These only satisfy the call, whose status is what counts here; the contents are compared
  // through Records.
  SILK_RECORD* records = nullptr;
  UINT32 count = 0;
  EXPECT_EQ(silk->GetSilkTable(SILK_TABLE_TYPE_PCIE, &records, &count), c.pcie_status);
  EXPECT_EQ(Records(SILK_TABLE_TYPE_PCIE), c.pcie);
  EXPECT_EQ(silk->GetSilkTable(SILK_TABLE_TYPE_MEMORY, &records, &count), c.memory_status);
  EXPECT_EQ(Records(SILK_TABLE_TYPE_MEMORY), c.memory);
  // The whole log is printed with a missing line, since a slightly different wording is the
  // likeliest cause.
  for (const std::string& line : c.log) EXPECT_TRUE(Logged(line)) << line << "\nin:\n" << Log();
}

// The case's name replaces the running number in the test's name. GoogleTest accepts letters,
// digits and underscores there, so case names hold no spaces or hyphens.
INSTANTIATE_TEST_SUITE_P(Fixtures, LabelFileTest, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// json.tool is run once per file, all of them at once.
TEST(LabelFileFixtures, AreJsonExactlyWhenMeantTo) {
  std::filesystem::path dir = std::filesystem::path(::testing::TempDir()) / "silk-fixtures";
  // Leftovers of an aborted run would otherwise be checked again or supply an old exit code.
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  for (const Case& c : Cases()) {
    if (!c.file) continue;
    std::string text = *c.file;
    // Python's json module refuses text that begins with the mark, so its three bytes are removed.
    // The check before it makes sure they are the mark and not part of the document.
    if (c.json == Json::kValidAfterByteOrderMark) {
      ASSERT_EQ(text.rfind("\xEF\xBB\xBF", 0), 0u) << c.name;
      text.erase(0, 3);
    }
    // Binary mode keeps the bytes as the driver gets them. The temporary stream is closed at the
    // end of the statement, so the file is complete before the shell starts.
    std::ofstream(dir / (std::string(c.name) + ".json"), std::ios::binary) << text;
  }
  // Each file gets a background subshell that writes the tool's exit code to a file beside it,
  // such as NotJson.json.rc, which the *.json pattern doesn't match. The final wait keeps the
  // codes from being read before they are written.
  std::string command = "cd '" + dir.string() + "' && for f in *.json; do (" PYTHON3_COMMAND
                        " -S -m json.tool \"$f\" > /dev/null 2>&1; echo $? > \"$f.rc\") & done; wait";
  // This is the status of wait, not a verdict on any file; the verdicts are in the .rc files.
  ASSERT_EQ(std::system(command.c_str()), 0);
  for (const Case& c : Cases()) {
    if (!c.file) continue;
    std::ifstream rc(dir / (std::string(c.name) + ".json.rc"));
    int code = -1;
    // A code file that is missing or empty fails here instead of passing for a broken document.
    ASSERT_TRUE(rc >> code) << c.name;
    EXPECT_EQ(code == 0, c.json != Json::kBroken) << c.name;
  }
  // Reached only when no assertion ended the test early, so after such a failure the files remain
  // for inspection.
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace board_label_test
