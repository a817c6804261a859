/*
 * Prepares the inputs of the publication, namely PCDs, the Setup variable and the board's block
 * values, and reads back what the firmware produced. Published files come from the BMC's file
 * store, whereas a registry can also be built and printed directly, without any transfer. Both
 * ways end in parsed JSON that the tests compare.
 */
#include "PublicationFixture.h"

#include <BootConfigBlock.h>
#include <Library/JsonSupportLib.h>
#include <OemSetupVariables.h>
#include <PlatformPcdTokens.h>

#include <cjson/cJSON.h>

#include "AttributeRegistry.h"
#include "AttributeRegistryData.h"

namespace publication_test {

void PublicationTest::SetUp() {
  SettingApplyTest::SetUp();
  core().pcds().Define(PCD_TOKEN_CUSTOM_BMC_NAME_ENABLED, host::dxe::PcdType::kBool, 0);
}

void PublicationTest::UseBmcName(bool in_use, std::optional<std::string> name) {
  host::dxe::PcdDatabase& pcds = core().pcds();
  pcds.SetValue(PCD_TOKEN_CUSTOM_BMC_NAME_ENABLED, in_use ? 1 : 0);
  std::vector<uint8_t> value;
  if (name) {
    value.assign(name->begin(), name->end());
    value.push_back(0);
  }
  // The name PCD is defined at the first call only, with room for 2048 bytes; later calls replace
  // its bytes. A test that never calls this runs without the PCD being defined by the fixture.
  if (!pcds.IsDefined(PCD_TOKEN_CUSTOM_BMC_NAME)) {
    pcds.DefinePointer(PCD_TOKEN_CUSTOM_BMC_NAME, 2048, value);
    return;
  }
  pcds.SetBytes(PCD_TOKEN_CUSTOM_BMC_NAME, value);
}

void PublicationTest::StoreSetup(uint8_t version_form, uint8_t quilan6, uint8_t quilan8) {
  std::vector<uint8_t> setup(SETUP_VARIABLE_SIZE, 0);
  setup[SETUP_VAR_REGISTRY_VERSION_FORM] = version_form;
  setup[SETUP_VAR_QUILAN6_CONFIG] = quilan6;
  setup[SETUP_VAR_QUILAN8_CONFIG] = quilan8;
  Store(SETUP_VARIABLE_NAME, gSetupVariableGuid, setup);
}

void PublicationTest::UseBoard(uint32_t cpu_number_code) {
  PutBlock(BootConfigCpuNumberCode, cpu_number_code);
  PutBlock(BootConfigSocketCount, cpu_number_code);
  // Comes after both block writes, since board facts read earlier would not reflect them.
  ReadBoardIdentity();
}

std::vector<std::string> PublicationTest::FileTexts(uint8_t file) {
  std::vector<std::string> texts;
  for (const host::BmcFileWrite& write : bmc().Service<host::BmcFileStore>().FileWrites()) {
    // Transfers that broke off are left out, so their partial text never reaches the parser.
    if (write.file == file && write.complete) {
      texts.emplace_back(write.content.begin(), write.content.end());
    }
  }
  return texts;
}

Json PublicationTest::LastFile(uint8_t file) {
  std::vector<std::string> texts = FileTexts(file);
  if (texts.empty()) return Json();
  return Json::parse(texts.back(), nullptr, /*allow_exceptions=*/false);
}

Json PublicationTest::BuildRegistry(const REGISTRY_TABLES* tables) {
  const REGISTRY_TABLES ours = {gAttributeRecord, gMenuRecord, gDependencyRecord};
  cJSON* registry = CreateRegistryObject(tables != nullptr ? tables : &ours);
  EXPECT_NE(registry, nullptr);
  if (registry == nullptr) return Json();
  JsonUseBootServicesPool();
  char* text = cJSON_PrintUnformatted(registry);
  cJSON_Delete(registry);
  // Copied before the firmware's buffer is freed, so the parser works on memory the test owns.
  std::string copy = text != nullptr ? text : "";
  JsonFreeText(text);
  return Json::parse(copy);
}

std::vector<std::string> PublicationTest::Keys(const Json& object) {
  std::vector<std::string> keys;
  for (auto it = object.begin(); it != object.end(); ++it) keys.push_back(it.key());
  return keys;
}

}  // namespace publication_test
