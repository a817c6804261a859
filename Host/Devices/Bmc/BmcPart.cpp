/*
 * Gathers the board's BMC settings first and builds the BMC from them later. Load may run several
 * times: single values are overwritten, fault rules pile up, and a key the core does not know goes
 * to the service part that lists it. PowerOn then creates the model and applies everything
 * gathered, so settings loaded after it do not reach that model. BeginBoot, EndBoot and EndRun use
 * the model without a check and need PowerOn to have run.
 */
#include "Host/Devices/Bmc/BmcPart.h"

#include "Host/Devices/Bmc/Services/BmcServiceTable.h"

namespace host {

using board::Json;
using board::Where;

BmcPart::BmcPart() : services_(MakeBmcServiceParts()) {}
BmcPart::~BmcPart() = default;

namespace {

BmcFaultRule Fault(const Json& f, const Where& w) {
  static const std::pair<const char*, BmcFault> kFaults[] = {
      {"noAnswer", BmcFault::kNoAnswer},         {"completionCode", BmcFault::kCompletionCode},
      {"badChecksum", BmcFault::kBadChecksum},   {"shortReply", BmcFault::kShortReply},
      {"earlyLastChunk", BmcFault::kEarlyLastChunk}, {"wrongNetFn", BmcFault::kWrongNetFn},
      {"cutFrame", BmcFault::kCutFrame}};
  board::CheckKeys(f, w, {"netfn", "cmd", "afterIana", "fault", "skip", "count", "code", "length"});
  BmcFaultRule rule;
  if (f.contains("netfn")) rule.match.netfn = board::Narrow<uint8_t>(f["netfn"], w.At("netfn"));
  if (f.contains("cmd")) rule.match.cmd = board::Narrow<uint8_t>(f["cmd"], w.At("cmd"));
  if (f.contains("afterIana")) {
    rule.match.prefix = board::HexBytes(f["afterIana"], w.At("afterIana"));
    // Matching starts behind the three enterprise number bytes. An empty list leaves prefix_at at
    // its default.
    if (!rule.match.prefix.empty()) rule.match.prefix_at = 3;
  }
  if (!f.contains("fault") || !f["fault"].is_string()) w.At("fault").Fail("names the fault");
  // The loop reads "fault" as a string, so it relies on the Fail above having left the function
  // for a missing or non-string value.
  bool known = false;
  for (const auto& [name, fault] : kFaults) {
    if (f["fault"].get_ref<const std::string&>() == name) {
      rule.fault = fault;
      known = true;
    }
  }
  if (!known) {
    w.At("fault").Fail("must be one of noAnswer, completionCode, badChecksum, shortReply, "
                       "earlyLastChunk, wrongNetFn, cutFrame");
  }
  if (f.contains("skip")) rule.skip = board::Narrow<uint32_t>(f["skip"], w.At("skip"));
  if (f.contains("count")) rule.count = board::Narrow<uint32_t>(f["count"], w.At("count"));
  if (f.contains("code")) rule.code = board::Narrow<uint8_t>(f["code"], w.At("code"));
  if (f.contains("length")) rule.length = board::Number(f["length"], w.At("length"));
  return rule;
}

}  // namespace

void BmcPart::Load(std::string_view, const Json& bmc, const Where& where) {
  if (!bmc.is_object()) where.Fail("must be an object");
  for (const auto& [key, value] : bmc.items()) {
    Where at = where.At(key);
    if (key == "comment") continue;
    if (key == "enterpriseNumber") {
      uint64_t number = board::Number(value, at);
      // 16777215 is the largest number taken, since the enterprise number travels in three bytes.
      if (number > 0xFFFFFF) at.Fail("is a 24-bit number");
      enterprise_number_ = static_cast<uint32_t>(number);
    } else if (key == "responseTimeUs") {
      response_ns_ = board::Duration(value, at, 1000);
    } else if (key == "faults") {
      if (!value.is_array()) at.Fail("must be a list");
      for (size_t i = 0; i < value.size(); ++i) faults_.push_back(Fault(value[i], at.At(i)));
    } else {
      // The search does not stop at a match, so if two parts listed the same key the later one in
      // the table would get it.
      BmcServicePart* owner = nullptr;
      for (const auto& service : services_) {
        for (std::string_view k : service->Keys()) {
          if (k == key) owner = service.get();
        }
      }
      if (owner == nullptr) at.Fail("unknown key");
      owner->Load(key, value, at);
    }
  }
}


void BmcPart::PowerOn(board::Board&) {
  // The model must exist before the services are added, and they go in by table order, which is
  // also the order of their output files. Calling this again would replace the model and leave
  // references from bmc() dangling.
  bmc_ = std::make_unique<BmcModel>();
  if (enterprise_number_) bmc_->SetEnterpriseNumber(*enterprise_number_);
  for (const auto& service : services_) service->AddTo(*bmc_);
  for (const BmcFaultRule& rule : faults_) bmc_->Inject(rule);
}

void BmcPart::BeginBoot(board::ResetKind) { bmc_->BeginBoot(); }

void BmcPart::EndBoot(board::Boot&, board::BootRecord& record) {
  size_t exchanges = 0;
  // The transcript covers the whole run, so only exchanges stamped with the current boot count:
  // with three from boot 1 and two from boot 2, the second boot reports 2.
  for (const IpmiExchange& exchange : bmc_->Transcript()) {
    if (exchange.boot == bmc_->boot()) ++exchanges;
  }
  record.report["ipmiExchanges"] = exchanges;
}

void BmcPart::EndRun(board::OutputFiles& files) {
  for (const BmcOutputFile& file : bmc_->Outputs()) {
    // generic_string keeps forward slashes on every host, so device-status.txt becomes
    // bmc/device-status.txt everywhere.
    std::string path = "bmc/" + file.path.generic_string();
    if (file.is_folder) {
      files.AddFolder(path);
    } else {
      files.Add(path, file.bytes);
    }
  }
}

}  // namespace host
