#include "Host/Devices/Bmc/BmcPart.h"

#include <filesystem>
#include <fstream>
#include <iterator>

namespace host {

using board::Json;
using board::Where;

BmcPart::BmcPart() = default;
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
    if (!rule.match.prefix.empty()) rule.match.prefix_at = 3;
  }
  if (!f.contains("fault") || !f["fault"].is_string()) w.At("fault").Fail("names the fault");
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
  board::CheckKeys(bmc, where, {"enterpriseNumber", "settingFileChanged", "files", "faults",
                                "responseTimeUs", "removeAfterRead", "registryVersion"});
  if (bmc.contains("registryVersion")) {
    registry_version_ = board::Text(bmc["registryVersion"], where.At("registryVersion"));
  }
  if (bmc.contains("removeAfterRead")) {
    const Json& list = board::List(bmc, "removeAfterRead", where);
    std::vector<uint8_t> files;
    for (size_t i = 0; i < list.size(); ++i) {
      files.push_back(board::Narrow<uint8_t>(list[i], where.At("removeAfterRead").At(i)));
    }
    remove_after_read_ = std::move(files);
  }
  if (bmc.contains("enterpriseNumber")) {
    uint64_t number = board::Number(bmc["enterpriseNumber"], where.At("enterpriseNumber"));
    if (number > 0xFFFFFF) where.At("enterpriseNumber").Fail("is a 24-bit number");
    enterprise_number_ = static_cast<uint32_t>(number);
  }
  if (bmc.contains("settingFileChanged")) {
    setting_file_changed_ = board::Bool(bmc["settingFileChanged"], where.At("settingFileChanged"));
  }
  if (bmc.contains("responseTimeUs")) {
    response_us_ = board::Number(bmc["responseTimeUs"], where.At("responseTimeUs"));
  }
  const Json& files = board::List(bmc, "files", where);
  for (size_t i = 0; i < files.size(); ++i) {
    Where at = where.At("files").At(i);
    if (!files[i].is_object()) at.Fail("must be an object");
    uint8_t file = board::Narrow<uint8_t>(files[i].value("file", Json()), at.At("file"));
    files_.emplace_back(file, board::Data(files[i], at));
  }
  const Json& faults = board::List(bmc, "faults", where);
  for (size_t i = 0; i < faults.size(); ++i) faults_.push_back(Fault(faults[i], where.At("faults").At(i)));
}

std::optional<uint64_t> BmcPart::response_ns() const {
  if (!response_us_) return std::nullopt;
  return *response_us_ * 1000;
}

void BmcPart::PowerOn(board::Board&) {
  bmc_ = std::make_unique<BmcModel>();
  if (enterprise_number_) bmc_->SetEnterpriseNumber(*enterprise_number_);
  bmc_->SetSettingFileChanged(setting_file_changed_);
  if (registry_version_) bmc_->SetRegistryVersion(*registry_version_);
  for (const auto& [file, content] : files_) bmc_->SetFile(file, content);
  if (remove_after_read_) {
    for (unsigned file = 0; file <= 0xFF; ++file) bmc_->SetRemoveAfterRead(static_cast<uint8_t>(file), false);
    for (uint8_t file : *remove_after_read_) bmc_->SetRemoveAfterRead(file, true);
  }
  for (const BmcFaultRule& rule : faults_) bmc_->Inject(rule);
}

void BmcPart::BeginBoot(board::ResetKind) { bmc_->BeginBoot(); }

void BmcPart::EndBoot(board::Boot&, board::BootRecord& record) {
  size_t exchanges = 0;
  for (const IpmiExchange& exchange : bmc_->Transcript()) {
    if (exchange.boot == bmc_->boot()) ++exchanges;
  }
  record.report["ipmiExchanges"] = exchanges;
}

void BmcPart::EndRun(board::OutputFiles& files) {
  // Written through the model's own writer until its services hand over
  // their files.
  std::filesystem::path dir = std::filesystem::temp_directory_path() /
                              ("bmc-outputs-" + std::to_string(reinterpret_cast<uintptr_t>(this)));
  bmc_->DumpTo(dir);
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
    std::string relative = "bmc/" + std::filesystem::relative(entry.path(), dir).string();
    if (entry.is_directory()) {
      files.AddFolder(relative);
    } else {
      std::ifstream in(entry.path(), std::ios::binary);
      files.Add(relative, std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {}));
    }
  }
  std::filesystem::remove_all(dir);
}

}  // namespace host
