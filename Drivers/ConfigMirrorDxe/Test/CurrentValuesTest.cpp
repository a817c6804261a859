// The current values as the BMC receives them (file 26), from the setup
// variables in the variable store, with reads that fail.

#include "RegistryPublish.h"

#include <BmcFiles.h>
#include <OemSetupVariables.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "AttributeRegistry.h"
#include "AttributeRegistryData.h"
#include "Host/Testing/CapturedSerialPort.h"
#include "PublicationFixture.h"

namespace publication_test {
namespace {

using host::IpmiMatch;
using host::dxe::VariableStore;
using Access = VariableStore::Access;

// Writes the low byte first: 7000 is 0x1B58, so a width of 4 stores 58 1B 00 00. The width must
// not exceed 4, because shifting a 32-bit value by 32 is undefined.
void PutLe(std::vector<uint8_t>& bytes, size_t offset, size_t width, uint32_t value) {
  for (size_t i = 0; i < width; ++i) bytes[offset + i] = static_cast<uint8_t>(value >> (8 * i));
}

uint32_t GetLe(const std::vector<uint8_t>& bytes, size_t offset, size_t width) {
  uint32_t value = 0;
  // Widening to uint32_t before the shift keeps a top byte of 0x80 or more out of the sign bit of
  // an int.
  for (size_t i = 0; i < width; ++i) value |= uint32_t{bytes[offset + i]} << (8 * i);
  return value;
}

// Holds working images of three variables. Editing an image changes nothing in the variable store
// until it is stored, so tests edit first and then call StoreAll or Store.
class CurrentValuesTest : public PublicationTest {
 protected:
  void SetUp() override {
    PublicationTest::SetUp();
    oem_config = OemConfigDefaults();
    oem_config1 = OemConfig1Defaults();
    setup.assign(SETUP_VARIABLE_SIZE, 0);
  }

  // Stores the three records, and every other variable of the cache as
  // zeros of its size.
  void StoreAll() {
    Store(OEM_CONFIG_NAME, gOemConfigGuid, oem_config);
    Store(OEM_CONFIG1_NAME, gOemConfig1Guid, oem_config1);
    Store(SETUP_VARIABLE_NAME, gSetupVariableGuid, setup);
    for (size_t i = 0; i < SETUP_VARIABLE_COUNT; ++i) {
      const SETUP_VARIABLE_ENTRY& entry = gSetupVariableTable[i];
      // The three records are already stored at this point, so the lookup keeps the zero fill from
      // overwriting them. Without the fill, the reads of the remaining variables would fail and
      // their attributes would be missing.
      if (variables().Find(entry.Name, *entry.Guid) == nullptr) {
        Store(entry.Name, *entry.Guid, std::vector<uint8_t>(entry.Size, 0));
      }
    }
  }

  // Publishes; the parsed file 26 (null when none arrived in this run).
  Json Publish(EFI_STATUS expected = EFI_SUCCESS) {
    // Files from earlier runs stay in the list, so the count before the run tells a new file from
    // an old one. LastFile alone would return the previous text after a failed write.
    size_t before = FileTexts(BMC_FILE_CURRENT_VALUES).size();
    host::testing::ClearCapturedSerialOutput();
    BOOLEAN sent = FALSE;
    EXPECT_EQ(PublishCurrentValues(&sent), expected);
    // Expected even when the status is an error: the flag stands for the text having been built,
    // not for the BMC having accepted it.
    EXPECT_TRUE(sent) << "the text was built";
    EXPECT_TRUE(Logged("Enter CreateCurrentValueObject\n"));
    if (FileTexts(BMC_FILE_CURRENT_VALUES).size() == before) return Json();
    return LastFile(BMC_FILE_CURRENT_VALUES);
  }

  // The active attribute names in table order.
  static std::vector<std::string> ActiveNames() {
    std::vector<std::string> names;
    // The table has no count; a record with a null name ends it.
    for (const ATTRIBUTE_RECORD* r = gAttributeRecord; r->AttributeName != nullptr; ++r) {
      if (CheckRecordCondition(r->CondType, r->CondMask)) names.push_back(r->AttributeName);
    }
    return names;
  }

  // The active attributes held by the variable named name.
  static std::vector<std::string> NamesIn(const std::u16string& name) {
    std::vector<std::string> names;
    for (const ATTRIBUTE_RECORD* r = gAttributeRecord; r->AttributeName != nullptr; ++r) {
      SETUP_VARIABLE_ENTRY* entry = FindSetupVariable(r->VariableGuid);
      // A record whose GUID matches no cached variable is passed over.
      if (entry != nullptr && entry->Name == name &&
          CheckRecordCondition(r->CondType, r->CondMask)) {
        names.push_back(r->AttributeName);
      }
    }
    return names;
  }

  std::vector<uint8_t> oem_config;
  std::vector<uint8_t> oem_config1;
  std::vector<uint8_t> setup;
};

TEST_F(CurrentValuesTest, EachActiveAttributeIsPublishedFromItsStoredField) {
  oem_config[0] = 2;                    // DDRDebugLevel, 1 byte: "Minmax"
  oem_config[26] = 7;                   // OSWDTTimeout, integer of 1 byte
  // Values wider than a byte show that the whole field is read: the low byte alone would give 88
  // here instead of 7000, and 255 instead of 4095 for CkeIdleTimer.
  PutLe(oem_config, 167, 4, 7000);      // CorrectErrorThreshold, 4 bytes
  PutLe(oem_config1, 98, 2, 0x0FFF);    // CkeIdleTimer, 2 bytes
  setup[SETUP_VAR_QUILAN8_CONFIG] = 2;  // "Quilan8.7.10: 4X4"
  StoreAll();

  Json values = Publish();
  ASSERT_TRUE(values.is_object());
  EXPECT_EQ(values["DDRDebugLevel"], "Minmax");
  // Comparing the dumped text also checks the JSON type, since a string would be dumped with its
  // quotes.
  EXPECT_EQ(values["OSWDTTimeout"].dump(), "7");
  EXPECT_EQ(values["CorrectErrorThreshold"].dump(), "7000");
  EXPECT_EQ(values["CkeIdleTimer"].dump(), "4095");
  EXPECT_EQ(values["Quilan8Config"], "Quilan8.7.10: 4X4");
  EXPECT_TRUE(Logged("DDRDebugLevel CurrentValue = 2 in Enumaration.\n"));
  EXPECT_TRUE(Logged("CorrectErrorThreshold CurrentValue = 7000 in Integer.\n"));

  // One member per active attribute in table order; the only ones left out
  // hold a value outside their list.
  std::vector<std::string> keys = Keys(values);
  std::vector<std::string> active = ActiveNames();
  size_t at = 0;
  std::vector<std::string> left_out;
  // Walks both lists in step. With active names A, B, C and keys A, C, the key C moves B to
  // left_out and the walk goes on. A key that is out of order or not active runs the index to the
  // end and fails the assertion.
  for (const std::string& key : keys) {
    while (at < active.size() && active[at] != key) left_out.push_back(active[at++]);
    ASSERT_LT(at, active.size()) << key << " is out of table order";
    ++at;
  }
  while (at < active.size()) left_out.push_back(active[at++]);
  // An omission has to be explained by its log line, so an attribute that vanishes silently fails
  // here.
  for (const std::string& name : left_out) {
    EXPECT_TRUE(Logged("The attributes " + name + " value is not correct\n")) << name;
  }
  EXPECT_LE(left_out.size(), 1u) << "only PasswordValidDays holds 0, outside its list";
  EXPECT_EQ(values.size(), keys.size()) << "no attribute twice";
}

TEST_F(CurrentValuesTest, AValueOutsideItsListIsLeftOutAndTheOthersStay) {
  StoreAll();
  Json before = Publish();
  oem_config[0] = 0x77;  // DDRDebugLevel
  oem_config[26] = 6;    // OSWDTTimeout
  // Replaces just this record, so the two runs differ in two bytes.
  Store(OEM_CONFIG_NAME, gOemConfigGuid, oem_config);
  Json after = Publish();
  ASSERT_TRUE(before.contains("DDRDebugLevel"));
  EXPECT_FALSE(after.contains("DDRDebugLevel"));
  EXPECT_TRUE(Logged("The attributes DDRDebugLevel value is not correct\n"));
  // Exactly one member is lost. The new 6 of OSWDTTimeout, from the same record, shows that one
  // bad value does not discard its neighbours.
  EXPECT_EQ(after.size(), before.size() - 1);
  EXPECT_EQ(after["OSWDTTimeout"].dump(), "6");
}

TEST_F(CurrentValuesTest, AnUnreadableOemRecordIsPublishedFromItsDefaults) {
  oem_config[0] = 3;    // DDRDebugLevel "Maximum"
  oem_config[26] = 8;   // OSWDTTimeout
  // Sets the low byte of a two-byte field; the 9 expected below relies on a default high byte of
  // 0.
  oem_config1[98] = 9;  // CkeIdleTimer
  StoreAll();
  // What a failed read would leave behind: stale bytes in the cache.
  SETUP_VARIABLE_ENTRY* cache = FindSetupVariable(&gOemConfigGuid);
  ASSERT_NE(cache, nullptr);
  // If these bytes leaked into the text, OSWDTTimeout would be published as 171.
  std::memset(cache->Buffer, 0xAB, cache->Size);

  struct Case {
    const char* what;
    std::u16string variable;
    EFI_GUID guid;
    EFI_STATUS status;
  };
  // The statuses are injected into the read and the stored bytes stay as they are, so the
  // too-large case needs no oversized variable.
  const Case cases[] = {
      {"OemConfig read fails", OEM_CONFIG_NAME, gOemConfigGuid, EFI_DEVICE_ERROR},
      {"OemConfig1 stored too large", OEM_CONFIG1_NAME, gOemConfig1Guid, EFI_BUFFER_TOO_SMALL},
      {"OemConfig absent", OEM_CONFIG_NAME, gOemConfigGuid, EFI_NOT_FOUND},
  };
  const std::vector<uint8_t> defaults = OemConfigDefaults();
  const std::vector<uint8_t> defaults1 = OemConfig1Defaults();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The failure repeats on every read until it is cleared, so a second attempt cannot succeed.
    // Clearing it right after the run keeps the cases independent.
    variables().FailNext(c.variable, c.guid, Access::kRead, c.status, VariableStore::kEveryTime);
    Json values = Publish();
    variables().ClearFailures();
    ASSERT_TRUE(values.is_object());
    bool oem = c.variable == OEM_CONFIG_NAME;
    // The failing record gives its defaults, the other one its stored bytes.
    EXPECT_EQ(values["OSWDTTimeout"].dump(), std::to_string(oem ? GetLe(defaults, 26, 1) : 8u));
    EXPECT_EQ(values["CorrectErrorThreshold"].dump(),
              std::to_string(GetLe(oem ? defaults : oem_config, 167, 4)));
    EXPECT_EQ(values["CkeIdleTimer"].dump(), std::to_string(oem ? 9u : GetLe(defaults1, 98, 2)));
    // The stored 3 reads as "Maximum", so "Minimum" can come only from the defaults.
    EXPECT_EQ(values["DDRDebugLevel"], oem ? "Minimum" : "Maximum");
    for (const std::string& name : NamesIn(c.variable)) {
      // A default may itself lie outside its attribute's list; then the log line about the value
      // is accepted in place of the member.
      EXPECT_TRUE(values.contains(name) || Logged("The attributes " + name + " value is not"))
          << name << " is published from the defaults";
    }
    std::string name(c.variable.begin(), c.variable.end());
    EXPECT_TRUE(Logged("GetVariable " + name + " Failed, Status = ")) << Log();
  }
}

// Only the two OEM records fall back to defaults. For these variables a failed read removes their
// attributes and leaves the others alone.
TEST_F(CurrentValuesTest, TheAttributesOfAnyOtherUnreadableVariableAreLeftOut) {
  StoreAll();
  Json all = Publish();
  ASSERT_TRUE(all.is_object());
  for (const std::u16string& variable :
       {std::u16string(u"BootTypeOrder"), std::u16string(u"Setup")}) {
    std::string name(variable.begin(), variable.end());
    SCOPED_TRACE(name);
    const SETUP_VARIABLE_ENTRY* entry = nullptr;
    for (size_t i = 0; i < SETUP_VARIABLE_COUNT; ++i) {
      // The entry is looked up by name because the injected failure needs the GUID that goes with
      // it.
      if (gSetupVariableTable[i].Name == variable) entry = &gSetupVariableTable[i];
    }
    ASSERT_NE(entry, nullptr);
    variables().FailNext(variable, *entry->Guid, Access::kRead, EFI_DEVICE_ERROR,
                       VariableStore::kEveryTime);
    Json values = Publish();
    variables().ClearFailures();
    std::vector<std::string> held = NamesIn(variable);
    // With no attributes held, the checks below would pass without testing anything.
    ASSERT_FALSE(held.empty());
    for (const std::string& attribute : held) {
      // The zero-filled value must be publishable in the good run; otherwise the subtraction below
      // would count an attribute that was never there.
      EXPECT_TRUE(all.contains(attribute)) << attribute;
      EXPECT_FALSE(values.contains(attribute)) << attribute;
    }
    EXPECT_EQ(values.size(), all.size() - held.size());
    EXPECT_TRUE(Logged("GetVariable " + name + " Failed, Status = Device Error\n")) << Log();
  }
}

TEST_F(CurrentValuesTest, TheStatusIsThatOfTheFileWrite) {
  StoreAll();
  // Drops earlier exchanges, so the count below belongs to this run.
  bmc().ClearTranscript();
  Json values = Publish(EFI_SUCCESS);
  EXPECT_TRUE(values.is_object());
  EXPECT_EQ(bmc().Exchanges(IpmiMatch::FileStep(0x09, BMC_FILE_CURRENT_VALUES, 0x00)).size(), 1u);

  // The fault stays for good, so repeating the step cannot hide it. The text is still built, but
  // no new file is counted and Publish returns null.
  bmc().Inject({IpmiMatch::FileStep(0x09, BMC_FILE_CURRENT_VALUES, 0x01),
              host::BmcFault::kCompletionCode, 0, host::BmcFaultRule::kForever});
  EXPECT_TRUE(Publish(EFI_DEVICE_ERROR).is_null()) << "the BMC kept no file";
}

}  // namespace
}  // namespace publication_test
