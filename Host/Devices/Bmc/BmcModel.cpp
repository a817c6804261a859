#include "Host/Devices/Bmc/BmcModel.h"

#include <BmcFiles.h>
#include <PlatformBuildSettings.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <stdexcept>

#include "Host/Machine/Machine.h"

namespace host {
namespace {

// The model keeps its own wire constants rather than the firmware's, so that
// a wrong constant on either side shows as a failed exchange.
constexpr uint8_t kNetFnApp = 0x06;
constexpr uint8_t kCmdGetDeviceId = 0x01;
constexpr uint8_t kNetFnOem = 0x30;
constexpr uint8_t kCmdBiosService = 0x92;
constexpr uint8_t kCmdPropertyService = 0x93;
constexpr size_t kIanaLength = 3;

constexpr uint8_t kSubFileWrite = 0x09;
constexpr uint8_t kSubFileRead = 0x0A;
constexpr uint8_t kSubChangeFinished = 0x0B;
constexpr uint8_t kSubFileChanged = 0x0C;
constexpr uint8_t kSubOperationLog = 0x0F;
constexpr uint8_t kSubRegistryVersion = 0x5C;
constexpr uint8_t kSubFieldQuery = 0x38;

// The payloads of the two registry version queries, and how many bytes the
// reply puts before the version text.
constexpr uint8_t kRegistryVersionForm1[] = {0x00, 0x06};
constexpr size_t kRegistryVersionForm1Padding = 1;
constexpr uint8_t kRegistryVersionForm2[] = {0x52, 0x00, 0x01, 0xFF, 0x00, 0x00, 0x06, 0x00};
constexpr size_t kRegistryVersionForm2Padding = 5;

constexpr uint8_t kStepPrepare = 0x00;
constexpr uint8_t kStepData = 0x01;
constexpr uint8_t kStepEnd = 0x03;
constexpr size_t kMaxChunk = 230;

bool HasIana(uint8_t netfn, uint8_t cmd) {
  return netfn == kNetFnOem && (cmd == kCmdBiosService || cmd == kCmdPropertyService);
}

uint8_t Sum8(std::span<const uint8_t> bytes) {
  uint8_t sum = 0;
  for (uint8_t b : bytes) sum = static_cast<uint8_t>(sum + b);
  return sum;
}

uint32_t Le32(std::span<const uint8_t> bytes) {
  return uint32_t{bytes[0]} | uint32_t{bytes[1]} << 8 | uint32_t{bytes[2]} << 16 |
         uint32_t{bytes[3]} << 24;
}

void PutLe32(std::vector<uint8_t>& out, uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

IpmiResponse Code(uint8_t completion) { return {completion, {}}; }

const char* FaultName(BmcFault fault) {
  switch (fault) {
    case BmcFault::kNoAnswer:
      return "no answer";
    case BmcFault::kCompletionCode:
      return "completion code";
    case BmcFault::kBadChecksum:
      return "bad checksum";
    case BmcFault::kShortReply:
      return "short reply";
    case BmcFault::kEarlyLastChunk:
      return "early last chunk";
    case BmcFault::kWrongNetFn:
      return "wrong NetFn";
    case BmcFault::kCutFrame:
      return "cut frame";
  }
  return "?";
}

std::string Hex(std::span<const uint8_t> bytes) {
  std::string text;
  char digits[4];
  for (size_t i = 0; i < bytes.size(); ++i) {
    std::snprintf(digits, sizeof(digits), i ? " %02x" : "%02x", bytes[i]);
    text += digits;
  }
  return text;
}

}  // namespace

IpmiMatch IpmiMatch::Oem(uint8_t cmd, std::vector<uint8_t> after_iana) {
  return {kNetFnOem, cmd, std::move(after_iana), kIanaLength};
}

IpmiMatch IpmiMatch::FileStep(uint8_t sub_command, uint8_t file, uint8_t step) {
  return Oem(kCmdBiosService, {sub_command, 0x00, file, step});
}

bool IpmiMatch::Matches(const IpmiRequest& request) const {
  if (netfn && *netfn != request.netfn) return false;
  if (cmd && *cmd != request.cmd) return false;
  if (prefix.empty()) return true;
  if (request.data.size() < prefix_at + prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    if (request.data[prefix_at + i] != prefix[i]) return false;
  }
  return true;
}

BmcModel::BmcModel() : enterprise_number_(MAKER_IANA_ENTERPRISE_NUMBER & 0xFFFFFF) {
  InstallBuiltIns();
  remove_after_read_.insert(BMC_FILE_CERT_REQUEST);
}

void BmcModel::BeginBoot() {
  ++boot_;
  for (const std::unique_ptr<BmcService>& service : services_) service->BeginBoot();
}

uint64_t BmcModel::Now() const {
  Machine* machine = Machine::CurrentOrNull();
  return machine ? machine->clock().Now() : 0;
}

std::vector<uint8_t> BmcModel::Iana() const {
  return {static_cast<uint8_t>(enterprise_number_), static_cast<uint8_t>(enterprise_number_ >> 8),
          static_cast<uint8_t>(enterprise_number_ >> 16)};
}

void BmcModel::SetHandler(uint8_t netfn, uint8_t cmd, Handler handler) {
  handlers_[{netfn, cmd}] = std::move(handler);
}

void BmcModel::SetOemHandler(uint8_t cmd, uint8_t sub_command, OemHandler handler) {
  if (!HasIana(kNetFnOem, cmd)) {
    throw std::logic_error("BMC: OEM handlers are for commands 0x92 and 0x93");
  }
  oem_handlers_[{cmd, sub_command}] = std::move(handler);
}

void BmcModel::Inject(BmcFaultRule rule) { rules_.push_back({std::move(rule), 0, 0}); }

void BmcModel::SetFile(uint8_t file, std::vector<uint8_t> content) {
  files_[file] = std::move(content);
}

void BmcModel::SetFile(uint8_t file, std::string_view text) {
  files_[file] = std::vector<uint8_t>(text.begin(), text.end());
}

void BmcModel::RemoveFile(uint8_t file) { files_.erase(file); }

void BmcModel::SetRemoveAfterRead(uint8_t file, bool remove) {
  if (remove) {
    remove_after_read_.insert(file);
  } else {
    remove_after_read_.erase(file);
  }
}

const std::vector<uint8_t>* BmcModel::File(uint8_t file) const {
  auto it = files_.find(file);
  return it == files_.end() ? nullptr : &it->second;
}

std::optional<std::vector<uint8_t>> BmcModel::Exchange(const IpmiRequest& request) {
  IpmiExchange exchange;
  exchange.number = ++exchanges_;
  exchange.boot = boot_;
  exchange.time_ns = Now();
  exchange.request = request;

  // Every rule counts the requests it matches; all that are due act. No
  // answer wins over a completion code, which wins over changes to the reply.
  std::vector<const BmcFaultRule*> acting;
  for (ActiveRule& active : rules_) {
    if (!active.rule.match.Matches(request)) continue;
    ++active.seen;
    bool due = active.seen > active.rule.skip &&
               (active.rule.count == BmcFaultRule::kForever || active.applied < active.rule.count);
    if (!due) continue;
    ++active.applied;
    acting.push_back(&active.rule);
    if (!exchange.fault.empty()) exchange.fault += ", ";
    exchange.fault += FaultName(active.rule.fault);
  }
  auto first_of = [&acting](BmcFault fault) -> const BmcFaultRule* {
    for (const BmcFaultRule* rule : acting) {
      if (rule->fault == fault) return rule;
    }
    return nullptr;
  };

  if (first_of(BmcFault::kNoAnswer)) {
    transcript_.push_back(std::move(exchange));
    return std::nullopt;
  }

  const BmcFaultRule* code = first_of(BmcFault::kCompletionCode);
  IpmiResponse response = code ? Code(code->code) : Dispatch(request);
  uint8_t netfn = static_cast<uint8_t>(request.netfn | 1);
  std::optional<size_t> cut_frame;
  for (const BmcFaultRule* rule : acting) {
    switch (rule->fault) {
      case BmcFault::kBadChecksum:
        if (!response.data.empty()) ++response.data.back();
        break;
      case BmcFault::kShortReply:
        if (response.data.size() > rule->length) response.data.resize(rule->length);
        break;
      case BmcFault::kEarlyLastChunk:
        if (response.data.size() > kIanaLength) response.data[kIanaLength] = 1;
        break;
      case BmcFault::kWrongNetFn:
        netfn = request.netfn;
        break;
      case BmcFault::kCutFrame:
        cut_frame = rule->length;
        break;
      default:
        break;
    }
  }

  std::vector<uint8_t> frame = {static_cast<uint8_t>((netfn << 2) | (request.lun & 3)), request.seq,
                                request.cmd, response.completion};
  frame.insert(frame.end(), response.data.begin(), response.data.end());
  if (cut_frame && frame.size() > *cut_frame) frame.resize(*cut_frame);

  exchange.answered = true;
  exchange.response = frame;
  transcript_.push_back(std::move(exchange));
  return frame;
}

IpmiResponse BmcModel::Dispatch(const IpmiRequest& request) {
  if (HasIana(request.netfn, request.cmd)) {
    std::span<const uint8_t> data(request.data);
    if (data.size() < kIanaLength + 1) return Code(ipmi_cc::kRequestLengthInvalid);
    std::vector<uint8_t> iana = Iana();
    if (!std::equal(iana.begin(), iana.end(), data.begin())) {
      return Code(ipmi_cc::kInvalidDataField);
    }
    auto it = oem_handlers_.find({request.cmd, data[kIanaLength]});
    if (it == oem_handlers_.end()) return Code(ipmi_cc::kInvalidCommand);
    IpmiResponse response = it->second(request, data.subspan(kIanaLength + 1));
    response.data.insert(response.data.begin(), iana.begin(), iana.end());
    return response;
  }
  auto it = handlers_.find({request.netfn, request.cmd});
  if (it == handlers_.end()) return Code(ipmi_cc::kInvalidCommand);
  return it->second(request);
}

void BmcModel::InstallBuiltIns() {
  SetHandler(kNetFnApp, kCmdGetDeviceId, [this](const IpmiRequest&) {
    // Device 0x20 revision 1, firmware 1.00, IPMI 2.0, every device support
    // bit, the enterprise number, product 0x0001, no auxiliary revision.
    std::vector<uint8_t> data = {0x20, 0x01, 0x01, 0x00, 0x02, 0xBF};
    std::vector<uint8_t> iana = Iana();
    data.insert(data.end(), iana.begin(), iana.end());
    data.insert(data.end(), {0x01, 0x00, 0x00, 0x00, 0x00, 0x00});
    return IpmiResponse{ipmi_cc::kOk, data};
  });
  SetOemHandler(kCmdBiosService, kSubFileWrite,
                [this](const IpmiRequest&, std::span<const uint8_t> p) { return FileWrite(p); });
  SetOemHandler(kCmdBiosService, kSubFileRead,
                [this](const IpmiRequest&, std::span<const uint8_t> p) { return FileRead(p); });
  SetOemHandler(kCmdBiosService, kSubChangeFinished,
                [this](const IpmiRequest&, std::span<const uint8_t>) { return ChangeFinished(); });
  SetOemHandler(kCmdBiosService, kSubFileChanged,
                [this](const IpmiRequest&, std::span<const uint8_t>) { return FileChanged(); });
  SetOemHandler(
      kCmdBiosService, kSubOperationLog,
      [this](const IpmiRequest&, std::span<const uint8_t> p) { return RecordOperation(p); });
  SetOemHandler(kCmdBiosService, kSubRegistryVersion,
                [this](const IpmiRequest&, std::span<const uint8_t> p) {
                  return RegistryVersion(p, kRegistryVersionForm1, kRegistryVersionForm1Padding);
                });
  SetOemHandler(kCmdPropertyService, kSubFieldQuery,
                [this](const IpmiRequest&, std::span<const uint8_t> p) {
                  return RegistryVersion(p, kRegistryVersionForm2, kRegistryVersionForm2Padding);
                });
}

// Payload: 0x00, file, step, then per step
//   prepare  0x00, UINT32 length
//   data     sum8 of the chunk, UINT32 offset, chunk (1..230 bytes)
//   finish   sum8 of the whole file
IpmiResponse BmcModel::FileWrite(std::span<const uint8_t> p) {
  if (p.size() < 3) return Code(ipmi_cc::kRequestLengthInvalid);
  uint8_t file = p[1];
  uint8_t step = p[2];
  switch (step) {
    case kStepPrepare: {
      if (p.size() != 8) return Code(ipmi_cc::kRequestLengthInvalid);
      if (writing_) EndWrite(false, "abandoned: a new write was prepared");
      uint32_t length = Le32(p.subspan(4, 4));
      writing_ = WriteSession{file, std::vector<uint8_t>(length), std::vector<bool>(length)};
      return Code(ipmi_cc::kOk);
    }
    case kStepData: {
      if (p.size() < 9) return Code(ipmi_cc::kRequestLengthInvalid);
      if (!writing_ || writing_->file != file) return Code(ipmi_cc::kNotInPresentState);
      std::span<const uint8_t> chunk = p.subspan(8);
      if (chunk.size() > kMaxChunk) return Code(ipmi_cc::kRequestLengthInvalid);
      uint64_t offset = Le32(p.subspan(4, 4));
      if (offset + chunk.size() > writing_->content.size()) {
        return Code(ipmi_cc::kParameterOutOfRange);
      }
      if (Sum8(chunk) != p[3]) return Code(ipmi_cc::kChecksumMismatch);
      for (size_t i = 0; i < chunk.size(); ++i) {
        writing_->content[offset + i] = chunk[i];
        writing_->received[offset + i] = true;
      }
      return Code(ipmi_cc::kOk);
    }
    case kStepEnd: {
      if (p.size() != 4) return Code(ipmi_cc::kRequestLengthInvalid);
      if (!writing_ || writing_->file != file) return Code(ipmi_cc::kNotInPresentState);
      size_t missing = 0;
      for (bool got : writing_->received) missing += got ? 0 : 1;
      if (missing != 0) {
        EndWrite(false, std::to_string(missing) + " of " +
                            std::to_string(writing_->content.size()) + " bytes never arrived");
        return Code(ipmi_cc::kNotInPresentState);
      }
      if (Sum8(writing_->content) != p[3]) {
        EndWrite(false, "the file sum does not match");
        return Code(ipmi_cc::kChecksumMismatch);
      }
      EndWrite(true, {});
      return Code(ipmi_cc::kOk);
    }
    default:
      return Code(ipmi_cc::kInvalidDataField);
  }
}

void BmcModel::EndWrite(bool complete, std::string problem) {
  BmcFileWrite write;
  write.file = writing_->file;
  write.boot = boot_;
  write.time_ns = Now();
  write.content = writing_->content;
  write.complete = complete;
  write.problem = std::move(problem);
  if (complete) files_[write.file] = write.content;
  file_writes_.push_back(std::move(write));
  writing_.reset();
}

// Payload: 0x00, file, step, then for data UINT32 offset and the most bytes
// wanted. Replies (after the enterprise number):
//   prepare  absent flag, UINT32 length
//   data     last-chunk flag, data, sum8 of the data
//   end      nothing
IpmiResponse BmcModel::FileRead(std::span<const uint8_t> p) {
  if (p.size() < 3) return Code(ipmi_cc::kRequestLengthInvalid);
  uint8_t file = p[1];
  switch (p[2]) {
    case kStepPrepare: {
      if (p.size() != 3) return Code(ipmi_cc::kRequestLengthInvalid);
      const std::vector<uint8_t>* content = File(file);
      std::vector<uint8_t> data;
      if (content == nullptr) {
        reading_.reset();
        data = {1, 0, 0, 0, 0};
      } else {
        reading_ = ReadSession{file, *content};
        data.push_back(0);
        PutLe32(data, static_cast<uint32_t>(content->size()));
      }
      return {ipmi_cc::kOk, data};
    }
    case kStepData: {
      if (p.size() != 8) return Code(ipmi_cc::kRequestLengthInvalid);
      if (!reading_ || reading_->file != file) return Code(ipmi_cc::kNotInPresentState);
      uint64_t offset = Le32(p.subspan(3, 4));
      size_t wanted = std::min<size_t>(p[7], kMaxChunk);
      const std::vector<uint8_t>& content = reading_->content;
      if (offset > content.size()) return Code(ipmi_cc::kParameterOutOfRange);
      size_t n = std::min<size_t>(wanted, content.size() - offset);
      std::span<const uint8_t> chunk(content.data() + offset, n);
      std::vector<uint8_t> data;
      data.push_back(offset + n >= content.size() ? 1 : 0);
      if (offset + n >= content.size()) reading_->served_last = true;
      data.insert(data.end(), chunk.begin(), chunk.end());
      data.push_back(Sum8(chunk));
      return {ipmi_cc::kOk, data};
    }
    case kStepEnd:
      if (p.size() != 3) return Code(ipmi_cc::kRequestLengthInvalid);
      if (reading_ && reading_->file == file && reading_->served_last &&
          RemovesAfterRead(file)) {
        files_.erase(file);
      }
      reading_.reset();
      return Code(ipmi_cc::kOk);
    default:
      return Code(ipmi_cc::kInvalidDataField);
  }
}

IpmiResponse BmcModel::ChangeFinished() {
  setting_file_changed_ = false;
  ++change_finished_count_;
  return Code(ipmi_cc::kOk);
}

IpmiResponse BmcModel::FileChanged() {
  return {ipmi_cc::kOk, {static_cast<uint8_t>(setting_file_changed_ ? 1 : 0)}};
}

// Payload: record type, text.
IpmiResponse BmcModel::RecordOperation(std::span<const uint8_t> p) {
  if (p.empty()) return Code(ipmi_cc::kRequestLengthInvalid);
  OperationLogRecord record;
  record.boot = boot_;
  record.time_ns = Now();
  record.type = p[0];
  record.text.assign(p.begin() + 1, p.end());
  operation_log_.push_back(std::move(record));
  return Code(ipmi_cc::kOk);
}

IpmiResponse BmcModel::RegistryVersion(std::span<const uint8_t> payload,
                                       std::span<const uint8_t> expected, size_t padding) const {
  if (!std::equal(payload.begin(), payload.end(), expected.begin(), expected.end())) {
    return Code(ipmi_cc::kInvalidDataField);
  }
  if (!registry_version_) return Code(ipmi_cc::kRequestedDataNotPresent);
  std::vector<uint8_t> data(padding, 0);
  data.insert(data.end(), registry_version_->begin(), registry_version_->end());
  return {ipmi_cc::kOk, data};
}

std::vector<IpmiExchange> BmcModel::Exchanges(const IpmiMatch& match) const {
  std::vector<IpmiExchange> found;
  for (const IpmiExchange& exchange : transcript_) {
    if (match.Matches(exchange.request)) found.push_back(exchange);
  }
  return found;
}

std::string BmcModel::Describe(const IpmiExchange& e) {
  char head[160];
  std::snprintf(head, sizeof(head),
                "#%llu boot %u %llu.%06llu ms %s seq 0x%02x NetFn 0x%02x Cmd 0x%02x",
                static_cast<unsigned long long>(e.number), e.boot,
                static_cast<unsigned long long>(e.time_ns / 1'000'000),
                static_cast<unsigned long long>(e.time_ns % 1'000'000),
                e.request.road == IpmiRoad::kBt ? "BT" : "protocol", e.request.seq, e.request.netfn,
                e.request.cmd);
  std::string text = head;
  text += " [" + Hex(e.request.data) + "]";
  if (!e.answered) {
    text += " -> no answer";
  } else if (e.response.size() < 4) {
    text += " -> cut frame [" + Hex(e.response) + "]";
  } else {
    char cc[16];
    std::snprintf(cc, sizeof(cc), " -> cc 0x%02x", e.response[3]);
    text += cc;
    text += " [" + Hex(std::span<const uint8_t>(e.response).subspan(4)) + "]";
  }
  if (!e.fault.empty()) text += " (injected: " + e.fault + ")";
  return text;
}

std::string BmcModel::TranscriptText() const {
  std::string text;
  for (const IpmiExchange& exchange : transcript_) text += Describe(exchange) + "\n";
  return text;
}

std::vector<BmcOutputFile> BmcModel::Outputs() const {
  std::vector<BmcOutputFile> files = {BmcOutputFile::Text("ipmi-transcript.txt", TranscriptText())};
  for (const std::unique_ptr<BmcService>& service : services_) service->Outputs(files);
  return files;
}

void BmcModel::DumpTo(const std::filesystem::path& dir) const {
  std::filesystem::create_directories(dir / "files");
  std::ofstream(dir / "ipmi-transcript.txt") << TranscriptText();
  std::ofstream log(dir / "operation-log.txt");
  for (const OperationLogRecord& record : operation_log_) {
    log << "boot " << record.boot << " type " << unsigned{record.type} << ": " << record.text;
    if (record.text.empty() || record.text.back() != '\n') log << '\n';
  }
  std::map<uint8_t, unsigned> writes_of;
  for (const BmcFileWrite& write : file_writes_) {
    unsigned n = ++writes_of[write.file];
    std::string name = std::to_string(write.file) + "-" + std::to_string(n) +
                       (write.complete ? ".bin" : ".incomplete.bin");
    std::ofstream out(dir / "files" / name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(write.content.data()),
              static_cast<std::streamsize>(write.content.size()));
  }
}

}  // namespace host
