// The on-chip management unit's mailbox (memory_map::kQmvMailbox), as the
// unit's side of it behaves: every access an aligned 32-bit word (Rules()).
//
//   0x08           doorbell, write only: 1 << n hands channel n's message over
//   0x34           channel busy word, read only: bit n set, channel n busy
//   0x200 + 64 n   channel n's message window, write only for the drivers
//
// The busy word reads the board's script (SetBusyScript: a mask for a
// number of reads, step after step; free once it runs out) together with
// the channels whose message the unit is still taking (SetTakeTime after
// each doorbell, on the virtual clock).
//
// At each doorbell the unit takes a snapshot of the rung channel's window
// and decodes it (kind, length, payload offset and total, payload) into a
// message of the transcript; ring listeners see each one as it arrives.
//
// Misuse is a kDevice fault: a write to the busy word or to the windows of
// channels 0 and 1 (other agents'), a read of the doorbell or of a window,
// a window written while its channel reads busy, a doorbell value that is
// not one channel of 2 to 7, a channel rung while the unit still takes its
// last message or with no word written since, a message whose length runs
// past its window or that lacks words its length needs, and, at the
// doorbell, words written since the last one into a window other than the
// rung channel's.

#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "Host/Machine/RegisterFile.h"

namespace host {

class QmvMailbox : public RegisterFile {
 public:
  static constexpr uint64_t kDoorbell = 0x08;
  static constexpr uint64_t kChannelBusy = 0x34;
  static constexpr uint64_t kWindows = 0x200;
  static constexpr unsigned kWindowSize = 64;
  static constexpr unsigned kChannels = 8;
  static constexpr unsigned kFirstDriverChannel = 2;
  static constexpr unsigned kHeaderSize = 16;
  static constexpr unsigned kMaxPayload = kWindowSize - kHeaderSize;
  static constexpr uint64_t kForever = std::numeric_limits<uint64_t>::max();
  static constexpr uint64_t kDefaultTakeNs = 10'000;

  // The busy word reads mask for `reads` reads (kForever: for good).
  struct BusyStep {
    uint8_t mask = 0;
    uint64_t reads = kForever;
  };

  // One message as the unit found it at its doorbell.
  struct Message {
    uint64_t number = 0;  // from 1
    uint64_t rung_ns = 0;
    unsigned channel = 0;
    unsigned words_written = 0;  // window writes since the channel was last rung
    std::array<uint8_t, kWindowSize> window{};
    uint32_t kind = 0;
    uint32_t length = 0;
    uint32_t payload_offset = 0;
    uint32_t payload_total = 0;
    std::vector<uint8_t> payload;  // length bytes, at most what the window holds
  };
  using RingListener = std::function<void(const Message&)>;

  explicit QmvMailbox(Machine& machine);

  static AccessRules Rules();

  // Windows cleared, every channel free, the busy script from its start;
  // the messages stay.
  void Reset() override;

  void SetBusyScript(std::vector<BusyStep> steps);
  // How long the unit takes a message after its doorbell; its channel
  // reads busy meanwhile.
  void SetTakeTime(uint64_t ns) { take_ns_ = ns; }

  const std::vector<Message>& Messages() const { return messages_; }
  void AddRingListener(RingListener listener) { listeners_.push_back(std::move(listener)); }
  // Reads of the busy word so far.
  uint64_t busy_reads() const { return busy_reads_; }

  // One message a line:
  // "#1 +2000ns channel 2 kind 0x05 length 0 offset 0 total 0 words 4 payload -".
  std::string Transcript() const;
  static std::string Describe(const Message& message);

 private:
  uint8_t BusyNow();
  bool Taking(unsigned channel) const;
  void WindowWritten(uint64_t offset, uint64_t value);
  void Ring(uint64_t value);
  Message Decode(unsigned channel) const;

  std::array<unsigned, kChannels> written_since_ring_{};
  std::array<uint64_t, kChannels> taken_at_ns_{};  // the unit is done with the channel then
  uint8_t last_busy_ = 0;                           // what the busy word read last
  std::vector<BusyStep> script_;
  size_t step_ = 0;
  uint64_t reads_in_step_ = 0;
  uint64_t busy_reads_ = 0;
  uint64_t take_ns_ = kDefaultTakeNs;
  std::vector<Message> messages_;
  std::vector<RingListener> listeners_;
};

// The mailbox on machine, which owns it, mapped at memory_map::kQmvMailbox.
QmvMailbox& AddQmvMailbox(Machine& machine);

}  // namespace host
