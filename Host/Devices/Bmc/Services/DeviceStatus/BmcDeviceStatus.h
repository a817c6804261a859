// The BMC's device status records (OEM 0x92 sub-command 0x05): core
// isolation and self-test results, PCIe link records. Each record is kept
// with the boot and time it arrived, as the bytes after the sub-command:
// 0x01, 0x00, the record type, the socket, the type's data.
//
// Its output is device-status.txt, one line per record, the known types
// decoded:
//   "boot 1 socket 0 core isolation 0x0000000000000003"
//   "boot 1 socket 1 memory BIST failed"
//   "boot 1 socket 0 L3 tag BIST failed"
//   "boot 1 record 01 00 07 00 ..." (any other type)

#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "Host/Devices/Bmc/BmcModel.h"

namespace host {

struct DeviceStatusRecord {
  uint32_t boot = 0;
  uint64_t time_ns = 0;
  std::vector<uint8_t> bytes;  // after the sub-command

  static constexpr uint8_t kCoreIsolation = 0x0F;
  static constexpr uint8_t kMemoryBist = 0x02;
  static constexpr uint8_t kL3TagBist = 0x12;

  // The record type and socket (bytes 2 and 3); 0xFF for a record too short.
  uint8_t type() const { return bytes.size() > 2 ? bytes[2] : 0xFF; }
  uint8_t socket() const { return bytes.size() > 3 ? bytes[3] : 0xFF; }
};

class BmcDeviceStatus : public BmcService {
 public:
  static constexpr std::string_view kName = "device status";

  std::string_view Name() const override { return kName; }
  void Register(BmcModel& bmc) override;
  void Outputs(std::vector<BmcOutputFile>& files) const override;

  const std::vector<DeviceStatusRecord>& Records() const { return records_; }
  std::vector<DeviceStatusRecord> RecordsOfType(uint8_t type) const;
  static std::string Describe(const DeviceStatusRecord& record);

 private:
  IpmiResponse Keep(std::span<const uint8_t> payload);

  BmcModel* bmc_ = nullptr;
  std::vector<DeviceStatusRecord> records_;
};

}  // namespace host
