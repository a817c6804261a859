// Requests and replies as the BMC model's own tests build and read them:
// OEM requests with the maker's enterprise number in front, and the
// completion code and data of a response frame, and the model's outputs.
// The tests keep their own wire numbers, apart from the model's.

#pragma once

#include <PlatformBuildSettings.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Host/Devices/Bmc/BmcModel.h"

namespace host::bmc_test {

inline std::vector<uint8_t> Iana() {
  return {uint8_t(MAKER_IANA_ENTERPRISE_NUMBER), uint8_t(MAKER_IANA_ENTERPRISE_NUMBER >> 8),
          uint8_t(MAKER_IANA_ENTERPRISE_NUMBER >> 16)};
}

// The enterprise number followed by bytes.
inline std::vector<uint8_t> WithIana(const std::vector<uint8_t>& after_iana) {
  std::vector<uint8_t> data = Iana();
  data.insert(data.end(), after_iana.begin(), after_iana.end());
  return data;
}

inline IpmiRequest Oem(uint8_t cmd, const std::vector<uint8_t>& after_iana) {
  IpmiRequest request;
  request.netfn = 0x30;
  request.cmd = cmd;
  request.data = WithIana(after_iana);
  return request;
}

// Completion code and data of a frame.
inline std::pair<uint8_t, std::vector<uint8_t>> Parse(
    const std::optional<std::vector<uint8_t>>& frame) {
  EXPECT_TRUE(frame.has_value());
  if (!frame || frame->size() < 4) return {0xFF, {}};
  return {(*frame)[3], std::vector<uint8_t>(frame->begin() + 4, frame->end())};
}

// The output of that path, or nullptr.
inline const BmcOutputFile* FindOutput(const std::vector<BmcOutputFile>& outputs,
                                       const std::filesystem::path& path) {
  for (const BmcOutputFile& output : outputs) {
    if (output.path == path) return &output;
  }
  return nullptr;
}

inline std::string Text(const BmcOutputFile& output) {
  return std::string(output.bytes.begin(), output.bytes.end());
}

}  // namespace host::bmc_test
