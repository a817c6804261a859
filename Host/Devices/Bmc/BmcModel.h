// The BMC as the firmware sees it: IPMI requests in, responses out, whichever
// road a request took (the BT registers behind the LPC controller, or the
// IPMI provider's ExecuteIpmiCmd).
//
// Requests are dispatched by NetFn and command; OEM commands 0x92 and 0x93
// carry the enterprise number in front of a sub-command and are dispatched
// by sub-command. Built in: Get Device ID, the numbered file store (write,
// read), the setting-file changed flag and change finished, the operation
// log, and the attribute registry version in both forms of its query.
// Services (BmcService.h) add their own commands with SetHandler and
// SetOemHandler.
//
// Everything is observable: a transcript of every exchange, the files
// written, the operation-log records. Faults can be injected by rule: no
// answer, a completion code, a bad chunk checksum, a short reply, an early
// last chunk, a response with the wrong NetFn, a cut frame.
//
// The BMC outlives a boot: it is not a machine device and keeps its files,
// flags and transcript across reboots. Times are those of the current
// machine's virtual clock.

#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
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
};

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

// A file the firmware wrote, complete or not.
struct BmcFileWrite {
  uint8_t file = 0;
  uint32_t boot = 0;
  uint64_t time_ns = 0;
  std::vector<uint8_t> content;  // what arrived (all of it when complete)
  bool complete = false;
  std::string problem;  // why it was not stored
};

struct OperationLogRecord {
  uint32_t boot = 0;
  uint64_t time_ns = 0;
  uint8_t type = 0;
  std::string text;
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

  // Handlers; a new one replaces the old (built-in ones too).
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
  // The file store.
  //
  void SetFile(uint8_t file, std::vector<uint8_t> content);
  void SetFile(uint8_t file, std::string_view text);
  void RemoveFile(uint8_t file);
  const std::vector<uint8_t>* File(uint8_t file) const;
  // Files the BMC removes once firmware has read them through: the last
  // chunk was served and the read-end request followed. A read that stops
  // short leaves the file for the next boot. By default this is the
  // certificate request (43): the BMC hands each request out once, so that
  // its operations are not carried out again at every boot. Every other
  // file stays until it is replaced.
  void SetRemoveAfterRead(uint8_t file, bool remove);
  bool RemovesAfterRead(uint8_t file) const { return remove_after_read_.count(file) != 0; }
  // Every write the firmware finished or abandoned, in order.
  const std::vector<BmcFileWrite>& FileWrites() const { return file_writes_; }

  // The setting file (27) is to be read; change finished clears it.
  void SetSettingFileChanged(bool changed) { setting_file_changed_ = changed; }
  bool setting_file_changed() const { return setting_file_changed_; }
  uint32_t change_finished_count() const { return change_finished_count_; }

  const std::vector<OperationLogRecord>& OperationLog() const { return operation_log_; }

  // The attribute registry version the BMC holds, the answer to both forms
  // of the version query (replies after the enterprise number):
  //   form 1  0x92 sub-command 0x5C, payload 0x00 0x06: 0x00, then the text
  //   form 2  0x93 sub-command 0x38, payload 0x52 0x00 0x01 0xFF 0x00 0x00
  //           0x06 0x00: five zero bytes, then the text
  // The text goes out as set, so one of other than five characters gives a
  // reply of another length. Without a version (the default) both forms
  // are answered 0xCB, requested data not present; another payload is
  // answered 0xCC. SetOemHandler (0x93, 0x38) replaces the form-2 answer.
  void SetRegistryVersion(std::string version) { registry_version_ = std::move(version); }
  void ClearRegistryVersion() { registry_version_.reset(); }
  const std::optional<std::string>& registry_version() const { return registry_version_; }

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
  // Writes ipmi-transcript.txt, operation-log.txt and every file written
  // (files/<file>-<n>.bin, n counting the writes of that file) under dir.
  void DumpTo(const std::filesystem::path& dir) const;
  // The output files of the services, in the order they were added, after
  // ipmi-transcript.txt.
  std::vector<BmcOutputFile> Outputs() const;

 private:
  struct ActiveRule {
    BmcFaultRule rule;
    uint32_t seen = 0;
    uint32_t applied = 0;
  };
  struct WriteSession {
    uint8_t file = 0;
    std::vector<uint8_t> content;
    std::vector<bool> received;
  };
  struct ReadSession {
    uint8_t file = 0;
    std::vector<uint8_t> content;
    bool served_last = false;
  };

  IpmiResponse Dispatch(const IpmiRequest& request);
  std::vector<uint8_t> Iana() const;
  void InstallBuiltIns();
  IpmiResponse FileWrite(std::span<const uint8_t> payload);
  IpmiResponse FileRead(std::span<const uint8_t> payload);
  IpmiResponse ChangeFinished();
  IpmiResponse FileChanged();
  IpmiResponse RecordOperation(std::span<const uint8_t> payload);
  IpmiResponse RegistryVersion(std::span<const uint8_t> payload,
                               std::span<const uint8_t> expected, size_t padding) const;
  void EndWrite(bool complete, std::string problem);

  uint32_t enterprise_number_;
  uint32_t boot_ = 0;
  std::map<std::pair<uint8_t, uint8_t>, Handler> handlers_;
  std::map<std::pair<uint8_t, uint8_t>, OemHandler> oem_handlers_;
  std::vector<ActiveRule> rules_;
  std::vector<IpmiExchange> transcript_;
  uint64_t exchanges_ = 0;

  std::map<uint8_t, std::vector<uint8_t>> files_;
  std::set<uint8_t> remove_after_read_;
  std::vector<BmcFileWrite> file_writes_;
  std::optional<WriteSession> writing_;
  std::optional<ReadSession> reading_;
  bool setting_file_changed_ = false;
  uint32_t change_finished_count_ = 0;
  std::vector<OperationLogRecord> operation_log_;
  std::optional<std::string> registry_version_;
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
