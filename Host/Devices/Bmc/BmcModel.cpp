/*
 * Answers IPMI requests as a BMC would, with faults added on demand. Exchange is the way in: it
 * counts the request against the fault rules, gets a reply from Dispatch or from a rule, applies
 * the changes due, builds the frame and records it all in the transcript. Dispatch finds the
 * handler in one of two maps, by NetFn and command, or by command and sub-command for OEM requests
 * that carry the enterprise number. Handlers, rules and transcript are kept from boot to boot;
 * BeginBoot only moves the boot number on and tells the services.
 */
#include "Host/Devices/Bmc/BmcModel.h"

#include <PlatformBuildSettings.h>

#include <algorithm>
#include <cstdio>
#include <stdexcept>

#include "Host/Machine/Machine.h"

namespace host {
namespace {

constexpr uint8_t kNetFnApp = 0x06;
constexpr uint8_t kCmdGetDeviceId = 0x01;
using ipmi_oem::kIanaLength;

// Decides both which map Dispatch looks in and which commands SetOemHandler accepts; the two must
// agree or a handler would never be found.
bool HasIana(uint8_t netfn, uint8_t cmd) {
  return netfn == ipmi_oem::kNetFn &&
         (cmd == ipmi_oem::kBiosService || cmd == ipmi_oem::kPropertyService);
}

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
  // For a value outside the enumerators. The switch has no default, so a compiler can warn when a
  // new fault has no name.
  return "?";
}

std::string Hex(std::span<const uint8_t> bytes) {
  std::string text;
  // Room for a space, two hex digits and the terminating zero.
  char digits[4];
  for (size_t i = 0; i < bytes.size(); ++i) {
    std::snprintf(digits, sizeof(digits), i ? " %02x" : "%02x", bytes[i]);
    text += digits;
  }
  return text;
}

}  // namespace

// The prefix is compared from byte 3 on, so the enterprise number itself is not looked at.
IpmiMatch IpmiMatch::Oem(uint8_t cmd, std::vector<uint8_t> after_iana) {
  return {ipmi_oem::kNetFn, cmd, std::move(after_iana), kIanaLength};
}

// FileStep(0x09, 2, 1) looks for 09 00 02 01 at data bytes 3 to 6.
IpmiMatch IpmiMatch::FileStep(uint8_t sub_command, uint8_t file, uint8_t step) {
  return Oem(ipmi_oem::kBiosService, {sub_command, 0x00, file, step});
}

bool IpmiMatch::Matches(const IpmiRequest& request) const {
  if (netfn && *netfn != request.netfn) return false;
  if (cmd && *cmd != request.cmd) return false;
  // With no prefix the data does not matter, however short it is.
  if (prefix.empty()) return true;
  // Keeps the loop inside the data: four prefix bytes at offset 3 need at least 7 bytes.
  if (request.data.size() < prefix_at + prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    if (request.data[prefix_at + i] != prefix[i]) return false;
  }
  return true;
}

// Cut to 24 bits because the number travels as three bytes.
BmcModel::BmcModel() : enterprise_number_(MAKER_IANA_ENTERPRISE_NUMBER & 0xFFFFFF) {
  InstallGetDeviceId();
}

void BmcModel::BeginBoot() {
  // Counted before the services hear of it, so a service that asks for boot() gets the new number.
  // The first boot is 1.
  ++boot_;
  for (const std::unique_ptr<BmcService>& service : services_) service->BeginBoot();
}

uint64_t BmcModel::Now() const {
  Machine* machine = Machine::CurrentOrNull();
  return machine ? machine->clock().Now() : 0;
}

// Low byte first: 0x123456 goes out as 56 34 12.
std::vector<uint8_t> BmcModel::Iana() const {
  return {static_cast<uint8_t>(enterprise_number_), static_cast<uint8_t>(enterprise_number_ >> 8),
          static_cast<uint8_t>(enterprise_number_ >> 16)};
}

void BmcModel::SetHandler(uint8_t netfn, uint8_t cmd, Handler handler) {
  handlers_[{netfn, cmd}] = std::move(handler);
}

void BmcModel::SetOemHandler(uint8_t cmd, uint8_t sub_command, OemHandler handler) {
  // Dispatch looks in oem_handlers_ for these two commands alone. It also never looks in handlers_
  // for them, so a SetHandler on one of them has no effect.
  if (!HasIana(ipmi_oem::kNetFn, cmd)) {
    throw std::logic_error("BMC: OEM handlers are for commands 0x92 and 0x93");
  }
  oem_handlers_[{cmd, sub_command}] = std::move(handler);
}

// Both counters start at 0, so skip counts from the injection, not from the start of the boot.
void BmcModel::Inject(BmcFaultRule rule) { rules_.push_back({std::move(rule), 0, 0}); }

std::optional<std::vector<uint8_t>> BmcModel::Exchange(const IpmiRequest& request) {
  IpmiExchange exchange;
  // Counted apart from the transcript, so ClearTranscript does not restart the numbers.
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
    // With skip 2 and count 1 the first two matches pass, the third acts (3 > 2, 0 applied), and
    // the fourth passes because applied has reached 1.
    bool due = active.seen > active.rule.skip &&
               (active.rule.count == BmcFaultRule::kForever || active.applied < active.rule.count);
    if (!due) continue;
    ++active.applied;
    // These point into rules_, so a handler must not inject or clear rules while the exchange
    // runs.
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

  // Returns before Dispatch, so no handler runs and no service state changes, but the request is
  // still recorded.
  if (first_of(BmcFault::kNoAnswer)) {
    transcript_.push_back(std::move(exchange));
    return std::nullopt;
  }

  const BmcFaultRule* code = first_of(BmcFault::kCompletionCode);
  // A completion code takes the place of Dispatch, so the handler is not called. If several such
  // rules are due, the earliest injected gives the code.
  IpmiResponse response = code ? IpmiResponse::Code(code->code) : Dispatch(request);
  // A response NetFn is the request's with the low bit set: 0x30 becomes 0x31.
  uint8_t netfn = static_cast<uint8_t>(request.netfn | 1);
  std::optional<size_t> cut_frame;
  for (const BmcFaultRule* rule : acting) {
    switch (rule->fault) {
      case BmcFault::kBadChecksum:
        // Wraps from 0xFF to 0x00, so the byte differs in every case.
        if (!response.data.empty()) ++response.data.back();
        break;
      case BmcFault::kShortReply:
        if (response.data.size() > rule->length) response.data.resize(rule->length);
        break;
      case BmcFault::kEarlyLastChunk:
        // Index 3 is the first byte behind the enterprise number.
        if (response.data.size() > kIanaLength) response.data[kIanaLength] = 1;
        break;
      case BmcFault::kWrongNetFn:
        netfn = request.netfn;
        break;
      case BmcFault::kCutFrame:
        // Only noted here, since the frame does not exist yet. With several such rules the last
        // one decides.
        cut_frame = rule->length;
        break;
      default:
        break;
    }
  }

  // NetFn takes the upper six bits and the LUN the lower two: 0x31 with LUN 0 gives 0xC4.
  std::vector<uint8_t> frame = {static_cast<uint8_t>((netfn << 2) | (request.lun & 3)), request.seq,
                                request.cmd, response.completion};
  frame.insert(frame.end(), response.data.begin(), response.data.end());
  // This length counts the four header bytes too, unlike that of a short reply: 4 leaves the
  // header alone.
  if (cut_frame && frame.size() > *cut_frame) frame.resize(*cut_frame);

  exchange.answered = true;
  exchange.response = frame;
  transcript_.push_back(std::move(exchange));
  return frame;
}

IpmiResponse BmcModel::Dispatch(const IpmiRequest& request) {
  if (HasIana(request.netfn, request.cmd)) {
    std::span<const uint8_t> data(request.data);
    // The enterprise number and a sub-command are the least such a request can hold, and the reads
    // below depend on it.
    if (data.size() < kIanaLength + 1) return IpmiResponse::Code(ipmi_cc::kRequestLengthInvalid);
    std::vector<uint8_t> iana = Iana();
    if (!std::equal(iana.begin(), iana.end(), data.begin())) {
      return IpmiResponse::Code(ipmi_cc::kInvalidDataField);
    }
    auto it = oem_handlers_.find({request.cmd, data[kIanaLength]});
    if (it == oem_handlers_.end()) return IpmiResponse::Code(ipmi_cc::kInvalidCommand);
    // The payload may be empty, when the request ends at its sub-command.
    IpmiResponse response = it->second(request, data.subspan(kIanaLength + 1));
    // Done whatever completion code the handler gave, whereas the refusals above go out without
    // the number.
    response.data.insert(response.data.begin(), iana.begin(), iana.end());
    return response;
  }
  auto it = handlers_.find({request.netfn, request.cmd});
  if (it == handlers_.end()) return IpmiResponse::Code(ipmi_cc::kInvalidCommand);
  return it->second(request);
}

void BmcModel::InstallGetDeviceId() {
  SetHandler(kNetFnApp, kCmdGetDeviceId, [this](const IpmiRequest&) {
    // Device 0x20 revision 1, firmware 1.00, IPMI 2.0, every device support
    // bit, the enterprise number, product 0x0001, no auxiliary revision.
    std::vector<uint8_t> data = {0x20, 0x01, 0x01, 0x00, 0x02, 0xBF};
    // Read at each request, so a later SetEnterpriseNumber shows in the identity as well.
    std::vector<uint8_t> iana = Iana();
    data.insert(data.end(), iana.begin(), iana.end());
    data.insert(data.end(), {0x01, 0x00, 0x00, 0x00, 0x00, 0x00});
    return IpmiResponse{ipmi_cc::kOk, data};
  });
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
  // The remainder is padded to six digits: 12005000 ns prints as 12.005000 ms.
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
    // The completion code is byte 3, so a shorter frame has none to print and is shown whole.
    text += " -> cut frame [" + Hex(e.response) + "]";
  } else {
    char cc[16];
    std::snprintf(cc, sizeof(cc), " -> cc 0x%02x", e.response[3]);
    text += cc;
    // A frame of exactly four bytes has no data and prints empty brackets.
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

}  // namespace host
