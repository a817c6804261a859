/*
 * Answers two OEM queries for one held version text through a single routine, told only which
 * payload to expect and how many zero bytes to put before the text. The handlers read the version
 * when a request arrives, so a text set or cleared after registration shows in the next reply.
 */
#include "Host/Devices/Bmc/Services/RegistryVersion/BmcRegistryVersion.h"

#include <algorithm>

namespace host {
namespace {

constexpr uint8_t kSubRegistryVersion = 0x5C;
constexpr uint8_t kSubFieldQuery = 0x38;

// The payloads of the two queries, and how many bytes the reply puts before
// the version text.
constexpr uint8_t kForm1[] = {0x00, 0x06};
constexpr size_t kForm1Padding = 1;
constexpr uint8_t kForm2[] = {0x52, 0x00, 0x01, 0xFF, 0x00, 0x00, 0x06, 0x00};
constexpr size_t kForm2Padding = 5;

}  // namespace

void BmcRegistryVersion::Register(BmcModel& bmc) {
  bmc.SetOemHandler(ipmi_oem::kBiosService, kSubRegistryVersion,
                    [this](const IpmiRequest&, std::span<const uint8_t> p) {
                      return Answer(p, kForm1, kForm1Padding);
                    });
  bmc.SetOemHandler(ipmi_oem::kPropertyService, kSubFieldQuery,
                    [this](const IpmiRequest&, std::span<const uint8_t> p) {
                      return Answer(p, kForm2, kForm2Padding);
                    });
}

IpmiResponse BmcRegistryVersion::Answer(std::span<const uint8_t> payload,
                                        std::span<const uint8_t> expected, size_t padding) const {
  // The four-iterator form compares lengths too, so a shortened or extended payload is refused
  // without reading past either range.
  if (!std::equal(payload.begin(), payload.end(), expected.begin(), expected.end())) {
    return IpmiResponse::Code(ipmi_cc::kInvalidDataField);
  }
  // Tested after the payload, so a malformed query gets 0xCC even while no version is held.
  if (!registry_version_) return IpmiResponse::Code(ipmi_cc::kRequestedDataNotPresent);
  std::vector<uint8_t> data(padding, 0);
  data.insert(data.end(), registry_version_->begin(), registry_version_->end());
  return {ipmi_cc::kOk, data};
}

}  // namespace host
