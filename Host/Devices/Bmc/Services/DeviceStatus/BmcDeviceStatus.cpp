/*
 * Stores device status records as they arrive and turns them into text only when output is asked
 * for. Keep stamps each accepted record with the model's boot and time; Outputs runs the records
 * through Describe in arrival order. Unknown types are accepted and kept whole.
 */
#include "Host/Devices/Bmc/Services/DeviceStatus/BmcDeviceStatus.h"

#include <cstdio>

namespace host {
namespace {

constexpr uint8_t kSubDeviceStatus = 0x05;
// 0x01, 0x00, type, socket.
constexpr size_t kRecordHeader = 4;
constexpr size_t kIsolationWordBytes = 8;

}  // namespace

void BmcDeviceStatus::Register(BmcModel& bmc) {
  bmc_ = &bmc;
  bmc.SetOemHandler(ipmi_oem::kBiosService, kSubDeviceStatus,
                    [this](const IpmiRequest&, std::span<const uint8_t> p) { return Keep(p); });
}

IpmiResponse BmcDeviceStatus::Keep(std::span<const uint8_t> payload) {
  // Type and socket are therefore present in every stored record, so their 0xFF fallback does not
  // arise here.
  if (payload.size() < kRecordHeader) return IpmiResponse::Code(ipmi_cc::kRequestLengthInvalid);
  records_.push_back({bmc_->boot(), bmc_->Now(), {payload.begin(), payload.end()}});
  return IpmiResponse::Code(ipmi_cc::kOk);
}

std::vector<DeviceStatusRecord> BmcDeviceStatus::RecordsOfType(uint8_t type) const {
  std::vector<DeviceStatusRecord> found;
  for (const DeviceStatusRecord& record : records_) {
    if (record.type() == type) found.push_back(record);
  }
  return found;
}

std::string BmcDeviceStatus::Describe(const DeviceStatusRecord& record) {
  std::string text = "boot " + std::to_string(record.boot) + " ";
  std::string socket = "socket " + std::to_string(record.socket());
  // The length must be exactly 12 bytes; an isolation record of another size falls through to the
  // raw byte line, so nothing is lost or read out of range.
  if (record.type() == DeviceStatusRecord::kCoreIsolation &&
      record.bytes.size() == kRecordHeader + kIsolationWordBytes) {
    uint64_t word = 0;
    for (size_t i = 0; i < kIsolationWordBytes; ++i) {
      // The lowest byte comes first: 03 followed by seven zero bytes gives 0x0000000000000003.
      word |= uint64_t{record.bytes[kRecordHeader + i]} << (8 * i);
    }
    char hex[24];
    std::snprintf(hex, sizeof(hex), "0x%016llx", static_cast<unsigned long long>(word));
    return text + socket + " core isolation " + hex;
  }
  if (record.type() == DeviceStatusRecord::kMemoryBist) return text + socket + " memory BIST failed";
  if (record.type() == DeviceStatusRecord::kL3TagBist) return text + socket + " L3 tag BIST failed";
  text += "record";
  for (uint8_t byte : record.bytes) {
    // Exactly enough for a space, two digits and the terminator.
    char hex[4];
    std::snprintf(hex, sizeof(hex), " %02x", byte);
    text += hex;
  }
  return text;
}

void BmcDeviceStatus::Outputs(std::vector<BmcOutputFile>& files) const {
  std::string text;
  for (const DeviceStatusRecord& record : records_) text += Describe(record) + "\n";
  // The file is added even without records, and is then empty.
  files.push_back(BmcOutputFile::Text("device-status.txt", text));
}

}  // namespace host
