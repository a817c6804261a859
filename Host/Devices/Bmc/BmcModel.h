// The BMC as the firmware sees it: IPMI requests in, responses out, whichever
// road a request took (the BT registers behind the LPC controller, or the
// IPMI provider's ExecuteIpmiCmd).
//
// The core carries requests: dispatch by NetFn and command; OEM commands
// 0x92 and 0x93 carry the enterprise number in front of a sub-command and
// are dispatched by sub-command. It answers Get Device ID, the BMC's
// identity, itself. Every other command belongs to a service (BmcService.h)
// that registers it: a plain BmcModel has none, AddStandardBmcServices
// (Services/StandardBmcServices.h) adds the file store, the operation log,
// the setting-file flag, the attribute registry version and the
// administrator password hand-over.
//
// Everything is observable: a transcript of every exchange, and what each
// service contributes to the output folder. Faults can be injected by rule,
// on any command: no answer, a completion code, a bad chunk checksum, a
// short reply, an early last chunk, a response with the wrong NetFn, a cut
// frame.
//
// The BMC outlives a boot: it is not a machine device and keeps its
// services' state and its transcript across reboots. Times are those of the
// current machine's virtual clock.

#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "Host/Devices/Bmc/BmcService.h"

namespace host {

// How a request reached the BMC.
enum class IpmiRoad : uint8_t { kBt, kProtocol };

struct IpmiRequest {
  uint8_t netfn = 0;
  uint8_t lun = 0;
  uint8_t seq = 0;
  uint8_t cmd = 0;
  std::vector<uint8_t> data;  // after the command byte
  IpmiRoad road = IpmiRoad::kBt;
};

// What a handler answers: the completion code and the bytes after it. For
// OEM handlers the enterprise number is put in front of data by the BMC.
struct IpmiResponse {
  uint8_t completion = 0;
  std::vector<uint8_t> data;

  // A completion code alone.
  static IpmiResponse Code(uint8_t completion) { return {completion, {}}; }
};

// The OEM commands that carry the enterprise number, and its length. The
// model keeps its own wire constants rather than the firmware's, so that a
// wrong constant on either side shows as a failed exchange.
namespace ipmi_oem {
inline constexpr uint8_t kNetFn = 0x30;
inline constexpr uint8_t kBiosService = 0x92;
inline constexpr uint8_t kPropertyService = 0x93;
inline constexpr size_t kIanaLength = 3;
}  // namespace ipmi_oem

// Standard completion codes the model uses.
namespace ipmi_cc {
inline constexpr uint8_t kOk = 0x00;
inline constexpr uint8_t kNodeBusy = 0xC0;
inline constexpr uint8_t kInvalidCommand = 0xC1;
inline constexpr uint8_t kRequestLengthInvalid = 0xC7;
inline constexpr uint8_t kParameterOutOfRange = 0xC9;
inline constexpr uint8_t kRequestedDataNotPresent = 0xCB;
inline constexpr uint8_t kInvalidDataField = 0xCC;
inline constexpr uint8_t kNotInPresentState = 0xD5;
inline constexpr uint8_t kUnspecified = 0xFF;
// Command specific: a chunk or file sum that does not match.
inline constexpr uint8_t kChecksumMismatch = 0x80;
}  // namespace ipmi_cc

// Which requests a fault rule or a count applies to.
struct IpmiMatch {
  std::optional<uint8_t> netfn;
  std::optional<uint8_t> cmd;
  // The request data from byte prefix_at on must start with these bytes.
  std::vector<uint8_t> prefix;
  size_t prefix_at = 0;

  static IpmiMatch Any() { return {}; }
  static IpmiMatch Command(uint8_t netfn, uint8_t cmd) { return {netfn, cmd, {}, 0}; }
  // OEM command 0x92 or 0x93 whose bytes after the enterprise number start
  // with after_iana (sub-command first).
  static IpmiMatch Oem(uint8_t cmd, std::vector<uint8_t> after_iana);
  // One step of a file transfer: sub-command 0x09 (write) or 0x0A (read),
  // file, step (0 prepare, 1 data, 3 finish or end).
  static IpmiMatch FileStep(uint8_t sub_command, uint8_t file, uint8_t step);

  bool Matches(const IpmiRequest& request) const;
};

enum class BmcFault : uint8_t {
  kNoAnswer,        // the BMC takes the request and never answers
  kCompletionCode,  // answers `code` with no data; the request is not carried out
  kBadChecksum,     // the last reply byte (a chunk's sum) is off by one
  kShortReply,      // the reply data (after the completion code) cut to `length` bytes
  kEarlyLastChunk,  // a file chunk is flagged as the last one
  kWrongNetFn,      // the response carries the request's NetFn, not NetFn + 1
  kCutFrame,        // the whole response frame (NetFn on) cut to `length` bytes
};

struct BmcFaultRule {
  IpmiMatch match;
  BmcFault fault = BmcFault::kNoAnswer;
  // Matching requests answered normally before the rule acts: the rule acts
  // on attempt skip + 1 first.
  uint32_t skip = 0;
  // How many matching requests it acts on; kForever never runs out.
  uint32_t count = 1;
  uint8_t code = ipmi_cc::kNodeBusy;
  size_t length = 0;

  static constexpr uint32_t kForever = 0;
};

// One exchange as it went on the wire.
struct IpmiExchange {
  uint64_t number = 0;  // from 1, over the BMC's life
  uint32_t boot = 0;    // BeginBoot count when it happened
  uint64_t time_ns = 0;
  IpmiRequest request;
  bool answered = false;
  // The response frame: NetFnLun, sequence, command, completion code, data
  // (cut short when a fault rule said so).
  std::vector<uint8_t> response;
  std::string fault;  // the injected fault, if any
};

class BmcModel {
 public:
  using Handler = std::function<IpmiResponse(const IpmiRequest& request)>;
  // For OEM commands 0x92 and 0x93: payload is what follows the sub-command.
  using OemHandler =
      std::function<IpmiResponse(const IpmiRequest& request, std::span<const uint8_t> payload)>;

  BmcModel();
  BmcModel(const BmcModel&) = delete;
  BmcModel& operator=(const BmcModel&) = delete;

  // The enterprise number the BMC expects in OEM requests and sends in its
  // replies (MAKER_IANA_ENTERPRISE_NUMBER unless set). An OEM request with
  // another number is answered 0xCC.
  void SetEnterpriseNumber(uint32_t number) { enterprise_number_ = number & 0xFFFFFF; }
  uint32_t enterprise_number() const { return enterprise_number_; }

  // Handlers; a new one replaces the old (a service's too).
  void SetHandler(uint8_t netfn, uint8_t cmd, Handler handler);
  void SetOemHandler(uint8_t cmd, uint8_t sub_command, OemHandler handler);

  // Services. AddService constructs S from args, keeps it and lets it
  // register its commands; a second service of one type is a logic_error.
  // Service<S>() is a logic_error naming S when it was not added.
  template <class S, class... A>
  S& AddService(A&&... args);
  template <class S>
  const S* FindService() const;
  template <class S>
  S* FindService() {
    return const_cast<S*>(static_cast<const BmcModel*>(this)->FindService<S>());
  }
  template <class S>
  const S& Service() const;
  template <class S>
  S& Service() {
    return const_cast<S&>(static_cast<const BmcModel*>(this)->Service<S>());
  }

  // Handles one complete request: the response frame (NetFnLun, sequence,
  // command, completion code, data), or nothing when the BMC does not
  // answer. Every call lands in the transcript.
  std::optional<std::vector<uint8_t>> Exchange(const IpmiRequest& request);

  // Fault injection. Every rule counts the requests it matches, and every
  // rule that is due acts on a request: no answer wins over a completion
  // code, which wins over the changes to a reply, applied in rule order.
  void Inject(BmcFaultRule rule);
  void ClearFaults() { rules_.clear(); }

  // A new boot started (the exchanges after it carry its number); every
  // service hears of it.
  void BeginBoot();
  uint32_t boot() const { return boot_; }
  // The current machine's virtual time; 0 outside a machine.
  uint64_t Now() const;

  //
  // Observation.
  //
  const std::vector<IpmiExchange>& Transcript() const { return transcript_; }
  void ClearTranscript() { transcript_.clear(); }
  // The exchanges that match.
  std::vector<IpmiExchange> Exchanges(const IpmiMatch& match) const;
  // One line per exchange, for people:
  // "#3 boot 1 12.005000 ms BT seq 0x02 NetFn 0x30 Cmd 0x92 [db 7e 00 0c 00 00]
  //  -> cc 0x00 [db 7e 00 01]"
  std::string TranscriptText() const;
  static std::string Describe(const IpmiExchange& exchange);
  // The BMC's output folder: ipmi-transcript.txt, then every service's
  // files in the order the services were added.
  std::vector<BmcOutputFile> Outputs() const;

 private:
  struct ActiveRule {
    BmcFaultRule rule;
    uint32_t seen = 0;
    uint32_t applied = 0;
  };

  IpmiResponse Dispatch(const IpmiRequest& request);
  std::vector<uint8_t> Iana() const;
  void InstallGetDeviceId();

  uint32_t enterprise_number_;
  uint32_t boot_ = 0;
  std::map<std::pair<uint8_t, uint8_t>, Handler> handlers_;
  std::map<std::pair<uint8_t, uint8_t>, OemHandler> oem_handlers_;
  std::vector<ActiveRule> rules_;
  std::vector<IpmiExchange> transcript_;
  uint64_t exchanges_ = 0;
  std::vector<std::unique_ptr<BmcService>> services_;
};

template <class S, class... A>
S& BmcModel::AddService(A&&... args) {
  if (FindService<S>() != nullptr) {
    throw std::logic_error("BMC: the " + std::string(S::kName) + " service is already added");
  }
  auto owned = std::make_unique<S>(std::forward<A>(args)...);
  S& service = *owned;
  // Kept before it registers, so that no handler outlives its service.
  services_.push_back(std::move(owned));
  service.Register(*this);
  return service;
}

template <class S>
const S* BmcModel::FindService() const {
  for (const std::unique_ptr<BmcService>& service : services_) {
    if (const S* found = dynamic_cast<const S*>(service.get())) return found;
  }
  return nullptr;
}

template <class S>
const S& BmcModel::Service() const {
  const S* service = FindService<S>();
  if (service == nullptr) {
    throw std::logic_error("BMC: no " + std::string(S::kName) + " service was added");
  }
  return *service;
}

}  // namespace host
