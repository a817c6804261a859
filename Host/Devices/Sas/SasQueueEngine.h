// A SAS controller's delivery and completion queues, on the controller's
// register file (SasController owns one):
//
// - a write of DQ q's write pointer (0x26C + 0x14 q) takes the entries
//   from the model's read pointer up to it, decodes each (the rule is in
//   docs/storlink.md), reads the device's ITCT entry, routes the command
//   to the target at the entry's SAS address (by port for a directly
//   attached SATA device), moves the data through the SGEs and answers;
//   then the DQ read pointer (0x270 + 0x14 q) shows how far it got;
// - each answer becomes a 16-byte entry of CQ q at the hardware write
//   pointer (0x4EC + 0x14 q, advanced modulo the depth in 0x4E8), with
//   bit q of 0x1B0 set; an entry that finds the CQ full waits until the
//   firmware moves the read pointer (0x4F0 + 0x14 q);
// - an internal abort drops the device's completions still held back
//   (below) and completes with abort status 2, or 3 when it dropped none.
//
// Every bus address is reached through bus().DmaRead / DmaWrite, so a bad
// one is a kBadDma fault naming the controller. A malformed entry (no
// queue, a pointer beyond the depth, an invalid ITCT entry) is a kDevice
// fault; a command to an address where no target answers completes with
// status 2.
//
// Faults per command (Inject) hold a completion back (after a number of
// reads of 0x1B0, for good, or until a virtual time passed) or change it
// (status 2, an error record bit, the transfer error bit, another IPTT).

#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <vector>

#include "Host/Devices/Sas/SasTarget.h"
#include "Host/Machine/VirtualClock.h"

namespace host {

class Machine;
class RegisterFile;

class SasQueueEngine {
 public:
  static constexpr unsigned kQueues = 16;

  struct Options {
    bool dq_read_pointer_stuck = false;  // the controller takes no entries
    std::optional<unsigned> abort_status;  // what every internal abort reports
  };

  struct Fault {
    enum class Kind {
      kAfterPolls,      // completes after value reads of 0x1B0
      kNever,           // never completes
      kLate,            // completes value ns of virtual time later
      kErrorStatus,     // CQ status 2
      kErrorRecordBit,  // bit value of error record word `word`
      kTransferError,   // CQ dword 3 bit 17
      kIptt,            // the entry carries IPTT value (stray or out of range)
    };
    Kind kind;
    std::optional<SasCommandKind> command;  // the commands it acts on; all when empty
    uint64_t value = 0;
    unsigned word = 0;
    unsigned skip = 0;   // matching commands let through first
    unsigned count = 1;  // commands it acts on, 0 meaning every one
  };

  SasQueueEngine(Machine& machine, RegisterFile& registers);

  void AttachTarget(uint64_t sas_address, SasTarget& target);
  void AttachSataTarget(unsigned port, SasTarget& target);
  void Inject(Fault fault) { faults_.push_back({fault, 0, 0}); }
  Options& options() { return options_; }

  // Every command taken from a delivery queue, in order.
  const std::vector<SasCommand>& commands() const { return commands_; }
  // Completions held back by a fault, and those waiting for CQ room.
  size_t HeldBack() const { return held_.size(); }
  size_t WaitingForRoom() const;

  // The controller was reset: queues, held-back completions and
  // scheduled ones are gone.
  void Reset();

 private:
  struct Completion {
    unsigned queue;
    uint16_t device_id;
    std::array<uint32_t, 4> entry;  // dword 0, IPTT, dword 2, dword 3
    uint64_t polls_left = 0;        // kAfterPolls
    std::optional<VirtualClock::ActionId> scheduled;  // kLate
  };
  struct ActiveFault {
    Fault fault;
    unsigned seen;
    unsigned acted;
  };
  enum class Timing { kNow, kAfterPolls, kNever, kLate };

  void TakeEntries(unsigned queue, uint32_t write_pointer);
  void Process(unsigned queue, uint64_t entry_address);
  bool Decode(unsigned queue, const std::array<uint32_t, 16>& dw, SasCommand& command);
  bool ReadDeviceEntry(SasCommand& command, unsigned* itct_kind);
  std::vector<uint8_t> Gather(const SasCommand& command);
  void Scatter(const SasCommand& command, const std::vector<uint8_t>& data);
  void Answer(SasCommand& command, SasAnswer answer);
  void InternalAbort(const SasCommand& command);
  void Complete(Completion completion, Timing timing, uint64_t value);
  void Post(const Completion& completion);
  void Drain(unsigned queue);
  void OnCompletionStatusRead();
  uint64_t Pair(uint64_t low_offset) const;

  Machine& machine_;
  RegisterFile& registers_;
  Options options_;
  std::map<uint64_t, SasTarget*> targets_;
  std::map<unsigned, SasTarget*> sata_targets_;
  std::vector<ActiveFault> faults_;
  std::vector<SasCommand> commands_;
  std::array<uint32_t, kQueues> dq_read_{};
  std::deque<Completion> held_;  // held back by a fault
  std::array<std::deque<Completion>, kQueues> waiting_;  // for room in the CQ
};

}  // namespace host
