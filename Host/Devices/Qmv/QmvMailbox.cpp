/*
 * Builds the mailbox out of register callbacks. Window writes are counted per channel; a doorbell
 * write checks those counts, decodes the stored window into a message, records it and calls the
 * listeners. Most misuse is reported without stopping the operation: only a bad doorbell value or
 * a channel still being taken keeps a ring from producing a message. Busy state has two sources, a
 * script that advances with reads of the busy word and a deadline per channel on the virtual
 * clock.
 */
#include "Host/Devices/Qmv/QmvMailbox.h"

#include <cstdio>

#include "Host/Machine/Machine.h"
#include "Host/Machine/MemoryMap.h"

namespace host {
namespace {

constexpr uint64_t kWindowsEnd = QmvMailbox::kWindows + QmvMailbox::kChannels * QmvMailbox::kWindowSize;
// Bits 2 to 7; this must agree with kFirstDriverChannel.
constexpr uint8_t kDriverChannels = 0xFC;

uint32_t Le32(const uint8_t* bytes) {
  return uint32_t{bytes[0]} | uint32_t{bytes[1]} << 8 | uint32_t{bytes[2]} << 16 |
         uint32_t{bytes[3]} << 24;
}

// digits is a minimum width: 5 with two digits gives 0x05, while 0x123 is printed in full.
std::string Hex(uint64_t value, int digits) {
  char text[24];
  std::snprintf(text, sizeof(text), "0x%0*llx", digits, static_cast<unsigned long long>(value));
  return text;
}

}  // namespace

QmvMailbox::QmvMailbox(Machine& machine) : RegisterFile(machine, "QMV mailbox") {
  Define(kDoorbell, 4, 0, "doorbell").on_write = [this](uint64_t written, uint64_t) { Ring(written); };
  At(kDoorbell).on_read = [this](uint64_t) {
    Misuse(kDoorbell, 4, false, 0, "the doorbell is write-only");
    return ~uint64_t{0};
  };
  Register& busy = Define(kChannelBusy, 4, 0, "channel busy");
  busy.writable = 0;
  busy.on_read = [this](uint64_t) -> uint64_t {
    ++busy_reads_;
    // The value is kept because WindowWritten() judges a write by what the driver was last told.
    last_busy_ = BusyNow();
    return last_busy_;
  };
  busy.on_write = [this](uint64_t written, uint64_t) {
    Misuse(kChannelBusy, 4, true, written, "the channel busy word is read-only");
  };
  for (uint64_t offset = kWindows; offset < kWindowsEnd; offset += 4) {
    Register& word = Define(offset, 4);
    word.on_write = [this, offset](uint64_t written, uint64_t) { WindowWritten(offset, written); };
    word.on_read = [this, offset](uint64_t) {
      Misuse(offset, 4, false, 0, "the message windows are write-only");
      return ~uint64_t{0};
    };
    // The bound is 0x200 + 2 * 64 = 0x280. Channels 0 and 1 still have their callbacks, so a write
    // there is reported.
    if (offset < kWindows + kFirstDriverChannel * kWindowSize) word.writable = 0;
  }
}

AccessRules QmvMailbox::Rules() {
  return AccessRules::Only(4, "the mailbox is reached as aligned 32-bit words");
}

bool QmvMailbox::Taking(unsigned channel) const {
  // The deadline itself counts as free: rung at 2,000 ns with a take time of 10,000, the channel
  // is busy up to 11,999 and free at 12,000.
  return machine().clock().Now() < taken_at_ns_[channel];
}

uint8_t QmvMailbox::BusyNow() {
  uint8_t mask = 0;
  // Each call uses up one scripted read, so call this only for a real read of the busy word. A
  // step ends on the read after its last one: mask 0x04 for 2 reads, then 0x00, reads 0x04, 0x04,
  // 0x00.
  while (step_ < script_.size() && reads_in_step_ >= script_[step_].reads) {
    ++step_;
    reads_in_step_ = 0;
  }
  if (step_ < script_.size()) {
    mask = script_[step_].mask;
    ++reads_in_step_;
  }
  for (unsigned channel = 0; channel < kChannels; ++channel) {
    if (Taking(channel)) mask |= static_cast<uint8_t>(1u << channel);
  }
  return mask;
}

void QmvMailbox::WindowWritten(uint64_t offset, uint64_t value) {
  unsigned channel = static_cast<unsigned>((offset - kWindows) / kWindowSize);
  if (channel < kFirstDriverChannel) {
    Misuse(offset, 4, true, value, "channels 0 and 1 belong to other agents");
    return;
  }
  // The last value read can be out of date, so Taking() also catches a write made after a ring
  // without polling again. A channel last read as busy keeps faulting until the busy word is read
  // again. The faulting word is still counted below.
  if ((last_busy_ & (1u << channel)) != 0 || Taking(channel)) {
    Misuse(offset, 4, true, value,
           "message written into channel " + std::to_string(channel) + " while it reads busy");
  }
  ++written_since_ring_[channel];
}

void QmvMailbox::Ring(uint64_t value) {
  constexpr uint64_t offset = kDoorbell;
  // Subtracting 1 and masking clears the lowest set bit: 0x04 leaves 0 and passes, 0x0C leaves
  // 0x08 and fails.
  bool one_bit = value != 0 && (value & (value - 1)) == 0;
  if (!one_bit || (value & kDriverChannels) != value) {
    Misuse(offset, 4, true, value, "the doorbell takes the bit of one channel of 2 to 7");
    return;
  }
  unsigned channel = 0;
  while ((value >> channel) != 1) ++channel;
  // This ring yields no message, and the words written so far stay counted for the next one.
  if (Taking(channel)) {
    Misuse(offset, 4, true, value,
           "channel " + std::to_string(channel) + " rung while the unit still takes its last message");
    return;
  }
  for (unsigned other = 0; other < kChannels; ++other) {
    if (other != channel && written_since_ring_[other] != 0) {
      Misuse(offset, 4, true, value,
             std::to_string(written_since_ring_[other]) + " words written into channel " +
                 std::to_string(other) + "'s window, but channel " + std::to_string(channel) +
                 " was rung");
      // Cleared so that the same stray words are reported at one doorbell only; the rung channel's
      // message still goes through.
      written_since_ring_[other] = 0;
    }
  }
  // The message is still taken. Its word count of 0 skips the missing-words check below, so one
  // mistake is not reported twice.
  if (written_since_ring_[channel] == 0) {
    Misuse(offset, 4, true, value,
           "channel " + std::to_string(channel) + " rung with no message written since it was last rung");
  }

  Message message = Decode(channel);
  message.number = messages_.size() + 1;
  message.rung_ns = machine().clock().Now();
  message.words_written = written_since_ring_[channel];
  // Ruling out lengths above 48 first also keeps the sum below from wrapping. The word count
  // rounds up: length 5 needs (16 + 5 + 3) / 4 = 6 words.
  if (message.length > kMaxPayload) {
    Misuse(offset, 4, true, value,
           "a message of length " + std::to_string(message.length) + " runs past the channel's window");
  } else if (message.words_written != 0 &&
             message.words_written < (kHeaderSize + message.length + 3) / 4) {
    Misuse(offset, 4, true, value,
           "a message of length " + std::to_string(message.length) + " needs " +
               std::to_string((kHeaderSize + message.length + 3) / 4) + " words, " +
               std::to_string(message.words_written) + " written");
  }
  written_since_ring_[channel] = 0;
  taken_at_ns_[channel] = message.rung_ns + take_ns_;
  messages_.push_back(message);
  // The deadline is already set, so listeners find the channel busy. They get a reference into
  // messages_, which a later message may reallocate, so they must copy what they keep.
  for (const RingListener& listener : listeners_) listener(messages_.back());
}

QmvMailbox::Message QmvMailbox::Decode(unsigned channel) const {
  Message message;
  message.channel = channel;
  uint64_t window = kWindows + channel * kWindowSize;
  for (unsigned i = 0; i < kWindowSize / 4; ++i) {
    uint64_t word = Get(window + 4 * i);
    // Low byte first: the word 0x11223344 is stored as 44 33 22 11.
    for (unsigned b = 0; b < 4; ++b) message.window[i * 4 + b] = static_cast<uint8_t>(word >> (8 * b));
  }
  message.kind = Le32(&message.window[0]);
  message.length = Le32(&message.window[4]);
  message.payload_offset = Le32(&message.window[8]);
  message.payload_total = Le32(&message.window[12]);
  // length keeps the value the driver claimed, while the copy stops at the 48 bytes that the
  // window holds after its header.
  uint32_t shown = message.length < kMaxPayload ? message.length : kMaxPayload;
  message.payload.assign(message.window.begin() + kHeaderSize, message.window.begin() + kHeaderSize + shown);
  return message;
}

// The script itself, the take time, the listeners and the busy read count also stay.
void QmvMailbox::Reset() {
  RegisterFile::Reset();
  written_since_ring_.fill(0);
  taken_at_ns_.fill(0);
  last_busy_ = 0;
  step_ = 0;
  reads_in_step_ = 0;
}

void QmvMailbox::SetBusyScript(std::vector<BusyStep> steps) {
  script_ = std::move(steps);
  step_ = 0;
  reads_in_step_ = 0;
}

std::string QmvMailbox::Describe(const Message& message) {
  std::string text = "#" + std::to_string(message.number) + " +" + std::to_string(message.rung_ns) +
                     "ns channel " + std::to_string(message.channel) + " kind " +
                     Hex(message.kind, 2) + " length " + std::to_string(message.length) +
                     " offset " + std::to_string(message.payload_offset) + " total " +
                     std::to_string(message.payload_total) + " words " +
                     std::to_string(message.words_written) + " payload";
  if (message.payload.empty()) return text + " -";
  for (uint8_t byte : message.payload) {
    char hex[4];
    // A space, two digits and the terminator fill the four bytes exactly.
    std::snprintf(hex, sizeof(hex), " %02x", byte);
    text += hex;
  }
  return text;
}

std::string QmvMailbox::Transcript() const {
  std::string text;
  for (const Message& message : messages_) text += Describe(message) + "\n";
  return text;
}

QmvMailbox& AddQmvMailbox(Machine& machine) {
  QmvMailbox& mailbox = machine.Add<QmvMailbox>(machine);
  machine.bus().AddDevice(memory_map::kQmvMailbox.base, memory_map::kQmvMailbox.size, mailbox,
                          QmvMailbox::Rules());
  return mailbox;
}

}  // namespace host
