// The attribute registry as the BMC receives it (file 25), read back with
// an independent reader that keeps member order: the members and their
// types entry by entry (small tables of the test's own), then the
// registry of this system as it goes over the BMC channel, on each board
// profile and lane split.

#include "RegistryPublish.h"

#include <BmcFiles.h>
#include <Library/JsonSupportLib.h>
#include <OemSetupVariables.h>

#include <cjson/cJSON.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "AttributeRegistry.h"
#include "AttributeRegistryData.h"
#include "Host/Testing/CapturedSerialPort.h"
#include "PublicationFixture.h"
#include "RegistryPublishInternal.h"

namespace publication_test {
namespace {

using host::IpmiMatch;
using Access = host::dxe::VariableStore::Access;

// The records below pair one of these condition types with a mask of 0. A kAlways record is
// expected in the built registry, a kNever record is expected to be missing from it.
constexpr UINT32 kAlways = RECORD_CONDITION_ALWAYS;
constexpr UINT32 kNever = RECORD_CONDITION_NEVER;

// One record of each type, an inactive one, and integer defaults that are
// not decimal numbers.
const ATTRIBUTE_RECORD kAttributes[] = {
    {"Mode",
     &gOemConfigGuid,
     0,
     1,
     "EnumAttr",
     ATTRIBUTE_TYPE_ENUMERATION,
     {{"Off", "Switched off", 0}, {"On", "Switched on", 1}},
     "Enum display",
     "Enum help",
     "On",
     7,
     "./MainMenu",
     1,
     0,
     1,
     0,
     1,
     0,
     0,
     0,
     0,
     0,
     0,
     kAlways,
     0},
    {"Count",    &gOemConfigGuid,
     1,          2,
     "IntAttr",  ATTRIBUTE_TYPE_INTEGER,
     {},         "Int display",
     "Int help", "42",
     3,          "./MainMenu/Sub",
     0,          1,
     0,          1,
     0,          1,
     0,          0,
     2,          100,
     4,          kAlways,
     0},
    {"Text",     &gOemConfigGuid,
     3,          1,
     "StrAttr",  ATTRIBUTE_TYPE_STRING,
     {},         "Str display",
     "Str help", "12",
     1,          "./MainMenu",
     0,          0,
     0,          0,
     0,          0,
     32,         4,
     0,          0,
     0,          kAlways,
     0},
    {"Unused",
     &gOemConfigGuid,
     4,
     1,
     "NeverAttr",
     ATTRIBUTE_TYPE_ENUMERATION,
     {{"A", "A", 0}},
     "Never",
     "Never",
     "A",
     1,
     "./MainMenu",
     0,
     0,
     0,
     0,
     0,
     0,
     0,
     0,
     0,
     0,
     0,
     kNever,
     0},
    {"Hex",
     &gOemConfigGuid,
     5,
     1,
     "HexDefault",
     ATTRIBUTE_TYPE_INTEGER,
     {},
     "d",
     "h",
     "0x10",
     1,
     "./MainMenu",
     0,
     0,
     0,
     0,
     0,
     0,
     0,
     0,
     1,
     255,
     0,
     kAlways,
     0},
    {"Mixed",
     &gOemConfigGuid,
     6,
     1,
     "MixedDefault",
     ATTRIBUTE_TYPE_INTEGER,
     {},
     "d",
     "h",
     "12a",
     1,
     "./MainMenu",
     0,
     0,
     0,
     0,
     0,
     0,
     0,
     0,
     1,
     255,
     0,
     kAlways,
     0},
    {"Negative",
     &gOemConfigGuid,
     7,
     1,
     "NegativeDefault",
     ATTRIBUTE_TYPE_INTEGER,
     {},
     "d",
     "h",
     "-1",
     1,
     "./MainMenu",
     0,
     0,
     0,
     0,
     0,
     0,
     0,
     0,
     1,
     255,
     0,
     kAlways,
     0},
    {"Empty",
     &gOemConfigGuid,
     8,
     1,
     "EmptyDefault",
     ATTRIBUTE_TYPE_INTEGER,
     {},
     "d",
     "h",
     "",
     1,
     "./MainMenu",
     0,
     0,
     0,
     0,
     0,
     0,
     0,
     0,
     1,
     255,
     0,
     kAlways,
     0},
    {},
};

// The numbers after the display name are the display order, read-only and gray-out, so Sub's 3, 1,
// 0 come out as 3, true, false. Gone is inactive and leaves two published menus. The empty record
// closes the table, which is handed over without a length.
const MENU_RECORD kMenus[] = {
    {"MainMenu", "Main", 0, 0, 0, "./MainMenu", kAlways, 0},
    {"Sub", "Sub menu", 3, 1, 0, "./MainMenu/Sub", kAlways, 0},
    {"Gone", "Never shown", 0, 0, 1, "./MainMenu/Gone", kNever, 0},
    {},
};

// A term of the rules below: EnumAttr = value, joined by terms.
constexpr DEPENDENCY_TERM Term(const char* value, const char* terms) {
  // The source attribute, property and condition are fixed, so rules built from this differ in the
  // compared value and the joining word alone. The two enumerators are expected in the JSON as the
  // texts CurrentValue and EQU.
  return {"EnumAttr", DEPENDENCY_PROPERTY_CURRENT_VALUE, DEPENDENCY_CONDITION_EQU, value, terms};
}

// Order matters here. Record 0 is the rule compared in full, and records 1 to 6 are paired by
// position with the cases table at the end of the first test, so a rule added between them shifts
// that pairing. The last rule is inactive, which leaves seven of the eight.
const DEPENDENCY_RECORD kDependencies[] = {
    {{Term("On", "AND"), Term("Off", "OR")},
     "IntAttr",
     "CurrentValue",
     "Enabled",
     "EnumAttr",
     "Map",
     kAlways,
     0},
    {{Term("On", "AND")}, "IntAttr", "Hidden", "TRUE", "EnumAttr", "Map", kAlways, 0},
    {{Term("On", "AND")}, "IntAttr", "GrayOut", "true", "EnumAttr", "Map", kAlways, 0},
    {{Term("On", "AND")}, "IntAttr", "ReadOnly", "FALSE", "EnumAttr", "Map", kAlways, 0},
    {{Term("On", "AND")}, "IntAttr", "Hidden", "False", "EnumAttr", "Map", kAlways, 0},
    {{Term("On", "AND")}, "IntAttr", "Hidden", "maybe", "EnumAttr", "Map", kAlways, 0},
    {{Term("On", "AND")}, "IntAttr", "Hidden", "TRUE ", "EnumAttr", "Map", kAlways, 0},
    {{Term("Off", "AND")}, "StrAttr", "Hidden", "TRUE", "NeverRule", "Map", kNever, 0},
    {},
};

// Adds two readers of a parsed registry to the publication fixture. Both are static and work on
// the JSON alone, so they can be applied to a registry built from any tables or board state.
class RegistryFileTest : public PublicationTest {
 protected:
  // Collects one text member from an array of entries, keeping array order and duplicates, so a
  // comparison with a vector also checks the order of publication. The member has to be present as
  // text in each entry passed in.
  static std::vector<std::string> Names(const Json& entries, const char* key) {
    std::vector<std::string> names;
    for (const Json& entry : entries) names.push_back(entry[key].get<std::string>());
    return names;
  }

  // The CPU0 PCIe port numbers among the published menus.
  static std::set<int> Cpu0Ports(const Json& registry) {
    // A set, because the tests ask which ports are published and not in what order; a repeated
    // menu would go unnoticed here.
    std::set<int> ports;
    const std::string prefix = "CPU0Pcie-Port";
    for (const std::string& name : Names(registry["RegistryEntries"]["Menus"], "MenuName")) {
      // rfind with start position 0 can match at the beginning only, which makes it a prefix test.
      // CPU0Pcie-Port12 passes and its tail gives 12, while CPU1Pcie-Port2 and
      // CPU0PCIEConfiguration are skipped before std::stoi, which throws on text that does not
      // start with a number.
      if (name.rfind(prefix, 0) == 0) ports.insert(std::stoi(name.substr(prefix.size())));
    }
    return ports;
  }
};

// Builds the registry from the small tables above, so the expected JSON can be written out in full
// and does not change when the platform's own tables do. One entry of each kind is compared whole;
// the remaining entries are checked for what sets them apart.
TEST_F(RegistryFileTest, EachEntryHasItsMembersInOrderWithTheirTypes) {
  const REGISTRY_TABLES tables = {kAttributes, kMenus, kDependencies};
  Json registry = BuildRegistry(&tables);
  // An assertion that stops the test, since everything below reads members of this object.
  ASSERT_TRUE(registry.is_object());
  EXPECT_EQ(Keys(registry),
            (std::vector<std::string>{"Language", "RegistryVersion", "RegistryEntries"}));
  EXPECT_EQ(registry["Language"], "en");
  EXPECT_EQ(registry["RegistryVersion"], "V4.68");
  const Json& entries = registry["RegistryEntries"];
  EXPECT_EQ(Keys(entries), (std::vector<std::string>{"Attributes", "Menus", "Dependencies"}));

  // Compared as dumps: member order and JSON types both count (7 and 7.0
  // or "7" differ).
  const Json& attributes = entries["Attributes"];
  // NeverAttr stands between StrAttr and HexDefault in the table and must be missing here. The
  // check is fatal because the entries are addressed by index from here on.
  ASSERT_EQ(Names(attributes, "AttributeName"),
            (std::vector<std::string>{"EnumAttr", "IntAttr", "StrAttr", "HexDefault",
                                      "MixedDefault", "NegativeDefault", "EmptyDefault"}));
  // An enumeration carries its value list and keeps its default as text. Its two length members
  // are null, but the increment and the bounds are the number 0, unlike in a string entry, where
  // those three are null.
  Json enumeration = {
      {"AttributeName", "EnumAttr"},
      {"Type", "Enumeration"},
      {"Value", Json::array({Json{{"ValueName", "Off"}, {"DisplayName", "Switched off"}},
                             Json{{"ValueName", "On"}, {"DisplayName", "Switched on"}}})},
      {"DisplayName", "Enum display"},
      {"HelpText", "Enum help"},
      {"WarningText", nullptr},
      {"CurrentValue", nullptr},
      {"DefaultValue", "On"},
      {"DisplayOrder", 7},
      {"MenuPath", "./MainMenu"},
      {"ReadOnly", true},
      {"WriteOnly", false},
      {"GrayOut", true},
      {"Hidden", false},
      {"Immutable", true},
      {"IsSystemUniqueProperty", false},
      {"MaxLength", nullptr},
      {"Minlength", nullptr},
      {"ScalarIncrement", 0},
      {"UpperBound", 0},
      {"LowerBound", 0},
      {"ValueExpression", nullptr}};
  EXPECT_EQ(attributes[0].dump(), enumeration.dump());
  // The record holds the default as the text "42" and the entry must hold the number 42. The flags
  // are the reverse of those in EnumAttr, so swapping two neighbouring flags would show in both
  // comparisons.
  Json integer = {{"AttributeName", "IntAttr"},
                  {"Type", "Integer"},
                  {"Value", nullptr},
                  {"DisplayName", "Int display"},
                  {"HelpText", "Int help"},
                  {"WarningText", nullptr},
                  {"CurrentValue", nullptr},
                  {"DefaultValue", 42},
                  {"DisplayOrder", 3},
                  {"MenuPath", "./MainMenu/Sub"},
                  {"ReadOnly", false},
                  {"WriteOnly", true},
                  {"GrayOut", false},
                  {"Hidden", true},
                  {"Immutable", false},
                  {"IsSystemUniqueProperty", true},
                  {"MaxLength", nullptr},
                  {"Minlength", nullptr},
                  {"ScalarIncrement", 2},
                  {"UpperBound", 100},
                  {"LowerBound", 4},
                  {"ValueExpression", nullptr}};
  EXPECT_EQ(attributes[1].dump(), integer.dump());
  // The default "12" becomes a number even though the attribute is a string. The lengths 32 and 4
  // are filled in here, whereas the increment and both bounds are null.
  Json string = {{"AttributeName", "StrAttr"},
                 {"Type", "String"},
                 {"Value", nullptr},
                 {"DisplayName", "Str display"},
                 {"HelpText", "Str help"},
                 {"WarningText", nullptr},
                 {"CurrentValue", nullptr},
                 {"DefaultValue", 12},
                 {"DisplayOrder", 1},
                 {"MenuPath", "./MainMenu"},
                 {"ReadOnly", false},
                 {"WriteOnly", false},
                 {"GrayOut", false},
                 {"Hidden", false},
                 {"Immutable", false},
                 {"IsSystemUniqueProperty", false},
                 {"MaxLength", 32},
                 {"Minlength", 4},
                 {"ScalarIncrement", nullptr},
                 {"UpperBound", nullptr},
                 {"LowerBound", nullptr},
                 {"ValueExpression", nullptr}};
  EXPECT_EQ(attributes[2].dump(), string.dump());
  // The four entries left have the defaults "0x10", "12a", "-1" and the empty text. A complete
  // entry has 22 members, so 21 remain, and DisplayOrder moves up from index 8 to index 7, the
  // place DefaultValue would have had.
  for (size_t i = 3; i < attributes.size(); ++i) {
    SCOPED_TRACE(attributes[i]["AttributeName"].get<std::string>());
    EXPECT_FALSE(attributes[i].contains("DefaultValue")) << "not a decimal number: left out";
    std::vector<std::string> keys = Keys(attributes[i]);
    EXPECT_EQ(keys.size(), 21u);
    EXPECT_EQ(keys[7], "DisplayOrder");
  }

  const Json& menus = entries["Menus"];
  ASSERT_EQ(menus.size(), 2u);
  // The member order is not the record's order: MenuPath comes second to last of the data fields
  // in the record's row but last in the entry. The flags 1 and 0 must turn into booleans, which
  // the dump tells apart from numbers.
  Json sub = {{"MenuName", "Sub"}, {"DisplayName", "Sub menu"}, {"DisplayOrder", 3},
              {"ReadOnly", true},  {"GrayOut", false},          {"MenuPath", "./MainMenu/Sub"}};
  EXPECT_EQ(menus[1].dump(), sub.dump());

  const Json& dependencies = entries["Dependencies"];
  ASSERT_EQ(dependencies.size(), 7u) << "the rule that is never active is left out";
  // Both terms of the rule appear in table order with their own MapTerms. The target property is
  // CurrentValue, so MapToValue stays the text "Enabled" and is not subject to the boolean
  // conversion checked below.
  Json first = {{"Dependency",
                 {{"MapFrom", Json::array({Json{{"MapFromAttribute", "EnumAttr"},
                                                {"MapFromProperty", "CurrentValue"},
                                                {"MapFromCondition", "EQU"},
                                                {"MapFromValue", "On"},
                                                {"MapTerms", "AND"}},
                                           Json{{"MapFromAttribute", "EnumAttr"},
                                                {"MapFromProperty", "CurrentValue"},
                                                {"MapFromCondition", "EQU"},
                                                {"MapFromValue", "Off"},
                                                {"MapTerms", "OR"}}})},
                  {"MapToAttribute", "IntAttr"},
                  {"MapToProperty", "CurrentValue"},
                  {"MapToValue", "Enabled"}}},
                {"DependencyFor", "EnumAttr"},
                {"Type", "Map"}};
  EXPECT_EQ(dependencies[0].dump(), first.dump());

  // MapToValue of the user-interface properties: TRUE and FALSE in any case
  // become booleans; anything else leaves the member out.
  struct Case {
    const char* text;
    Json expected;  // null: left out
  };
  // One case for each of the dependency records 1 to 6, in the same order. The last text ends in a
  // space, which is enough to make it no boolean: the value is not trimmed first.
  const Case cases[] = {{"TRUE", true},   {"true", true},     {"FALSE", false},
                        {"False", false}, {"maybe", nullptr}, {"TRUE ", nullptr}};
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].text);
    // The offset of 1 skips the CurrentValue rule at index 0, so case 0 reads record 1 and case 5
    // reads record 6.
    const Json& dependency = dependencies[i + 1]["Dependency"];
    // Leaving the member out is different from publishing it as null, so the list of keys is
    // compared here instead of a value.
    if (cases[i].expected.is_null()) {
      EXPECT_EQ(Keys(dependency),
                (std::vector<std::string>{"MapFrom", "MapToAttribute", "MapToProperty"}));
    } else {
      EXPECT_EQ(Keys(dependency), (std::vector<std::string>{"MapFrom", "MapToAttribute",
                                                            "MapToProperty", "MapToValue"}));
      // The dump of the boolean is true without quotes, so a MapToValue published as the text
      // "true" would fail.
      EXPECT_EQ(dependency["MapToValue"].dump(), cases[i].expected.dump());
    }
  }
}

// Sends the registry of the platform's own tables and checks the traffic as well as the content.
// The timings are printed and recorded but never compared, so a slow host cannot fail the test.
TEST_F(RegistryFileTest, TheRegistryGoesToTheBmcInChunksWithNothingElse) {
  StoreSetup(0, 0, 0);
  // The host time of the build and print alone, and of the whole step.
  using Clock = std::chrono::steady_clock;
  // This first build measures the cost without the BMC channel. The clock stops after both
  // releases, so freeing the tree and the text is part of the figure.
  auto start = Clock::now();
  const REGISTRY_TABLES tables = {gAttributeRecord, gMenuRecord, gDependencyRecord};
  cJSON* built = CreateRegistryObject(&tables);
  ASSERT_NE(built, nullptr);
  // The pool is chosen before the print because the returned text belongs to the caller and has to
  // go back to the allocator it came from; that is why JsonFreeText releases it and not a plain
  // free. The text is independent of the tree, so the tree can be deleted first.
  JsonUseBootServicesPool();
  char* printed = cJSON_PrintUnformatted(built);
  cJSON_Delete(built);
  JsonFreeText(printed);
  auto building = std::chrono::duration<double, std::milli>(Clock::now() - start);

  // The counts below cover the whole transcript, so it must start empty right before the
  // publication.
  bmc().ClearTranscript();
  start = Clock::now();
  ASSERT_EQ(PublishRegistry(), EFI_SUCCESS);
  auto elapsed = std::chrono::duration<double, std::milli>(Clock::now() - start);

  std::vector<std::string> files = FileTexts(BMC_FILE_ATTRIBUTE_REGISTRY);
  // Exactly one file must have arrived, and the check is fatal because files[0] is read next.
  ASSERT_EQ(files.size(), 1u);
  const size_t length = files[0].size();
  std::printf(
      "file 25: %zu bytes built and sent in %.1f ms, built and printed in %.1f ms "
      "(host time)\n",
      length, elapsed.count(), building.count());
  RecordProperty("File25Bytes", std::to_string(length));
  RecordProperty("File25HostMilliseconds", std::to_string(elapsed.count()));
  EXPECT_GT(length, 100u * 1024) << "hundreds of kilobytes";

  // Prepare, one request a chunk, finish: every exchange of the run.
  const size_t chunks = (length + BMC_FILE_CHUNK_SIZE - 1) / BMC_FILE_CHUNK_SIZE;
  // The division rounds up, so a last chunk that is only partly filled still counts: a file of two
  // chunks and one byte gives 3 chunks and 5 exchanges. The total and the count for this file on
  // the next line are equal, which proves that no other request was sent in between.
  EXPECT_EQ(bmc().Transcript().size(), chunks + 2);
  EXPECT_EQ(bmc().Exchanges(IpmiMatch::Oem(0x92, {0x09, 0x00, BMC_FILE_ATTRIBUTE_REGISTRY})).size(),
            chunks + 2);
  EXPECT_EQ(bmc().Exchanges(IpmiMatch::FileStep(0x09, BMC_FILE_ATTRIBUTE_REGISTRY, 0x01)).size(),
            chunks);

  // Unformatted JSON that an independent reader takes.
  EXPECT_EQ(files[0].find('\n'), std::string::npos);
  Json registry = Json::parse(files[0]);
  EXPECT_EQ(Keys(registry),
            (std::vector<std::string>{"Language", "RegistryVersion", "RegistryEntries"}));
  EXPECT_TRUE(Logged("Enter CreateRegistryObject\n"));
}

// The expected lists are worked out from the platform's tables with CheckRecordCondition, so they
// follow when a table is edited. A few known entries are then compared with fixed values, which
// catches mistakes that this derived list would share.
TEST_F(RegistryFileTest, EveryActiveRecordIsPublishedInTableOrder) {
  StoreSetup(0, 0, 0);
  Json registry = BuildRegistry();
  ASSERT_TRUE(registry.is_object());
  const Json& entries = registry["RegistryEntries"];

  std::vector<std::string> attributes;
  // The table has no count; a null attribute name ends it.
  for (const ATTRIBUTE_RECORD* r = gAttributeRecord; r->AttributeName != nullptr; ++r) {
    if (CheckRecordCondition(r->CondType, r->CondMask)) attributes.push_back(r->AttributeName);
  }
  // Comparing vectors makes a missing, repeated or misplaced attribute fail. For the dependencies
  // below, the number of entries is compared and not their order.
  EXPECT_EQ(Names(entries["Attributes"], "AttributeName"), attributes);
  size_t rules = 0;
  for (const DEPENDENCY_RECORD* r = gDependencyRecord; r->MapFrom[0].MapFromAttribute != nullptr;
       ++r) {
    rules += CheckRecordCondition(r->CondType, r->CondMask) ? 1 : 0;
  }
  EXPECT_EQ(entries["Dependencies"].size(), rules);

  // Two attributes of this system as the BMC sees them.
  const Json* ddr = nullptr;
  // Both pointers refer to entries inside registry, so they hold as long as it is neither changed
  // nor destroyed.
  const Json* watchdog = nullptr;
  for (const Json& attribute : entries["Attributes"]) {
    if (attribute["AttributeName"] == "DDRDebugLevel") ddr = &attribute;
    if (attribute["AttributeName"] == "OSWDTTimeout") watchdog = &attribute;
  }
  ASSERT_NE(ddr, nullptr);
  ASSERT_NE(watchdog, nullptr);
  EXPECT_EQ((*ddr)["Value"].dump(),
            Json::array({Json{{"ValueName", "Disabled"}, {"DisplayName", "Disabled"}},
                         Json{{"ValueName", "Minimum"}, {"DisplayName", "Minimum"}},
                         Json{{"ValueName", "Minmax"}, {"DisplayName", "Minmax"}},
                         Json{{"ValueName", "Maximum"}, {"DisplayName", "Maximum"}}})
                .dump());
  EXPECT_EQ((*ddr)["DefaultValue"], "Minimum");
  EXPECT_EQ((*ddr)["MenuPath"], "./AdvancedMenu/MemoryConfig");
  EXPECT_TRUE((*watchdog)["Value"].is_null());
  // The dump of a number has no quotes, so this accepts 5 and rejects "5". The default equals the
  // lower bound, and the range runs from 5 to 8 in steps of 1.
  EXPECT_EQ((*watchdog)["DefaultValue"].dump(), "5");
  EXPECT_EQ((*watchdog)["LowerBound"].dump(), "5");
  EXPECT_EQ((*watchdog)["UpperBound"].dump(), "8");
  EXPECT_EQ((*watchdog)["ScalarIncrement"].dump(), "1");
  EXPECT_EQ((*watchdog)["DisplayName"], "OS Watchdog Timeout");

  // A rule for the user interface and one that changes a setting.
  bool hidden_rule = false;
  // The two flags record that a matching rule was met. Without them the loop would pass when
  // neither rule is published, as its checks would not run.
  bool value_rule = false;
  for (const Json& entry : entries["Dependencies"]) {
    const Json& dependency = entry["Dependency"];
    if (dependency["MapToAttribute"] == "AdaptivePrefetch" &&
        entry["DependencyFor"] == "CPUPrefetchConfig") {
      EXPECT_EQ(dependency["MapToProperty"], "Hidden");
      // A Hidden rule turns its value into a boolean, while the DdrRefreshRate rule below keeps
      // the text "32ms".
      EXPECT_EQ(dependency["MapToValue"].dump(), "false");
      EXPECT_EQ(dependency["MapFrom"][0]["MapFromValue"], "Enabled");
      hidden_rule = true;
    }
    if (dependency["MapToAttribute"] == "DdrRefreshRate") {
      EXPECT_EQ(dependency["MapToValue"], "32ms");
      value_rule = true;
    }
  }
  EXPECT_TRUE(hidden_rule);
  EXPECT_TRUE(value_rule);
}

TEST_F(RegistryFileTest, MenusFollowTheBoardProfile) {
  StoreSetup(0, 0xFF, 0xFF);  // no lane split hides a port below 19
  struct Case {
    uint32_t cpu_number_code;
    std::vector<std::string> present;
    std::vector<std::string> absent;
  };
  // These names must stay out on all four boards. The three ports concern CPU0 alone:
  // CPU1Pcie-Port0 is expected with code 2.
  const std::vector<std::string> never = {"CPU0Pcie-Port0",   "CPU0Pcie-Port1", "CPU0Pcie-Port16",
                                          "BBUConfiguration", "ExitMenu",       "TeeConfig"};
  // Code 1 brings the CPU0 ports, code 2 adds CPU1, and code 4 adds CPU2 and CPU3. With code 0 the
  // CPU0 port menus go, yet CPU0PCIEConfiguration stays.
  const Case cases[] = {
      {1, {"CPU0PCIEConfiguration", "CPU0Pcie-Port2"}, {"CPU1PCIEConfiguration", "CPU1Pcie-Port2"}},
      {2,
       {"CPU1PCIEConfiguration", "CPU1Pcie-Port0", "CPU1Pcie-Port19"},
       {"CPU2PCIEConfiguration", "CPU3Pcie-Port0"}},
      {4,
       {"CPU1PCIEConfiguration", "CPU2PCIEConfiguration", "CPU2Pcie-Port17", "CPU3Pcie-Port18"},
       {"CPU2Pcie-Port1", "CPU3Pcie-Port10"}},
      // A code without a flag: every record of the CPU-number condition is
      // inactive.
      {0, {"CPU0PCIEConfiguration", "MainMenu"}, {"CPU0Pcie-Port2", "CPU1PCIEConfiguration"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("CPU-number code " + std::to_string(c.cpu_number_code));
    // The board has to be switched before the build, because the conditions decide then which
    // menus go in.
    UseBoard(c.cpu_number_code);
    Json registry = BuildRegistry();
    const Json& entries = registry["RegistryEntries"]["Menus"];
    std::vector<std::string> menus = Names(entries, "MenuName");
    std::set<std::string> published(menus.begin(), menus.end());
    std::vector<std::string> paths = Names(entries, "MenuPath");
    // Uniqueness is judged by path, not by name. A set drops repeats, so three paths of which two
    // are equal would give 2 against 3.
    EXPECT_EQ(std::set<std::string>(paths.begin(), paths.end()).size(), paths.size())
        << "no menu twice";
    for (const std::string& name : c.present) EXPECT_EQ(published.count(name), 1u) << name;
    for (const std::string& name : c.absent) EXPECT_EQ(published.count(name), 0u) << name;
    for (const std::string& name : never) EXPECT_EQ(published.count(name), 0u) << name;
  }
}

TEST_F(RegistryFileTest, TheLaneSplitHidesTheMergedCpu0PortMenus) {
  // Ports 2..15 and 17..19 exist on every board; 0, 1 and 16 never.
  std::set<int> all;
  // Yields 17 ports, the full list from which the cases below take the hidden ones away.
  for (int port = 2; port < 20; ++port) {
    if (port != 16) all.insert(port);
  }
  // Lets a case name the ports it hides and returns the others in all, so the expected sets stay
  // tied to one list.
  auto without = [&all](std::set<int> hidden) {
    std::set<int> ports;
    for (int port : all) {
      if (hidden.count(port) == 0) ports.insert(port);
    }
    return ports;
  };
  struct Case {
    uint8_t byte90;
    uint8_t byte91;
    std::set<int> published;
  };
  // The bytes act on separate ports. Byte 90 hides 5, 6 and 7 at 0, hides 5 and 7 at 1, and none
  // of them at 2. Byte 91 hides 9 to 15 at 0, spares 12 at 1, hides 9, 11, 13 and 15 at 2, and
  // none at 3. The values 7 and 0xFF hide none in their group. Port 19 is hidden in all seven
  // cases, so bytes 0 and 0 leave 2, 3, 4, 8, 17 and 18.
  const Case cases[] = {
      {0, 0, without({5, 6, 7, 9, 10, 11, 12, 13, 14, 15, 19})},
      {1, 0, without({5, 7, 9, 10, 11, 12, 13, 14, 15, 19})},
      {2, 1, without({9, 10, 11, 13, 14, 15, 19})},
      {0, 2, without({5, 6, 7, 9, 11, 13, 15, 19})},
      {1, 2, without({5, 7, 9, 11, 13, 15, 19})},
      {0xFF, 3, without({19})},
      {7, 0xFF, without({19})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("byte 90 = " + std::to_string(c.byte90) +
                 ", byte 91 = " + std::to_string(c.byte91));
    StoreSetup(0, c.byte90, c.byte91);
    EXPECT_EQ(Cpu0Ports(BuildRegistry()), c.published);
  }

  // Byte 91 = 2 publishes ports 12 and 14 but not 13 and 15.
  StoreSetup(0, 0, 2);
  std::set<int> ports = Cpu0Ports(BuildRegistry());
  EXPECT_TRUE(ports.count(12) && ports.count(14));
  EXPECT_FALSE(ports.count(13) || ports.count(15));

  // Without Setup every menu stays.
  variables().FailNext(SETUP_VARIABLE_NAME, gSetupVariableGuid, Access::kRead, EFI_DEVICE_ERROR);
  // Cleared after the cases above, so the logged status must come from the build that follows.
  host::testing::ClearCapturedSerialOutput();
  // Even port 19 is back, which none of the splits above publishes.
  EXPECT_EQ(Cpu0Ports(BuildRegistry()), all);
  EXPECT_TRUE(Logged("GetVariable Status :Device Error.\n")) << Log();
}

TEST_F(RegistryFileTest, AFailedWriteIsTheResult) {
  // The fault stays in force for good, so repeating the request cannot get the write through.
  bmc().Inject({IpmiMatch::FileStep(0x09, BMC_FILE_ATTRIBUTE_REGISTRY, 0x00),
              host::BmcFault::kCompletionCode, 0, host::BmcFaultRule::kForever});
  EXPECT_EQ(PublishRegistry(), EFI_DEVICE_ERROR);
  EXPECT_TRUE(FileTexts(BMC_FILE_ATTRIBUTE_REGISTRY).empty());
}

}  // namespace
}  // namespace publication_test
