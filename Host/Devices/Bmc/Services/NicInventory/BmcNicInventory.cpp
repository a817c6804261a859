/*
 * Answers firmware's queries for a NIC's FRU identifier from a table filled beforehand, and keeps
 * the MAC addresses firmware reports. The two requests arrive by different routes: the query as an
 * OEM sub-command, the report as a plain command whose handler gets the whole request. Reports are
 * stamped with boot and time and later listed in order of arrival.
 */
#include "Host/Devices/Bmc/Services/NicInventory/BmcNicInventory.h"

#include <cstdio>

namespace host {
namespace {

// The FRU query's payload after the sub-command, with the device at
// kDeviceAt.
constexpr uint8_t kFruQuery[] = {0x00, 0x0D, 0x01, 0x00, 0x00, 0x00, 0x01};
constexpr size_t kDeviceAt = 3;

// Marker, FRU identifier, port and type take four bytes, the address six.
constexpr size_t kMacReportLength = 10;
constexpr uint8_t kMacReportMarker = 0x00;

}  // namespace

void BmcNicInventory::Register(BmcModel& bmc) {
  bmc_ = &bmc;
  bmc.SetOemHandler(ipmi_oem::kPropertyService, kSubFruId,
                    [this](const IpmiRequest&, std::span<const uint8_t> p) { return FruId(p); });
  bmc.SetHandler(ipmi_oem::kNetFn, kDirectCommand, [this](const IpmiRequest& r) { return MacReport(r); });
}

IpmiResponse BmcNicInventory::FruId(std::span<const uint8_t> p) const {
  // The size is checked first, so the loop and the device lookup stay within the payload.
  if (p.size() != sizeof(kFruQuery)) return IpmiResponse::Code(ipmi_cc::kInvalidDataField);
  for (size_t i = 0; i < p.size(); ++i) {
    if (i != kDeviceAt && p[i] != kFruQuery[i]) return IpmiResponse::Code(ipmi_cc::kInvalidDataField);
  }
  auto found = fru_ids_.find(p[kDeviceAt]);
  if (found == fru_ids_.end()) return IpmiResponse::Code(ipmi_cc::kRequestedDataNotPresent);
  return {ipmi_cc::kOk, {found->first, found->second}};
}

IpmiResponse BmcNicInventory::MacReport(const IpmiRequest& request) {
  const std::vector<uint8_t>& d = request.data;
  if (d.size() != kMacReportLength || d[0] != kMacReportMarker) {
    return IpmiResponse::Code(ipmi_cc::kInvalidDataField);
  }
  NicMacReport report;
  report.boot = bmc_->boot();
  report.time_ns = bmc_->Now();
  report.fru_id = d[1];
  report.port = d[2];
  report.type = d[3];
  // The exact length check above leaves six bytes here, just what mac holds.
  std::copy(d.begin() + 4, d.end(), report.mac.begin());
  reports_.push_back(report);
  return IpmiResponse::Code(ipmi_cc::kOk);
}

void BmcNicInventory::Outputs(std::vector<BmcOutputFile>& files) const {
  std::string text;
  for (const NicMacReport& r : reports_) {
    // The longest line, with a ten-digit boot number, takes 62 bytes with its terminator.
    char line[96];
    std::snprintf(line, sizeof(line), "boot %u FRU 0x%02x port %u type %u %02x:%02x:%02x:%02x:%02x:%02x\n",
                  r.boot, r.fru_id, r.port, r.type, r.mac[0], r.mac[1], r.mac[2], r.mac[3], r.mac[4],
                  r.mac[5]);
    text += line;
  }
  files.push_back(BmcOutputFile::Text("nic-macs.txt", text));
}

}  // namespace host
