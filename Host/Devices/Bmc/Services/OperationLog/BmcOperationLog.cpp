/*
 * Keeps the log records firmware sends, in order of arrival, and writes them out as text. Each is
 * stamped from the model on receipt, but only the boot, type and text reach the output.
 */
#include "Host/Devices/Bmc/Services/OperationLog/BmcOperationLog.h"

namespace host {
namespace {

constexpr uint8_t kSubOperationLog = 0x0F;

}  // namespace

void BmcOperationLog::Register(BmcModel& bmc) {
  bmc_ = &bmc;
  bmc.SetOemHandler(ipmi_oem::kBiosService, kSubOperationLog,
                    [this](const IpmiRequest&, std::span<const uint8_t> p) { return Record(p); });
}

// Payload: record type, text.
IpmiResponse BmcOperationLog::Record(std::span<const uint8_t> p) {
  // Only the type byte is required; a record with no text is kept.
  if (p.empty()) return IpmiResponse::Code(ipmi_cc::kRequestLengthInvalid);
  OperationLogRecord record;
  record.boot = bmc_->boot();
  record.time_ns = bmc_->Now();
  record.type = p[0];
  record.text.assign(p.begin() + 1, p.end());
  records_.push_back(std::move(record));
  return IpmiResponse::Code(ipmi_cc::kOk);
}

void BmcOperationLog::Outputs(std::vector<BmcOutputFile>& files) const {
  std::string text;
  for (const OperationLogRecord& record : records_) {
    text += "boot " + std::to_string(record.boot) + " type " + std::to_string(record.type) + ": " +
            record.text;
    // Text that brings its own newline gets no second one. The empty test must come first, as
    // back() needs a character.
    if (record.text.empty() || record.text.back() != '\n') text += '\n';
  }
  files.push_back(BmcOutputFile::Text("operation-log.txt", text));
}

}  // namespace host
