// ApplySettingFile against the BMC model and the variable store: what lands
// in the setup variables, what the BMC gets back as the result file, and
// when a reboot is asked for.

#include "SettingApply.h"

#include <BmcFiles.h>
#include <Guid/GlobalVariable.h>
#include <Library/BaseLib.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "AttributeRegistry.h"
#include "Host/Testing/CapturedSerialPort.h"
#include "SettingApplyFixture.h"

namespace setting_apply_test {
namespace {

using host::dxe::VariableStore;

// One message object of the result file.
std::string Message(const std::string& id, std::initializer_list<std::string> names) {
  // Names go in exactly as given, so a caller passes them already JSON-escaped.
  // Message("PropertyUnknown", {"Zed", "Abc"}) yields
  // {"MessageId":"PropertyUnknown","RelatedProperties":["#/Attribute/Zed","#/Attribute/Abc"]}.
  std::string text = "{\"MessageId\":\"" + id + "\",\"RelatedProperties\":[";
  bool first = true;
  for (const std::string& name : names) {
    text += (first ? "\"#/Attribute/" : ",\"#/Attribute/") + name + "\"";
    first = false;
  }
  return text + "]}";
}

// Joins the messages in the order given and without whitespace. The tests compare this text as a
// plain string, so both the order and the spacing are part of what they require.
std::string Result(std::initializer_list<std::string> messages) {
  std::string text = "{\"Messages\":[";
  bool first = true;
  for (const std::string& message : messages) {
    text += (first ? "" : ",") + message;
    first = false;
  }
  return text + "]}";
}

// The result file of a run that has nothing to report. It differs from the empty string, which
// Apply returns when no result file was sent at all.
const std::string kNoMessages = "{\"Messages\":[]}";

// Adds to the fixture a complete run of the step and short accessors for the two OEM records, so
// that a test can loop over cases within one body.
class ApplyTest : public SettingApplyTest {
 protected:
  // Offers text, runs the step with fresh driver state, and returns the
  // result file it sent (empty when none).
  std::string Apply(const std::string& text) {
    // The driver state is reset on each run because the item lists and gRebootFlag are globals
    // that would otherwise carry over from the previous case. Writes are forgotten after the test
    // has stored its variables, so Writes() afterwards shows those of this run.
    OfferSettingFile(text);
    ResetSettingApplyState();
    ForgetWrites();
    // ResultFiles() keeps growing over the runs of one test, so the count taken before the run
    // tells a new file from an earlier one.
    size_t results = ResultFiles().size();
    host::testing::ClearCapturedSerialOutput();
    ApplySettingFile();
    std::vector<std::string> files = ResultFiles();
    EXPECT_LE(files.size(), results + 1) << "one result file a run";
    return files.size() > results ? files.back() : std::string();
  }

  std::vector<uint8_t> OemConfig() { return Stored(OEM_CONFIG_NAME, gOemConfigGuid); }
  std::vector<uint8_t> OemConfig1() { return Stored(OEM_CONFIG1_NAME, gOemConfig1Guid); }

  // The list is circular and its head holds no item: the walk starts behind the head and ends on
  // reaching it again. An empty list, whose head points to itself, gives 0. The head must have
  // been initialised.
  static size_t Count(const LIST_ENTRY& list) {
    size_t count = 0;
    for (const LIST_ENTRY* link = list.ForwardLink; link != &list; link = link->ForwardLink) {
      ++count;
    }
    return count;
  }
};

TEST_F(ApplyTest, RefusedMembersComeBackInTheResultFileByteForByte) {
  StoreDefaults();
  // 90 characters, well above the 67 named in the case below, so a name cut at that length would
  // show up in the result.
  const std::string long_name(90, 'L');
  // The cases separate the error codes from each other. 4294967302 is 2^32 + 6, so a value cut to
  // 32 bits would become 6 and pass as a valid timeout. 6.5 lies between valid timeouts and is a
  // type error, not a range error. Booleans, null, arrays and objects leave no message even though
  // the attribute exists.
  struct Case {
    const char* what;
    std::string file;
    std::string result;
  } const cases[] = {
      {"unknown name, string", R"({"NoSuchSetting":"x"})",
       Result({Message("PropertyUnknown", {"NoSuchSetting"})})},
      {"unknown name, number", R"({"NoSuchSetting":3})",
       Result({Message("PropertyUnknown", {"NoSuchSetting"})})},
      {"record never active on any board", R"({"PXE7Setting":"Enabled"})",
       Result({Message("PropertyUnknown", {"PXE7Setting"})})},
      {"a name longer than 67 characters is kept whole", "{\"" + long_name + "\":1}",
       Result({Message("PropertyUnknown", {long_name})})},
      {"a name that needs escaping", R"({"Odd\"Name":1})",
       Result({Message("PropertyUnknown", {"Odd\\\"Name"})})},
      {"value not among the names", R"({"OSWDTEnable":"On"})",
       Result({Message("PropertyValueNotInList", {"OSWDTEnable"})})},
      {"value names are case-sensitive", R"({"OSWDTEnable":"enabled"})",
       Result({Message("PropertyValueNotInList", {"OSWDTEnable"})})},
      {"above the upper bound", R"({"OSWDTTimeout":9})",
       Result({Message("PropertyValueOutOfRange", {"OSWDTTimeout"})})},
      {"below the lower bound", R"({"OSWDTTimeout":4})",
       Result({Message("PropertyValueOutOfRange", {"OSWDTTimeout"})})},
      {"negative", R"({"OSWDTTimeout":-1})",
       Result({Message("PropertyValueOutOfRange", {"OSWDTTimeout"})})},
      {"above 32 bits, 6 in the low word", R"({"OSWDTTimeout":4294967302})",
       Result({Message("PropertyValueOutOfRange", {"OSWDTTimeout"})})},
      {"beyond every integer", R"({"OSWDTTimeout":1e300})",
       Result({Message("PropertyValueOutOfRange", {"OSWDTTimeout"})})},
      {"off the increment", R"({"Port1BdNumber":1025})",
       Result({Message("PropertyScalarIncrementError", {"Port1BdNumber"})})},
      {"string for an integer", R"({"Port1BdNumber":"1024"})",
       Result({Message("PropertyValueTypeError", {"Port1BdNumber"})})},
      {"number for an enumeration", R"({"OSWDTEnable":1})",
       Result({Message("PropertyValueTypeError", {"OSWDTEnable"})})},
      {"a fraction", R"({"OSWDTTimeout":6.5})",
       Result({Message("PropertyValueTypeError", {"OSWDTTimeout"})})},
      {"true is skipped", R"({"OSWDTEnable":true})", kNoMessages},
      {"false is skipped", R"({"OSWDTEnable":false})", kNoMessages},
      {"null is skipped", R"({"OSWDTEnable":null})", kNoMessages},
      {"an array is skipped", R"({"OSWDTEnable":["Enabled"]})", kNoMessages},
      {"an object is skipped", R"({"OSWDTEnable":{"v":"Enabled"}})", kNoMessages},
      {"an empty object", "{}", kNoMessages},
  };
  // The defaults are stored only once, before the loop. Each case therefore depends on the ones
  // before it having left the variables alone, which the check for an empty write list confirms.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Apply(c.file), c.result) << Log();
    EXPECT_TRUE(Writes().empty()) << "nothing was set, so nothing is written";
    EXPECT_FALSE(gRebootFlag);
  }
  // Compares the whole record after all the cases, which would also reveal a change that did not
  // appear in the list of writes.
  EXPECT_EQ(OemConfig(), OemConfigDefaults());
}

TEST_F(ApplyTest, SeveralErrorsGroupByCodeWithTheNamesInFailureOrder) {
  StoreDefaults();
  // OSWDTTimeout fails twice, with 9 and with 2, and Port1BdNumber fails for two different
  // reasons, so the input covers both a repeated name within one code and one name under two
  // codes.
  std::string result = Apply(
      R"({"Zed":1,"OSWDTEnable":"On","OSWDTTimeout":9,"Port1BdNumber":"1024",)"
      R"("OSWDTAction":"HardReset","Abc":"x","OSWDTTimeout":2,"Port1BdNumber":73})");
  // The codes come in a fixed order, not in the order of their first failure: the type error
  // occurs at the fourth member and the increment error at the eighth, yet the increment error is
  // listed first. Within a code, Zed and Abc are joined although other members stand between them,
  // and a name that failed twice is listed twice.
  EXPECT_EQ(result, Result({Message("PropertyUnknown", {"Zed", "Abc"}),
                            Message("PropertyValueNotInList", {"OSWDTEnable"}),
                            Message("PropertyValueOutOfRange", {"OSWDTTimeout", "OSWDTTimeout"}),
                            Message("PropertyScalarIncrementError", {"Port1BdNumber"}),
                            Message("PropertyValueTypeError", {"Port1BdNumber"})}));
  // The one good member is applied among the refused ones.
  EXPECT_EQ(WritesOf(OEM_CONFIG_NAME).size(), 1u);
}

TEST_F(ApplyTest, WatchdogSettingsLandInOemConfigWithOneWrite) {
  StoreDefaults();
  // The expected record is the full default record with two bytes changed, so the comparison also
  // fails if a neighbouring byte is touched.
  std::vector<uint8_t> expected = OemConfigDefaults();
  expected[OEM_CONFIG_OSWDT_ENABLE] = 1;
  expected[OEM_CONFIG_OSWDT_TIMEOUT] = 6;

  EXPECT_EQ(Apply(R"({"OSWDTEnable":"Enabled","OSWDTTimeout":6})"), kNoMessages);

  EXPECT_EQ(OemConfig(), expected);
  std::vector<VariableWrite> writes = WritesOf(OEM_CONFIG_NAME);
  ASSERT_EQ(writes.size(), 1u);
  EXPECT_EQ(writes[0].attributes, kNvBsRt) << "the attributes it was read with";
  EXPECT_EQ(writes[0].size, size_t{OEM_CONFIG_SIZE});
  // Two members of the same record share one write, and OemConfig1, which the file does not
  // mention, is not written at all.
  EXPECT_EQ(Writes().size(), 1u) << "only the variable that was used";
  EXPECT_TRUE(gRebootFlag);
  EXPECT_TRUE(Logged("RebootFlag is set to True\n")) << Log();
}

TEST_F(ApplyTest, IntegersAreStoredAtTheirFullWidth) {
  StoreDefaults();
  // 7000 is 0x1B58, stored least significant byte first in four bytes as 58 1B 00 00. 4096 is
  // 0x1000, stored in two bytes as 00 10. Both values need more than one byte, so a store of the
  // low byte alone would be noticed.
  EXPECT_EQ(Apply(R"({"CorrectErrorThreshold":7000,"Port3BdNumber":4096})"), kNoMessages);
  std::vector<uint8_t> oem = OemConfig();
  EXPECT_EQ(std::vector<uint8_t>(oem.begin() + OEM_CONFIG_CORRECT_ERROR_THRESHOLD,
                                 oem.begin() + OEM_CONFIG_CORRECT_ERROR_THRESHOLD + 4),
            (std::vector<uint8_t>{0x58, 0x1B, 0x00, 0x00}));
  std::vector<uint8_t> oem1 = OemConfig1();
  // The port numbers lie one after another from port 1, so port 3 is two widths past the start.
  constexpr size_t kPort3BdNum = OEM_CONFIG1_BD_NUM + 2 * OEM_CONFIG1_BD_NUM_WIDTH;
  EXPECT_EQ(std::vector<uint8_t>(oem1.begin() + kPort3BdNum, oem1.begin() + kPort3BdNum + 2),
            (std::vector<uint8_t>{0x00, 0x10}));
}

TEST_F(ApplyTest, RebootOnlyWhenAStoredValueEndsDifferent) {
  // The decision compares the value before the run with the one at its end. Enable going 0, 1, 0
  // asks for no reboot although it was set twice, while a timeout going 5, 6, 7 does ask for one.
  // One changed value is enough, even next to one that stayed the same.
  struct Case {
    const char* what;
    uint8_t enable_before;
    uint8_t timeout_before;
    std::string file;
    bool reboot;
    uint8_t enable_after;
    uint8_t timeout_after;
  } const cases[] = {
      {"the value it already has", 1, 5, R"({"OSWDTEnable":"Enabled"})", false, 1, 5},
      {"set and set back", 0, 5, R"({"OSWDTEnable":"Enabled","OSWDTEnable":"Disabled"})", false,
       0, 5},
      {"the same member twice", 0, 5, R"({"OSWDTTimeout":6,"OSWDTTimeout":7})", true, 0, 7},
      {"one same, one changed", 1, 5, R"({"OSWDTEnable":"Enabled","OSWDTTimeout":8})", true, 1,
       8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case stores a complete record of its own, because the run before it has written its
    // result back to the same variable.
    std::vector<uint8_t> before = OemConfigDefaults();
    before[OEM_CONFIG_OSWDT_ENABLE] = c.enable_before;
    before[OEM_CONFIG_OSWDT_TIMEOUT] = c.timeout_before;
    Store(OEM_CONFIG_NAME, gOemConfigGuid, before);

    EXPECT_EQ(Apply(c.file), kNoMessages);

    EXPECT_EQ(gRebootFlag != FALSE, c.reboot) << Log();
    // The two messages spell the value differently, True and FALSE, and the log is matched on the
    // exact text.
    EXPECT_TRUE(Logged(c.reboot ? "RebootFlag is set to True\n" : "RebootFlag is set to FALSE\n"));
    EXPECT_EQ(WritesOf(OEM_CONFIG_NAME).size(), 1u) << "written back even when unchanged";
    std::vector<uint8_t> after = OemConfig();
    EXPECT_EQ(after[OEM_CONFIG_OSWDT_ENABLE], c.enable_after);
    EXPECT_EQ(after[OEM_CONFIG_OSWDT_TIMEOUT], c.timeout_after);
  }
}

TEST_F(ApplyTest, AMemberTwiceKeepsTheFirstOldValue) {
  StoreDefaults();
  // The result is not looked at here; the point is the state of the two global lists, which still
  // hold their nodes after the run.
  Apply(R"({"OSWDTTimeout":6,"OSWDTTimeout":7})");
  ATTRIBUTE_ITEM_NODE* old_node =
      FindItemNode(&gOldItemList, ATTRIBUTE_ITEM_OLD_SIGNATURE, "OSWDTTimeout");
  ATTRIBUTE_ITEM_NODE* new_node =
      FindItemNode(&gNewItemList, ATTRIBUTE_ITEM_NEW_SIGNATURE, "OSWDTTimeout");
  ASSERT_NE(old_node, nullptr);
  ASSERT_NE(new_node, nullptr);
  // 5 is the stored default. The second member finds 6 as the current value, and taking that as
  // the old one would lose the real starting point that the reboot decision compares with.
  EXPECT_EQ(old_node->Value, 5u);
  EXPECT_EQ(new_node->Value, 7u);
  // The second member updates the existing nodes instead of adding a pair of its own.
  EXPECT_EQ(Count(gOldItemList), 1u);
  EXPECT_EQ(Count(gNewItemList), 1u);
}

TEST_F(ApplyTest, BenchmarkSelectionSetsEveryRuleTargetAndNothingElse) {
  // Every target byte starts as no valid choice, so each one visibly moves.
  struct Target {
    // Each row gives the byte expected after "Custom" and after "High RAS". Only four rows differ
    // between the two: cold boot fast, device correction, ECRC and power policy. Those are the
    // ones that show which set of rules ran.
    uint32_t offset;
    uint8_t custom;
    uint8_t high_ras;
  } const targets[] = {
      {OEM_CONFIG_DDR_REFRESH_SUPPORT, 1, 1},       {OEM_CONFIG_DDR_REFRESH_RATE, 0, 0},
      {OEM_CONFIG_COLD_BOOT_FAST_SUPPORT, 1, 0},    {OEM_CONFIG_CPU_PREFETCH_CONFIG, 1, 1},
      {OEM_CONFIG_EN_RAS_SUPPORT, 1, 1},            {OEM_CONFIG_EN_FDM_SUPPORT, 1, 1},
      {OEM_CONFIG_EN_POISON, 1, 1},                 {OEM_CONFIG_PATROL_SCRUB, 1, 1},
      {OEM_CONFIG_DEMAND_SCRUB_MODE, 1, 1},         {OEM_CONFIG_ADVANCE_DEVICE_CORRECTION, 0, 1},
      {OEM_CONFIG_ECRC_FEATURE, 0, 1},              {OEM_CONFIG_POWER_POLICY, 1, 0},
      {OEM_CONFIG_POWER_E_SAVING, 0, 0},
  };
  struct Case {
    const char* selection;
    uint8_t stored;  // BenchMarkSelection before
    uint8_t value;
    // The stored selection is the opposite of the requested one in both cases, so the selection
    // byte itself has to change too, from 0 to 1 or from 1 to 0.
    bool high_ras;
  } const cases[] = {{"High RAS", 0, 1, true}, {"Custom", 1, 0, false}};

  for (const Case& c : cases) {
    SCOPED_TRACE(c.selection);
    std::vector<uint8_t> oem = OemConfigDefaults();
    // 0xEE appears in neither column of the table, so a target that no rule reached keeps it and
    // fails the comparison.
    for (const Target& target : targets) oem[target.offset] = 0xEE;
    std::vector<uint8_t> oem1 = OemConfig1Defaults();
    oem1[OEM_CONFIG1_BENCH_MARK_SELECTION] = c.stored;
    Store(OEM_CONFIG_NAME, gOemConfigGuid, oem);
    Store(OEM_CONFIG1_NAME, gOemConfig1Guid, oem1);

    EXPECT_EQ(Apply(std::string(R"({"BenchMarkSelection":")") + c.selection + "\"}"),
              kNoMessages);

    // Starts from the seeded record and not from the defaults, so bytes outside the target table
    // must come back exactly as stored.
    std::vector<uint8_t> expected = oem;
    for (const Target& target : targets) {
      expected[target.offset] = c.high_ras ? target.high_ras : target.custom;
    }
    EXPECT_EQ(OemConfig(), expected) << Log();
    std::vector<uint8_t> expected1 = oem1;
    expected1[OEM_CONFIG1_BENCH_MARK_SELECTION] = c.value;
    EXPECT_EQ(OemConfig1(), expected1);
    // The selection and its thirteen targets, each once: no target's own
    // rules ran.
    EXPECT_EQ(Count(gNewItemList), 1u + std::size(targets));
    // OemConfig was loaded by the rules alone, and is written with OemConfig1.
    EXPECT_EQ(WritesOf(OEM_CONFIG_NAME).size(), 1u);
    EXPECT_EQ(WritesOf(OEM_CONFIG1_NAME).size(), 1u);
    EXPECT_TRUE(gRebootFlag);
  }
}

TEST_F(ApplyTest, BbuNvSize64GSetsTwoBackupDisks) {
  struct Case {
    const char* size;
    uint8_t size_value;
    uint8_t hdd_num_after;  // 0 is "2", 1 is "1"
  } const cases[] = {{"64G", 3, 0}, {"32G", 1, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    std::vector<uint8_t> oem = OemConfigDefaults();
    // Starting from 1 makes the rule visible: "64G" has to turn the byte to 0, while "32G" has to
    // leave it at 1.
    oem[OEM_CONFIG_BBU_HDD_NUM] = 1;
    Store(OEM_CONFIG_NAME, gOemConfigGuid, oem);

    EXPECT_EQ(Apply(std::string(R"({"BbuNvSize":")") + c.size + "\"}"), kNoMessages);

    EXPECT_EQ(OemConfig()[OEM_CONFIG_BBU_NV_SIZE], c.size_value);
    EXPECT_EQ(OemConfig()[OEM_CONFIG_BBU_HDD_NUM], c.hdd_num_after);
  }
}

TEST_F(ApplyTest, NicRefusalsAreDroppedWithoutAResultEntry) {
  // The same member is offered with two NIC types. With type 1 the speed of port 3 stays 0, with
  // type 2 "40G" is stored as 6.
  struct Case {
    uint8_t nic_type;
    bool stored;
  } const cases[] = {{1, false}, {2, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE("NIC type " + std::to_string(c.nic_type));
    std::vector<uint8_t> oem = OemConfigDefaults();
    oem[OEM_CONFIG_OEM_NIC_TYPE] = c.nic_type;
    Store(OEM_CONFIG_NAME, gOemConfigGuid, oem);

    // Both cases expect the same result file, so the BMC cannot tell the refusal from a success;
    // only the stored byte and the log line can.
    EXPECT_EQ(Apply(R"({"Port3LinkSpeed":"40G"})"), kNoMessages);

    EXPECT_EQ(OemConfig()[OEM_CONFIG_LINK_SPEED + 2], c.stored ? 6 : 0);
    EXPECT_EQ(Logged("Value 40G to be set for Port3LinkSpeed is out of range\n"), !c.stored);
  }
}

TEST_F(ApplyTest, MissingOemRecordsAreCreatedFromTheDefaults) {
  struct Case {
    const char* file;
    const char16_t* name;
    const EFI_GUID* guid;
    uint32_t offset;
    uint8_t value;
  } const cases[] = {
      {R"({"OSWDTEnable":"Enabled"})", OEM_CONFIG_NAME, &gOemConfigGuid, OEM_CONFIG_OSWDT_ENABLE,
       1},
      {R"({"PowerOnTime":20})", OEM_CONFIG1_NAME, &gOemConfig1Guid, OEM_CONFIG1_POWER_ON_TIME,
       20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    // Removes every variable, including the one the previous case created, so that the record has
    // to be built anew and the size check below can expect exactly one.
    variables().Clear();
    // The table holds the addresses of the global GUIDs, so comparing pointers is enough to choose
    // the matching defaults.
    std::vector<uint8_t> expected =
        c.guid == &gOemConfigGuid ? OemConfigDefaults() : OemConfig1Defaults();
    expected[c.offset] = c.value;

    EXPECT_EQ(Apply(c.file), kNoMessages);

    const host::dxe::StoredVariable* created = variables().Find(c.name, *c.guid);
    ASSERT_NE(created, nullptr) << Log();
    EXPECT_EQ(created->attributes, kNvBsRt);
    EXPECT_EQ(created->data, expected);
    EXPECT_EQ(variables().size(), 1u) << "nothing else is created";
    EXPECT_TRUE(gRebootFlag);
  }
}

TEST_F(ApplyTest, OtherUnreadableVariablesDropTheMemberSilently) {
  StoreDefaults();  // no BootTypeOrder
  // Only the OEM records are created when missing. This variable is neither created nor reported
  // in the result file; the log line is the only trace.
  EXPECT_EQ(Apply(R"({"BootTypeOrder0":"PXE"})"), kNoMessages);
  EXPECT_TRUE(Logged("Get BootTypeOrder variable Failed,Status = Not Found\n")) << Log();
  EXPECT_EQ(variables().Find(u"BootTypeOrder", gBootTypeOrderGuid), nullptr);
  EXPECT_TRUE(Writes().empty());
  EXPECT_FALSE(gRebootFlag);
}

TEST_F(ApplyTest, AFailedWriteIsLoggedToTheBmcAndAsksNoReboot) {
  struct Case {
    const char* what;
    std::string file;
    bool reboot;  // another variable did change
  } const cases[] = {
      {"the only change lost", R"({"OSWDTEnable":"Enabled"})", false},
      {"another variable still changes", R"({"OSWDTEnable":"Enabled","PowerOnTime":20})", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StoreDefaults();
    // Armed after StoreDefaults, so that the failing write is the one made by the step and not one
    // made while setting up.
    variables().FailNext(OEM_CONFIG_NAME, gOemConfigGuid, VariableStore::Access::kWrite,
                       EFI_DEVICE_ERROR);
    // Operation log records pile up over the cases, so the number is taken before the run and
    // exactly one more is expected after it.
    size_t records = bmc().Service<host::BmcOperationLog>().Records().size();

    EXPECT_EQ(Apply(c.file), kNoMessages);

    // A change counts only when its variable was stored. With OSWDTEnable alone, the lost write
    // leaves nothing changed; with PowerOnTime going from 10 to 20 in OemConfig1, the reboot is
    // still needed.
    EXPECT_EQ(gRebootFlag != FALSE, c.reboot) << Log();
    EXPECT_EQ(OemConfig(), OemConfigDefaults());
    EXPECT_TRUE(Logged("Set OemConfig variable Failed   size= 1023")) << Log();
    ASSERT_EQ(bmc().Service<host::BmcOperationLog>().Records().size(), records + 1);
    const host::OperationLogRecord& record = bmc().Service<host::BmcOperationLog>().Records().back();
    EXPECT_EQ(record.type, 0);
    EXPECT_NE(record.text.find("Set OemConfig variable failed (Device Error), BMC settings not "
                               "stored, EvtCode:21700BE1.\n"),
              std::string::npos)
        << record.text;
    EXPECT_EQ(OemConfig1()[OEM_CONFIG1_POWER_ON_TIME], c.reboot ? 20 : 10)
        << "the other variables are still written";
  }
}

TEST_F(ApplyTest, AFileThatDoesNotParseStillGetsAnEmptyResult) {
  StoreDefaults();
  // A null log means that no particular message is required. The nested case counts one object,
  // three arrays and one inner object, which makes five levels against a limit of 4. The last case
  // is also cut short, yet the depth message is expected, so the depth has to be judged before the
  // text is known to be complete.
  struct Case {
    const char* what;
    std::string file;
    const char* log;
  } const cases[] = {
      {"cut short", R"({"OSWDTEnable":)", nullptr},
      {"not JSON", "OSWDTEnable=Enabled", nullptr},
      {"an array", R"(["OSWDTEnable","Enabled"])", "SettingFile is not a JSON object\n"},
      {"a string", R"("OSWDTEnable")", "SettingFile is not a JSON object\n"},
      {"nested five deep", R"({"a":[[[{"b":1}]]]})", "SettingFile nests deeper than 4 levels"},
      {"nested twenty thousand deep", "{\"a\":" + std::string(20000, '['),
       "SettingFile nests deeper than 4 levels"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The BMC gets a result file even though no member could be read, and nothing in it tells that
    // the parse failed.
    EXPECT_EQ(Apply(c.file), kNoMessages);
    EXPECT_TRUE(Logged(" SettingFile is NULL\n")) << Log();
    if (c.log != nullptr) {
      EXPECT_TRUE(Logged(c.log)) << Log();
    }
    EXPECT_TRUE(Writes().empty());
  }
}

TEST_F(ApplyTest, BracketsInsideStringsDoNotCountAsNesting) {
  StoreDefaults();
  // The name holds five opening brackets and four braces, enough to pass the limit of 4 if they
  // were counted. The escaped quote between them must not end the string either, or the braces
  // after it would count. The name comes back with the quote escaped again.
  EXPECT_EQ(Apply(R"({"[[[[[\"{{{{":"]]]]][[[[[","OSWDTEnable":"Enabled"})"),
            Result({Message("PropertyUnknown", {"[[[[[\\\"{{{{"})}));
  EXPECT_EQ(OemConfig()[OEM_CONFIG_OSWDT_ENABLE], 1);
}

TEST_F(ApplyTest, NothingIsSentWhenTheFileDidNotChangeOrCannotBeRead) {
  StoreDefaults();
  // The file and the flag are set by hand here, because the test needs each of the two without the
  // other.
  bmc().Service<host::BmcFileStore>().SetFile(BMC_FILE_SETTING,
                                            std::string_view(R"({"OSWDTEnable":"Enabled"})"));
  bmc().Service<host::BmcSettingFlag>().SetSettingFileChanged(false);
  ApplySettingFile();
  EXPECT_TRUE(Logged("File No Changed return \n")) << Log();
  // The flag alone decides: the setting file is not even asked for, although it is there.
  EXPECT_TRUE(bmc().Exchanges(host::IpmiMatch::FileStep(0x0A, BMC_FILE_SETTING, 0)).empty());

  bmc().Service<host::BmcFileStore>().RemoveFile(BMC_FILE_SETTING);
  bmc().Service<host::BmcSettingFlag>().SetSettingFileChanged(true);
  // Cleared so that the message checked next can only come from the second run.
  host::testing::ClearCapturedSerialOutput();
  ApplySettingFile();
  EXPECT_TRUE(Logged("ReadSettingFileFromBmc error return Status Not Found \n")) << Log();

  // Covers both runs, neither of which may send even an empty result.
  EXPECT_TRUE(ResultFiles().empty());
  EXPECT_TRUE(Writes().empty());
  EXPECT_EQ(OemConfig(), OemConfigDefaults());
}

TEST_F(ApplyTest, ListNodesWithABadSignatureAreAsserted) {
  UINT16 index = 0;
  ASSERT_NE(FindActiveAttribute("OSWDTTimeout", &index), nullptr);
  // Fills the lists directly, without a setting file, to obtain a node that can be damaged.
  ASSERT_EQ(InsertOrUpdateList(index, 5, 6), EFI_SUCCESS);
  ATTRIBUTE_ITEM_NODE* node = FindItemNode(&gOldItemList, ATTRIBUTE_ITEM_OLD_SIGNATURE,
                                           "OSWDTTimeout");
  ASSERT_NE(node, nullptr);
  host::testing::ClearCapturedSerialOutput();

  // The node now carries the signature of the other list, so a lookup that checks for the old one
  // has to report it and return nothing.
  node->Signature = ATTRIBUTE_ITEM_NEW_SIGNATURE;
  EXPECT_EQ(FindItemNode(&gOldItemList, ATTRIBUTE_ITEM_OLD_SIGNATURE, "OSWDTTimeout"), nullptr);
  EXPECT_TRUE(Logged("CR has Bad Signature")) << Log();
  // The node stays linked in the global list, so its signature is put back before anything else
  // walks that list.
  node->Signature = ATTRIBUTE_ITEM_OLD_SIGNATURE;
}

}  // namespace
}  // namespace setting_apply_test
