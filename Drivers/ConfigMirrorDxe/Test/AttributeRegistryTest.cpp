// The attribute registry against the setup variable layout and the board
// facts: where each attribute stores which bytes, which records are active
// on which board, and which record a name finds.

#include "AttributeRegistry.h"
#include "AttributeRegistryData.h"

#include <BootConfigBlock.h>
#include <Guid/GlobalVariable.h>
#include <OemSetupVariables.h>

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <variant>
#include <vector>

#include "Host/Testing/CapturedSerialPort.h"
#include "Host/Testing/MachineTest.h"

namespace {

// A board as the earlier boot stages describe it in the block.
struct Board {
  // The defaults fit together: code 4 with four sockets gives no socket count mismatch, and zero
  // markers mean the board is not variant C. Tests that pass {} rely on this, so a changed default
  // changes which records are active for them.
  UINT32 cpu_number_code = 4;
  UINT32 cpu_kind = 0;
  UINT32 socket_count = 4;
  UINT8 variant_marker0 = 0;
  UINT8 variant_marker1 = 0;
};

// Conditions are evaluated against global board facts, so a test first describes its board in the
// block and has ReadBoardIdentity read it. A lookup made before that would depend on whatever
// facts were left there earlier.
class RegistryTest : public host::testing::MachineTest {
 protected:
  // Type is deduced from both arguments, so a value whose type differs from the field's does not
  // compile. This keeps a UINT8 marker from being written as four bytes over its neighbours.
  template <typename Type>
  void Put(BOOT_CONFIG_FIELD<Type> Field, Type Value) {
    block.Write(BOOT_CONFIG_BLOCK_BASE + Field.Offset, &Value, sizeof(Value));
  }

  // Writes the board into the block and reads the board facts from it.
  void UseBoard(const Board& board) {
    // The socket count letter is not written here. A test that sets the letter and then calls
    // UseBoard still has that letter in the block.
    Put(BootConfigCpuNumberCode, board.cpu_number_code);
    Put(BootConfigCpuKind, board.cpu_kind);
    Put(BootConfigSocketCount, board.socket_count);
    Put(BootConfigVariantMarker0, board.variant_marker0);
    Put(BootConfigVariantMarker1, board.variant_marker1);
    // This has to follow all the writes, because it takes the facts from the block as it stands at
    // this moment.
    ReadBoardIdentity();
    // Reading the board may log too. Dropping that output lets a test compare the whole captured
    // text with what its own evaluations write.
    host::testing::ClearCapturedSerialOutput();
  }

  // The region is created on the machine's bus and only referred to here. The base class is
  // constructed before this member, so the machine exists when the region is added.
  host::RamRegion& block = machine.bus().AddRam(BOOT_CONFIG_BLOCK_BASE, BOOT_CONFIG_BLOCK_SIZE,
                                                "boot configuration block");
};

// A null name becomes an empty string, because constructing a string from a null pointer is
// undefined. A missing name then shows up as an ordinary failed comparison.
std::u16string Wide(const CHAR16* text) {
  return text != nullptr ? std::u16string(text) : u"";
}

// Returns the names in table order, which the callers compare as well as the names themselves.
std::vector<std::string> ValueNames(const ATTRIBUTE_RECORD& record) {
  std::vector<std::string> names;
  for (const ATTRIBUTE_VALUE& value : record.Values) {
    // A null name ends the list before the end of the array. A list that fills every slot has no
    // such entry and ends with the loop.
    if (value.ValueName == nullptr) break;
    names.push_back(value.ValueName);
  }
  return names;
}

// No variable is written here. Each case looks up the active record, checks where it points,
// derives the stored bytes from the record's own value and width, and then maps the value back to
// its name.
TEST_F(RegistryTest, AttributesStoreTheirValuesWhereTheFieldsLie) {
  UseBoard({});  // four sockets, so that every PCIe port record is active
  struct Case {
    const char* attribute;
    // The alternative held decides the path below: a string must belong to an enumeration record
    // and is translated through its values, while a UINT64 must belong to an integer record and is
    // checked against its limits.
    std::variant<const char*, UINT64> value;  // a value name, or a number
    const char16_t* variable;
    // Counted in bytes from the start of the variable. Array elements are written as base plus
    // distance: PCIEPort[44] lies at 289 + 44 = 333, and Port6TqpNumber, the sixth two-byte
    // element, at 143 + 5 * 2 = 153.
    UINT32 offset;
    // Lowest byte first, and the number of bytes is also the expected record width. For example
    // 7000 is 0x1B58, so a four-byte field holds 58 1B 00 00.
    std::vector<UINT8> bytes;
  } const cases[] = {
      {"DDRDebugLevel", "Maximum", u"OemConfig", 0, {0x03}},
      {"DDRFreqLimit", "3200", u"OemConfig", 1, {0x13}},
      {"RMTPatternLength", UINT64{32767}, u"OemConfig", 6, {0xFF, 0x7F, 0x00, 0x00}},
      {"CorrectErrorThreshold", UINT64{7000}, u"OemConfig", 167, {0x58, 0x1B, 0x00, 0x00}},
      {"BMCWDTAction", "PowerCycle", u"OemConfig", 24, {0x03}},
      {"OSWDTEnable", "Enabled", u"OemConfig", 25, {0x01}},
      {"OSWDTTimeout", UINT64{6}, u"OemConfig", 26, {0x06}},
      {"PCIEPort[44]", "Disabled", u"OemConfig", 289 + 44, {0x00}},
      {"PCIELinkSpeedPort[20]", "Gen 3 (8 GT/s)", u"OemConfig", 369 + 20, {0x03}},
      {"PcieLinkDeEmphasisPortDresk[40]", "Level-3.5dB", u"OemConfig", 449 + 40, {0x01}},
      {"PCIEMaxPayloadSizePort[78]", "512B", u"OemConfig", 529 + 78, {0x02}},
      {"PXENetworkProtocol", "UEFI:IPv4/IPv6", u"OemConfig", 965, {0x02}},
      {"BbuNvSize", "64G", u"OemConfig", 957, {0x03}},
      {"OnboardPXEDisable", "Disable CPU3 LOM", u"OemConfig", 969, {0x04}},
      {"Eth1ConfigSwitch", "Enabled", u"OemConfig", 973, {0x01}},
      {"Port4LinkSpeed", "25G", u"OemConfig", 1000 + 3, {0x05}},
      {"Port6SpeedAndFEC", "100GAUTO", u"OemConfig", 1009 + 5, {0x84}},
      {"DemtMode", "Smooth Mode", u"OemConfig", 1020, {0x02}},
      {"PcieResourceDsm5", "Kernel Reserve", u"OemConfig", 1021, {0x01}},
      {"CkeIdleTimer", UINT64{4095}, u"OemConfig1", 98, {0xFF, 0x0F}},
      {"Port1FuncNumber", UINT64{128}, u"OemConfig1", 125, {0x80, 0x00}},
      {"Port6TqpNumber", UINT64{1024}, u"OemConfig1", 143 + 10, {0x00, 0x04}},
      {"Port3BdNumber", UINT64{1032}, u"OemConfig1", 165, {0x08, 0x04}},
      {"Port2BuffSize", "4K", u"OemConfig1", 179 + 2, {0x00, 0x10}},
      {"BenchMarkSelection", "High RAS", u"OemConfig1", 215, {0x01}},
      {"PcieSlotPxeControl[2]", "Disable", u"OemConfig1", 233, {0x00}},
      {"PowerOnTime", UINT64{1440}, u"OemConfig1", 246, {0xA0, 0x05}},
      {"MultiBankErrorThreshold", UINT64{65535}, u"OemConfig1", 254, {0xFF, 0xFF}},
      {"P2PEnable", "Disable", u"OemConfig1", 281, {0x00}},
      {"Quilan6Config", "Quilan6: 2X4", u"Setup", 90, {0x01}},
      {"Quilan8Config", "Quilan8.7.10: 4X4", u"Setup", 91, {0x02}},
      {"NicMode", "4X10GE/4X25GE", u"Setup", 92, {0x02}},
      {"BmcEnable", "Disabled", u"Setup", 93, {0x00}},
      {"BootTypeOrder0", "Others", u"BootTypeOrder", 0, {0x03, 0x00}},
      {"BootTypeOrder2", "PXE", u"BootTypeOrder", 4, {0x02, 0x00}},
      {"TeeMemSize", "512G", u"TeeConfig", 2, {0x07}},
      {"PasswordValidDays", "30 Days", u"SysPd", 112, {0x1E}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.attribute);
    // The asserts in this loop end the whole test, not just the case, since the lines after them
    // dereference what was found.
    const ATTRIBUTE_RECORD* record = FindActiveAttribute(c.attribute, nullptr);
    ASSERT_NE(record, nullptr);
    // A record names its variable by GUID alone, so the variable's name and size have to come from
    // the table entry.
    SETUP_VARIABLE_ENTRY* variable = FindSetupVariable(record->VariableGuid);
    ASSERT_NE(variable, nullptr);
    EXPECT_EQ(Wide(variable->Name), c.variable);
    EXPECT_EQ(record->Offset, c.offset);
    ASSERT_EQ(record->Width, c.bytes.size());
    // The field must end inside the variable. PcieResourceDsm5 comes close: offset 1021 plus one
    // byte ends at 1022, within the 1023 bytes of OemConfig.
    ASSERT_LE(record->Offset + record->Width, variable->Size);

    UINT64 value = 0;
    if (const char* const* name = std::get_if<const char*>(&c.value)) {
      ASSERT_STREQ(record->Type, ATTRIBUTE_TYPE_ENUMERATION);
      bool found = false;
      for (const ATTRIBUTE_VALUE& choice : record->Values) {
        if (choice.ValueName != nullptr && std::strcmp(choice.ValueName, *name) == 0) {
          value = choice.Value;
          found = true;
          break;
        }
      }
      // Without this stop an unknown name would leave value at 0, and a case that expects a zero
      // byte, such as PCIEPort[44] with "Disabled", would pass by accident.
      ASSERT_TRUE(found) << *name;
    } else {
      ASSERT_STREQ(record->Type, ATTRIBUTE_TYPE_INTEGER);
      value = std::get<UINT64>(c.value);
      EXPECT_GE(value, record->LowerBound);
      EXPECT_LE(value, record->UpperBound);
      // The number must be reachable from the lower bound in whole increments, not merely lie
      // between the bounds. The subtraction is unsigned, so it has meaning only when the lower
      // bound check above holds.
      EXPECT_EQ((value - record->LowerBound) % record->ScalarIncrement, 0u);
    }
    std::vector<UINT8> stored;
    // The low byte is taken first. CkeIdleTimer with 4095, which is 0x0FFF, and width 2 gives FF
    // and then 0F.
    for (UINT8 byte = 0; byte < record->Width; ++byte)
      stored.push_back((UINT8)(value >> (8 * byte)));
    EXPECT_EQ(stored, c.bytes);

    // The stored value is published back under the same name.
    if (const char* const* name = std::get_if<const char*>(&c.value)) {
      for (const ATTRIBUTE_VALUE& choice : record->Values) {
        if (choice.ValueName == nullptr) break;
        // The first choice with this value decides the published name. If another name with the
        // same value stood earlier in the list, a setting would come back from the driver under a
        // different name than it was given.
        if (choice.Value == value) {
          EXPECT_STREQ(choice.ValueName, *name);
          break;
        }
      }
    }
  }
}

// Pins the position as well as the content of each entry, so inserting or reordering a variable in
// the table has to be matched here.
TEST_F(RegistryTest, SetupVariablesAreCachedInTableOrder) {
  const std::vector<std::tuple<std::u16string, const EFI_GUID*, UINTN>> expected = {
      {u"OemConfig", &gOemConfigGuid, 1023},   {u"BootTypeOrder", &gBootTypeOrderGuid, 8},
      {u"OemConfig1", &gOemConfig1Guid, 1024}, {u"SecureBoot", &gEfiGlobalVariableGuid, 1},
      {u"OemOsConfig", &gOemOsConfigGuid, 1},  {u"TeeConfig", &gTeeConfigGuid, 32},
      {u"Setup", &gSetupVariableGuid, 210},    {u"SysPd", &gSysPdGuid, 121},
  };
  // Checked before the loop, which indexes the table by the expected list and would read past its
  // end if the table were shorter.
  ASSERT_EQ(SETUP_VARIABLE_COUNT, expected.size());
  for (size_t index = 0; index < expected.size(); ++index) {
    const SETUP_VARIABLE_ENTRY& entry = gSetupVariableTable[index];
    const auto& [name, guid, size] = expected[index];
    // The names are plain ASCII, so narrowing each 16-bit character to a char loses nothing in the
    // trace.
    SCOPED_TRACE(std::string(name.begin(), name.end()));
    EXPECT_EQ(Wide(entry.Name), name);
    // The GUIDs are compared by content, because an equal GUID may be stored at another address.
    EXPECT_EQ(std::memcmp(entry.Guid, guid, sizeof(EFI_GUID)), 0);
    EXPECT_EQ(entry.Size, size);
    EXPECT_NE(entry.Buffer, nullptr);
    // Comparing addresses shows that the lookup hands out the table entry itself. A copy with
    // equal fields would not pass.
    EXPECT_EQ(FindSetupVariable(guid), &entry);
  }
  // A null GUID is a permitted argument and finds nothing.
  EXPECT_EQ(FindSetupVariable(nullptr), nullptr);
}

// Writes the raw fields of the block and checks how they are reduced to facts. The code and kind
// are 32-bit words of which the low byte counts: 0x0304 gives code 4 and 0x0102 gives kind 2.
TEST_F(RegistryTest, BoardFactsComeFromTheBlock) {
  struct Case {
    const char* what;
    UINT32 cpu_number_word;
    UINT32 cpu_kind_word;
    UINT32 socket_count_word;
    // The letter Z outranks the count word. In its case the word says 2 while the code is 4, yet
    // no mismatch is reported, because Z stands for four sockets.
    UINT8 socket_letter;
    UINT8 marker0;
    UINT8 marker1;
    UINT8 cpu_number_code;
    UINT8 cpu_kind_code;
    // Set when the socket count differs from the number code. Code 2 with one socket is a
    // mismatch, and so is code 0 with one socket.
    bool mismatch;
    bool variant_c;
  } const cases[] = {
      {"two sockets, code 2", 2, 0, 2, 0, 0, 0, 2, 0, false, false},
      {"low bytes of the words", 0x0304, 0x0102, 4, 0, 0, 0, 4, 2, false, false},
      {"letter Z counts four sockets", 4, 1, 2, 'Z', 0, 0, 4, 1, false, false},
      {"one socket on a code-2 board", 2, 0, 1, 0, 0, 0, 2, 0, true, false},
      {"code 0 never matches", 0, 0, 1, 0, 0, 0, 0, 0, true, false},
      {"first variant marker", 1, 3, 1, 0, 'C', 0, 1, 3, false, true},
      {"second variant marker", 1, 3, 1, 0, 0, 'C', 1, 3, false, true},
      {"lower-case c is no marker", 1, 3, 1, 0, 'c', 'c', 1, 3, false, false},
  };
  // UseBoard is not used here because it leaves the letter out. Each case writes all six fields,
  // so nothing of the previous board remains in the block.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Put(BootConfigCpuNumberCode, c.cpu_number_word);
    Put(BootConfigCpuKind, c.cpu_kind_word);
    Put(BootConfigSocketCount, c.socket_count_word);
    Put(BootConfigSocketCountLetter, c.socket_letter);
    Put(BootConfigVariantMarker0, c.marker0);
    Put(BootConfigVariantMarker1, c.marker1);
    // Cleared so that a fact ReadBoardIdentity fails to set shows as zero instead of keeping the
    // right value from the previous case.
    gBoardIdentity = {};
    ReadBoardIdentity();
    EXPECT_EQ(gBoardIdentity.CpuNumCode, c.cpu_number_code);
    EXPECT_EQ(gBoardIdentity.CpuKindCode, c.cpu_kind_code);
    EXPECT_EQ(gBoardIdentity.SocketCountMismatch, c.mismatch ? TRUE : FALSE);
    EXPECT_EQ(gBoardIdentity.AlwaysFlag, TRUE);
    // One marker is enough, in either place, and the comparison is case-sensitive: 'c' in both
    // places does not make a variant C board.
    EXPECT_EQ(gBoardIdentity.VariantC, c.variant_c ? TRUE : FALSE);
  }
}

// For type 0, code n is tested against bit n - 1 of the mask. The mask 0xA has bits 1 and 3 set,
// so it admits codes 2 and 4 and rejects code 3, whose bit would be 0x4.
TEST_F(RegistryTest, RecordConditionsOnTheBoardFacts) {
  const std::string no_cpu_number = "Cannot find the Flag in FuncBitTblCpuNum!!!\r\n";
  const std::string no_cpu_kind = "Cannot find the Flag in FuncBitTblCpuType!!!\r\n";
  struct Case {
    const char* what;
    Board board;
    UINT32 type;
    // Matters for types 0 and 1. For type 1 several kinds share a bit: kinds 0 and 2 both answer
    // to 0x1, kind 3 to 0x2. The other types decide without it: type 3 is active with mask 0, type
    // 4 inactive with all bits set.
    UINT64 mask;
    bool active;
    // Text is expected where the code or kind has no flag at all, even if the mask has all bits
    // set. A known code that the mask leaves out is rejected silently, and type 3 logs nothing
    // even for kind 9.
    std::string log;  // per evaluation, as the debug port writes it
  } const cases[] = {
      {"any code, code 1", {1, 0, 1}, 0, MAX_UINT64, true, ""},
      {"any code, code 3", {3, 0, 3}, 0, MAX_UINT64, true, ""},
      {"codes 2 and 4, code 2", {2, 0, 2}, 0, 0xA, true, ""},
      {"codes 2 and 4, code 3", {3, 0, 3}, 0, 0xA, false, ""},
      {"codes 2 and 4, code 4", {4, 0, 4}, 0, 0xA, true, ""},
      {"code 4, code 2", {2, 0, 2}, 0, 0x8, false, ""},
      {"code 1, code 1", {1, 0, 1}, 0, 0x1, true, ""},
      {"code 2, code 1", {1, 0, 1}, 0, 0x2, false, ""},
      {"code 0 has no flag", {0, 0, 1}, 0, MAX_UINT64, false, no_cpu_number},
      {"code 5 has no flag", {5, 0, 4}, 0, MAX_UINT64, false, no_cpu_number},
      {"kinds 0 and 2, kind 0", {4, 0, 4}, 1, 0x1, true, ""},
      {"kinds 0 and 2, kind 2", {4, 2, 4}, 1, 0x1, true, ""},
      {"kinds 0 and 2, kind 1", {4, 1, 4}, 1, 0x1, false, ""},
      {"kinds 0 and 2, kind 4", {4, 4, 4}, 1, 0x1, false, ""},
      {"kinds 1, 3 and 4, kind 3", {4, 3, 4}, 1, 0x2, true, ""},
      {"kind 5 has no flag", {4, 5, 4}, 1, MAX_UINT64, false, no_cpu_kind},
      {"sockets match the code", {2, 0, 2}, 2, 0, false, ""},
      {"sockets differ from the code", {2, 0, 1}, 2, 0, true, ""},
      {"always flag", {0, 9, 1}, 3, 0, true, ""},
      {"never", {4, 0, 4}, 4, MAX_UINT64, false, ""},
      {"no variant marker", {4, 0, 4}, 5, 0, true, ""},
      {"variant marker at 0x7F94", {4, 0, 4, 'C', 0}, 5, 0, false, ""},
      {"variant marker at 0x7F9C", {4, 0, 4, 0, 'C'}, 5, 0, false, ""},
      {"type 6", {0, 9, 1, 'C', 'C'}, 6, 0, true, ""},
      {"type 0xFFFFFFFF", {0, 9, 1}, MAX_UINT32, 0, true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    UseBoard(c.board);
    // Nothing is remembered between evaluations: each one checks and logs.
    EXPECT_EQ(CheckRecordCondition(c.type, c.mask), c.active ? TRUE : FALSE);
    EXPECT_EQ(CheckRecordCondition(c.type, c.mask), c.active ? TRUE : FALSE);
    // The capture was emptied by UseBoard, so this is the complete output of the two calls. Where
    // no text is expected it also proves that the evaluation was silent.
    EXPECT_EQ(host::testing::CapturedSerialOutput(), c.log + c.log);
  }
}

// A record of Table for the lookup: only the name, the limits and the
// condition matter.
ATTRIBUTE_RECORD Record(const char* name, UINT32 type, UINT16 lower, UINT16 upper) {
  // Zeroing leaves the value list empty and the condition mask at 0. That is enough for the always
  // and never conditions used with it, which do not depend on the mask.
  ATTRIBUTE_RECORD record = {};
  record.AttributeName = name;
  record.Type = ATTRIBUTE_TYPE_INTEGER;
  record.LowerBound = lower;
  record.UpperBound = upper;
  record.ScalarIncrement = 1;
  record.CondType = type;
  return record;
}

// Tells records of the same name apart by their position, so it can show which one was taken and
// not merely that a name was found.
TEST_F(RegistryTest, LookupFindsTheFirstActiveRecordOfTheExactName) {
  UseBoard({});
  // The lookup is given no record count, so the empty record at the end is what closes the table.
  // It must stay last when records are added.
  const ATTRIBUTE_RECORD always_first[] = {Record("OSWDTTimeout", RECORD_CONDITION_ALWAYS, 5, 8),
                                           Record("BMCWDTTimeout", RECORD_CONDITION_ALWAYS, 15, 25),
                                           Record("BMCWDTTimeout", RECORD_CONDITION_NEVER, 1, 99),
                                           {}};
  // The inactive record comes first here, so the lookup has to pass over a matching name and go on
  // searching.
  const ATTRIBUTE_RECORD never_first[] = {Record("BMCWDTTimeout", RECORD_CONDITION_NEVER, 1, 99),
                                          Record("BMCWDTTimeout", RECORD_CONDITION_ALWAYS, 15, 25),
                                          {}};
  struct Case {
    const char* what;
    const ATTRIBUTE_RECORD* table;
    const char* name;
    // With FALSE the condition is ignored and the first record of the name wins: in never_first
    // that is index 0, where TRUE gives index 1.
    BOOLEAN active_only;
    int index;  // -1: not found
  } const cases[] = {
      {"first always, second never", always_first, "BMCWDTTimeout", TRUE, 1},
      {"first never, second always", never_first, "BMCWDTTimeout", TRUE, 1},
      {"any record, first never", never_first, "BMCWDTTimeout", FALSE, 0},
      {"other name before it", always_first, "OSWDTTimeout", TRUE, 0},
      {"case differs", always_first, "bmcwdttimeout", TRUE, -1},
      {"prefix of the name", always_first, "BMCWDTTimeou", TRUE, -1},
      {"name is a prefix", always_first, "BMCWDTTimeoutX", TRUE, -1},
      {"empty name", always_first, "", TRUE, -1},
      {"no name", always_first, nullptr, TRUE, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A value that is no index of these small tables, so a lookup that writes the index although
    // it finds nothing is noticed.
    UINT16 index = 0xBEEF;
    const ATTRIBUTE_RECORD* record = FindAttributeRecord(c.table, c.name, c.active_only, &index);
    if (c.index < 0) {
      EXPECT_EQ(record, nullptr);
      EXPECT_EQ(index, 0xBEEF) << "left alone";
    } else {
      EXPECT_EQ(record, &c.table[c.index]);
      EXPECT_EQ(index, c.index);
    }
  }
  // The index output is optional. The upper bound of 25 then identifies the active record, as the
  // inactive one of the same name has 99.
  const ATTRIBUTE_RECORD* found = FindAttributeRecord(always_first, "BMCWDTTimeout", TRUE, nullptr);
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->UpperBound, 25u);
}

// The same attribute offers different choices depending on the CPU number code. The expected lists
// include the order of the choices.
TEST_F(RegistryTest, BoardDependentValueListsFirstActiveRecordWins) {
  struct Case {
    UINT32 cpu_number_code;
    std::vector<std::string> values;  // empty: no active record
  } const cases[] = {
      {1, {"Enable All", "Disable All"}},
      {2, {"Enable All", "Disable CPU1 LOM", "Disable CPU2 LOM", "Disable All"}},
      {3, {}},
      {4,
       {"Enable All", "Disable CPU1 LOM", "Disable CPU2 LOM", "Disable CPU3 LOM", "Disable All"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cpu_number_code);
    // The socket count is set equal to the code, so records that need a mismatch stay inactive and
    // the code alone decides.
    UseBoard({c.cpu_number_code, 0, c.cpu_number_code});
    UINT16 index = 0;
    const ATTRIBUTE_RECORD* record = FindActiveAttribute("OnboardPXEDisable", &index);
    if (c.values.empty()) {
      EXPECT_EQ(record, nullptr);
      // No record is active for code 3, so there is no value list to compare. The other boards are
      // still checked.
      continue;
    }
    ASSERT_NE(record, nullptr);
    // The index and the pointer must name the same record, since a caller may use either one.
    EXPECT_EQ(&gAttributeRecord[index], record);
    EXPECT_EQ(ValueNames(*record), c.values);
    // The board changes the choices, not the place: each list found here is stored in the same
    // byte.
    EXPECT_EQ(record->Offset, 969u);
  }

  // The special boot lists are never exchanged with the BMC, but the first
  // record of the name is still there for the value rules to read.
  UseBoard({});
  // Searching with conditions finds nothing, while the search below with FALSE reaches the record.
  // Code that needs the value list of such an attribute has to use the second form.
  EXPECT_EQ(FindActiveAttribute("SpecialBoot", nullptr), nullptr);
  const ATTRIBUTE_RECORD* special =
      FindAttributeRecord(gAttributeRecord, "SpecialBoot", FALSE, nullptr);
  ASSERT_NE(special, nullptr);
  EXPECT_EQ(ValueNames(*special),
            (std::vector<std::string>{"Disabled", "M.2First", "VirtioHDDOnly"}));
}

// Both marker places are tried with 'C' and then with other letters, so a check for any non-zero
// marker would fail the last case.
TEST_F(RegistryTest, TeeAttributesAreHiddenOnVariantCBoards) {
  struct Case {
    const char* what;
    UINT8 marker0;
    UINT8 marker1;
    bool available;
  } const cases[] = {
      {"no marker", 0, 0, true},
      {"marker at 0x7F94", 'C', 0, false},
      {"marker at 0x7F9C", 0, 'C', false},
      {"another letter", 'B', 'D', true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Code, kind and socket count stay at the default board's values, so a difference between the
    // cases can come from the markers alone.
    UseBoard({4, 0, 4, c.marker0, c.marker1});
    for (const char* name : {"TeeSupport", "TeeMemSize"}) {
      EXPECT_EQ(FindActiveAttribute(name, nullptr) != nullptr, c.available) << name;
    }
    // Only the TEE records depend on the marker.
    EXPECT_NE(FindActiveAttribute("OSWDTEnable", nullptr), nullptr);
  }
}

// A lookup by name stops at the first active record, so a second active one of that name could
// never be reached. Several records may share a name as long as their conditions exclude each
// other.
TEST_F(RegistryTest, ActiveAttributeNamesAreUniqueOnEveryBoard) {
  for (UINT32 code = 1; code <= 4; ++code) {
    // Each code is tried with a matching socket count and with a differing one: 1 and 2 sockets
    // for code 1, otherwise the code itself and 1. With five kinds and two markers this makes 4 *
    // 2 * 5 * 2 = 80 boards.
    for (UINT32 sockets : {code, code == 1 ? 2u : 1u}) {
      for (UINT32 kind = 0; kind <= 4; ++kind) {
        for (UINT8 marker : {UINT8{0}, UINT8{'C'}}) {
          SCOPED_TRACE(testing::Message() << "code " << code << ", sockets " << sockets << ", kind "
                                          << kind << ", marker " << (int)marker);
          UseBoard({code, kind, sockets, marker, 0});
          std::set<std::string> names;
          for (UINTN index = 0; index < ATTRIBUTE_RECORD_COUNT; ++index) {
            const ATTRIBUTE_RECORD& record = gAttributeRecord[index];
            if (CheckRecordCondition(record.CondType, record.CondMask)) {
              // The insertion reports false when the name is already in the set, which means an
              // earlier active record has it.
              EXPECT_TRUE(names.insert(record.AttributeName).second) << record.AttributeName;
            }
          }
          // An empty set has no duplicates either, so without this check a board on which no
          // record is active would pass.
          EXPECT_FALSE(names.empty());
        }
      }
    }
  }
}

// The rules that change settings: what each BenchMarkSelection value sets,
// and the battery back-up rule.
TEST_F(RegistryTest, ValueRulesSetTheProfileTargets) {
  // The rules have board conditions of their own, so the expected set below holds for the default
  // board.
  UseBoard({});
  // (DependencyFor, term value, target) -> value set
  std::map<std::tuple<std::string, std::string, std::string>, std::string> active;
  for (UINTN index = 0; index < DEPENDENCY_RECORD_COUNT; ++index) {
    const DEPENDENCY_RECORD& rule = gDependencyRecord[index];
    // Rules that act on another property than the current value are left out, and so are rules
    // whose condition fails on this board.
    if (std::strcmp(rule.MapToProperty, DEPENDENCY_PROPERTY_CURRENT_VALUE) != 0 ||
        !CheckRecordCondition(rule.CondType, rule.CondMask)) {
      continue;
    }
    // The names go into std::string below, which must not be given a null pointer. A rule without
    // a first term therefore ends the test here.
    ASSERT_NE(rule.MapFrom[0].MapFromAttribute, nullptr);
    EXPECT_EQ(rule.MapFrom[1].MapFromAttribute, nullptr) << "one term";
    // A rule must be triggered by the same attribute it is filed under.
    EXPECT_STREQ(rule.MapFrom[0].MapFromAttribute, rule.DependencyFor);
    auto key =
        std::make_tuple(std::string(rule.DependencyFor), std::string(rule.MapFrom[0].MapFromValue),
                        std::string(rule.MapToAttribute));
    // Two rules for the same trigger, value and target would make the result depend on their
    // order, so a repeated key is an error even if both set the same value.
    EXPECT_TRUE(active.emplace(key, rule.MapToValue).second) << rule.MapToAttribute;
  }
  std::map<std::tuple<std::string, std::string, std::string>, std::string> expected;
  struct Target {
    const char* attribute;
    const char* custom;
    const char* high_ras;
  } const targets[] = {
      {"DdrRefreshSupport", "Enabled", "Enabled"},
      {"DdrRefreshRate", "32ms", "32ms"},
      {"ColdBootFastSupport", "Enabled", "Disabled"},
      {"CPUPrefetchConfig", "Enabled", "Enabled"},
      {"EnRasSupport", "Enabled", "Enabled"},
      {"EnFdmSupport", "Enable", "Enable"},
      {"EnPoison", "Enabled", "Enabled"},
      {"PatrolScrub", "Enabled", "Enabled"},
      {"DemandScrubMode", "Enabled", "Enabled"},
      {"AdvanceDeviceCorrection", "Disabled", "SR"},
      {"EcrcFeature", "Disabled", "Enabled"},
      {"CustomPowerPolicy", "Efficiency", "Performance"},
      {"DemtMode", "Disabled", "Disabled"},
  };
  // Each of the 13 targets yields two entries, one per profile. With the battery rule below that
  // makes 27 expected rules.
  for (const Target& target : targets) {
    expected[{"BenchMarkSelection", "Custom", target.attribute}] = target.custom;
    expected[{"BenchMarkSelection", "High RAS", target.attribute}] = target.high_ras;
  }
  expected[{"BbuNvSize", "64G", "BbuHddNum"}] = "2";
  // Comparing whole maps finds a missing rule, a changed value and an additional rule that is not
  // listed here.
  EXPECT_EQ(active, expected);
}

}  // namespace
