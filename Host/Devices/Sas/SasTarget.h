// What sits at the far end of a SAS controller's link, as the controller's
// queue model sees it: a command decoded from a delivery queue entry, and
// the answer that the controller turns into a completion.
//
// A target is found by the SAS address of the command's device table
// (ITCT) entry, or by the port for a directly attached SATA device, whose
// address is 0. The disk and expander models come later; ScriptedSasTarget
// answers as a test tells it to.

#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace host {

// The command type of a delivery queue entry (dword 0 bits 29-31, with
// bit 27 telling task management from SSP).
enum class SasCommandKind { kSsp, kTaskManagement, kSmp, kStpExpander, kSataDirect, kInternalAbort, kUnknown };

const char* SasCommandKindName(SasCommandKind kind);

struct SasCommand {
  SasCommandKind kind = SasCommandKind::kUnknown;
  unsigned queue = 0;
  unsigned port = 0;           // dword 0 bits 18-21
  uint16_t device_id = 0;      // dword 1 bits 16-31, the ITCT entry
  uint64_t sas_address = 0;    // of the ITCT entry
  unsigned direction = 0;      // dword 1 bits 5-6: 0 none, 1 from the device, 2 to it
  unsigned ata_protocol = 0;   // dword 1 bits 11-15
  bool reset_flag = false;     // dword 1 bit 7
  unsigned abort_flag = 0;     // dword 0 bits 0-1 of an internal abort
  uint16_t iptt = 0;           // dword 3 bits 0-15
  uint32_t data_length = 0;    // dword 4
  unsigned sge_count = 0;      // dword 6 bits 16-31
  std::array<uint32_t, 16> entry{};  // the entry as the firmware wrote it
  // The command frame (frame length dwords from the frame address): the
  // SSP frame with its 28-byte IU at byte 24, the SMP request, the H2D FIS.
  std::vector<uint8_t> frame;
  std::vector<uint8_t> data_out;  // what a write carries, from its SGEs

  // The SSP command or task IU (28 bytes), or empty.
  std::vector<uint8_t> SspIu() const;
};

struct SasAnswer {
  // Written at the status buffer + 16: the SSP response IU, the D2H FIS or
  // the SMP response frame. Empty: nothing is written.
  std::vector<uint8_t> response;
  // What a read returns; shorter than asked is an underrun, not an error.
  std::vector<uint8_t> data_in;
  // CQ dword 0 bits 0-1 (2 error, 3 not complete).
  unsigned status = 0;
  // Written at the status buffer + 0, with CQ dword 0 bit 12 set.
  std::optional<std::array<uint32_t, 4>> error_record;
  bool transfer_error = false;  // CQ dword 3 bit 17
};

class SasTarget {
 public:
  virtual ~SasTarget() = default;
  virtual SasAnswer Execute(const SasCommand& command) = 0;
};

// Answers every command with what its answer function gives (a good
// completion with nothing written by default) and keeps the commands.
class ScriptedSasTarget : public SasTarget {
 public:
  using Answerer = std::function<SasAnswer(const SasCommand&)>;

  void SetAnswer(Answerer answer) { answer_ = std::move(answer); }
  const std::vector<SasCommand>& commands() const { return commands_; }

  SasAnswer Execute(const SasCommand& command) override {
    commands_.push_back(command);
    return answer_ ? answer_(command) : SasAnswer{};
  }

 private:
  Answerer answer_;
  std::vector<SasCommand> commands_;
};

}  // namespace host
