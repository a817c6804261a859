// The BMC's operation log: the records firmware sends (OEM 0x92 sub-command
// 0x0F), each with the boot and time it arrived.
//
// Its output is operation-log.txt, one line per record:
// "boot <n> type <t>: <text>".

#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "Host/Devices/Bmc/BmcModel.h"

namespace host {

struct OperationLogRecord {
  uint32_t boot = 0;
  uint64_t time_ns = 0;
  uint8_t type = 0;
  std::string text;
};

class BmcOperationLog : public BmcService {
 public:
  static constexpr std::string_view kName = "operation log";

  std::string_view Name() const override { return kName; }
  void Register(BmcModel& bmc) override;
  void Outputs(std::vector<BmcOutputFile>& files) const override;

  const std::vector<OperationLogRecord>& Records() const { return records_; }

 private:
  IpmiResponse Record(std::span<const uint8_t> payload);

  BmcModel* bmc_ = nullptr;
  std::vector<OperationLogRecord> records_;
};

}  // namespace host
