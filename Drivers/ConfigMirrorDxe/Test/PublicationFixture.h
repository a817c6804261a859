// The machine of the setting application (SettingApplyFixture.h) with the
// PCDs of the custom BMC name, for the publication to the BMC: the
// registry version query, the registry (file 25) and the current values
// (file 26). The files the BMC received are read back with nlohmann's
// ordered_json, a reader independent of cJSON that keeps member order and
// tells numbers, booleans, nulls and strings apart.

#pragma once

#include <Uefi.h>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "RegistryPublishInternal.h"
#include "SettingApplyFixture.h"

namespace publication_test {

using Json = nlohmann::ordered_json;

class PublicationTest : public setting_apply_test::SettingApplyTest {
 protected:
  void SetUp() override;

  // PCD 9 (the custom name is in use) and PCD 8 (the name, NUL-terminated);
  // without a name PCD 8 holds no bytes at all (an empty name once it held
  // one).
  void UseBmcName(bool in_use, std::optional<std::string> name);

  // Stores Setup with byte 89 (version query form), 90 and 91 (lane split).
  void StoreSetup(uint8_t version_form, uint8_t quilan6, uint8_t quilan8);

  // The board's CPU-number code and socket count; the board facts are read
  // again.
  void UseBoard(uint32_t cpu_number_code);

  // The texts of the complete writes of file, in order.
  std::vector<std::string> FileTexts(uint8_t file);
  // The last complete write of file, parsed; null when there is none or it
  // does not parse.
  Json LastFile(uint8_t file);

  // The registry of tables (of this system by default) as the firmware
  // prints it for file 25, read back; without the transfer to the BMC.
  Json BuildRegistry(const REGISTRY_TABLES* tables = nullptr);

  // The member names of an object, in order.
  static std::vector<std::string> Keys(const Json& object);
};

}  // namespace publication_test
