/*
 * Plays the hardware side of the delivery and completion queues. A write to a DQ write pointer
 * makes the engine fetch the new entries from memory, decode them, run them on the attached target
 * and form a completion, all inside that register write. Injected faults can change the completion
 * or keep it in held_ until enough status polls, a clock time or an abort. Posting writes the
 * entry to the CQ ring, moves the write pointer and sets the queue's status bit; when the ring is
 * full the completion waits in waiting_ until firmware moves the CQ read pointer.
 */
#include "Host/Devices/Sas/SasQueueEngine.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "Host/Machine/Machine.h"
#include "Host/Machine/RegisterFile.h"

namespace host {
namespace {

// Register offsets (the controller's own constants, SasController.h).
constexpr uint64_t kItctBase = 0x010;
constexpr uint64_t kCompletionStatus = 0x1B0;
constexpr uint64_t kQueueStride = 0x14;
// Queue registers repeat every 0x14 bytes, so the base of DQ 2 is at 0x288.
constexpr uint64_t DqBase(unsigned q) { return 0x260 + kQueueStride * q; }
constexpr uint64_t DqDepth(unsigned q) { return 0x268 + kQueueStride * q; }
constexpr uint64_t DqWrite(unsigned q) { return 0x26C + kQueueStride * q; }
constexpr uint64_t DqRead(unsigned q) { return 0x270 + kQueueStride * q; }
constexpr uint64_t CqBase(unsigned q) { return 0x4E0 + kQueueStride * q; }
constexpr uint64_t CqDepth(unsigned q) { return 0x4E8 + kQueueStride * q; }
constexpr uint64_t CqWrite(unsigned q) { return 0x4EC + kQueueStride * q; }
constexpr uint64_t CqRead(unsigned q) { return 0x4F0 + kQueueStride * q; }

constexpr unsigned kDqEntryBytes = 64;
constexpr unsigned kCqEntryBytes = 16;
constexpr unsigned kItctEntryBytes = 128;
constexpr unsigned kSgeBytes = 24;
constexpr uint64_t kResponseOffset = 16;  // in the status buffer, after the error record
constexpr unsigned kSspIuOffset = 24;     // in the SSP frame, after the frame header
constexpr unsigned kSspIuBytes = 28;

constexpr uint32_t kItctValid = 1u << 2;
constexpr uint32_t kCqErrorRecord = 1u << 12;
constexpr unsigned kCqAbortStatusShift = 13;
constexpr uint32_t kCqTransferError = 1u << 17;
constexpr unsigned kStatusError = 2;
constexpr unsigned kAbortedSome = 2;
constexpr unsigned kAbortedNone = 3;

// The high word is widened before the shift; shifting a 32-bit value by 32 would be undefined.
uint64_t Join(uint32_t low, uint32_t high) { return uint64_t{high} << 32 | low; }

}  // namespace

const char* SasCommandKindName(SasCommandKind kind) {
  switch (kind) {
    case SasCommandKind::kSsp: return "SSP";
    case SasCommandKind::kTaskManagement: return "task management";
    case SasCommandKind::kSmp: return "SMP";
    case SasCommandKind::kStpExpander: return "STP";
    case SasCommandKind::kSataDirect: return "direct SATA";
    case SasCommandKind::kInternalAbort: return "internal abort";
    case SasCommandKind::kUnknown: break;
  }
  return "unknown";
}

std::vector<uint8_t> SasCommand::SspIu() const {
  // The unit spans bytes 24 to 51, so a frame under 52 bytes, or one that could not be fetched,
  // gives an empty result.
  if (frame.size() < kSspIuOffset + kSspIuBytes) return {};
  return {frame.begin() + kSspIuOffset, frame.begin() + kSspIuOffset + kSspIuBytes};
}

SasQueueEngine::SasQueueEngine(Machine& machine, RegisterFile& registers)
    : machine_(machine), registers_(registers) {
  for (unsigned q = 0; q < kQueues; ++q) {
    // The queue number is captured by value because the hook outlives the loop.
    registers_.AddWriteHook(DqWrite(q), [this, q](uint64_t written, uint64_t) {
      TakeEntries(q, static_cast<uint32_t>(written));
    });
    // A new read pointer means firmware has freed CQ slots, so waiting completions are tried
    // again.
    registers_.AddWriteHook(CqRead(q), [this, q](uint64_t, uint64_t) { Drain(q); });
  }
  // Polls are counted before the value is fetched again, so the poll that makes a completion due
  // already sees its bit.
  registers_.AddReadHook(kCompletionStatus, [this](uint64_t) {
    OnCompletionStatusRead();
    return registers_.Get(kCompletionStatus);
  });
}

void SasQueueEngine::AttachTarget(uint64_t sas_address, SasTarget& target) {
  // The engine keeps a pointer and does not own the target, which must live as long as commands
  // can reach it. A second target at the same address replaces the first.
  targets_[sas_address] = &target;
}

void SasQueueEngine::AttachSataTarget(unsigned port, SasTarget& target) {
  sata_targets_[port] = &target;
}

size_t SasQueueEngine::WaitingForRoom() const {
  size_t waiting = 0;
  for (const auto& queue : waiting_) waiting += queue.size();
  return waiting;
}

// Drops work in flight and starts the delivery rings at index 0 again. Targets, options, faults
// and the command log stay, so a test's setup holds across a reset.
void SasQueueEngine::Reset() {
  for (const Completion& held : held_) {
    // The scheduled action captures this engine, so it is cancelled while its id is still at hand.
    if (held.scheduled) machine_.clock().Cancel(*held.scheduled);
  }
  held_.clear();
  for (auto& queue : waiting_) queue.clear();
  dq_read_.fill(0);
}

uint64_t SasQueueEngine::Pair(uint64_t low_offset) const {
  return Join(static_cast<uint32_t>(registers_.Get(low_offset)),
              static_cast<uint32_t>(registers_.Get(low_offset + 4)));
}

void SasQueueEngine::TakeEntries(unsigned queue, uint32_t write_pointer) {
  uint64_t base = Pair(DqBase(queue));
  uint32_t depth = static_cast<uint32_t>(registers_.Get(DqDepth(queue)));
  // Comes before the base and depth checks, so firmware may write the current index to a queue not
  // yet set up without a fault.
  if (write_pointer == dq_read_[queue]) return;  // nothing to take: the queue set up
  if (base == 0 || depth == 0) {
    registers_.Misuse(DqWrite(queue), 4, true, write_pointer,
                      "DQ " + std::to_string(queue) + " rung without a base address or depth");
    return;
  }
  // Valid indexes run from 0 to depth - 1. A larger pointer would never be met by the wrapping
  // loop below.
  if (write_pointer >= depth) {
    registers_.Misuse(DqWrite(queue), 4, true, write_pointer,
                      "DQ " + std::to_string(queue) + " write pointer beyond its depth " +
                          std::to_string(depth));
    return;
  }
  if (options_.dq_read_pointer_stuck) return;
  uint32_t& read = dq_read_[queue];
  // The stored index can exceed a depth that firmware has since reduced; the first fetch would
  // then lie outside the ring.
  if (read >= depth) read = 0;
  // Wraps at the depth: with depth 4, read 3 and write 1, entries 3 and 0 are processed and the
  // loop stops at 1.
  while (read != write_pointer) {
    Process(queue, base + uint64_t{read} * kDqEntryBytes);
    read = (read + 1) % depth;
  }
  registers_.Set(DqRead(queue), read);
}

// Fills the command from the entry's bit fields. In a first word of 0x28080000 the top three bits
// are 1 and bit 27 is set, which gives task management, and bits 18 to 21 give port 2. The fields
// are filled for an unknown type too, so that its fault and its error completion can carry the
// IPTT.
bool SasQueueEngine::Decode(unsigned queue, const std::array<uint32_t, 16>& dw, SasCommand& c) {
  c.queue = queue;
  c.entry = dw;
  switch (dw[0] >> 29) {
    case 1: c.kind = (dw[0] & (1u << 27)) != 0 ? SasCommandKind::kTaskManagement : SasCommandKind::kSsp; break;
    case 2: c.kind = SasCommandKind::kSmp; break;
    case 3: c.kind = SasCommandKind::kStpExpander; break;
    case 4: c.kind = SasCommandKind::kSataDirect; break;
    case 5: c.kind = SasCommandKind::kInternalAbort; break;
    default: c.kind = SasCommandKind::kUnknown; break;
  }
  c.port = (dw[0] >> 18) & 0xF;
  c.abort_flag = dw[0] & 3;
  c.device_id = static_cast<uint16_t>(dw[1] >> 16);
  c.direction = (dw[1] >> 5) & 3;
  c.reset_flag = (dw[1] & (1u << 7)) != 0;
  c.ata_protocol = (dw[1] >> 11) & 0x1F;
  c.iptt = static_cast<uint16_t>(dw[3]);
  c.data_length = dw[4];
  c.sge_count = dw[6] >> 16;
  if (c.kind == SasCommandKind::kUnknown) {
    registers_.Misuse(DqWrite(queue), 4, true, dw[0],
                      "DQ " + std::to_string(queue) + " entry of IPTT " + std::to_string(c.iptt) +
                          " has no known command type");
    return false;
  }
  return true;
}

// Looks up the command's device in the table firmware keeps in memory. The entry must be marked
// valid and name the same port as the command; the SAS address is set once these checks pass. On
// false the caller completes the command with an error.
bool SasQueueEngine::ReadDeviceEntry(SasCommand& c, unsigned* itct_kind) {
  uint64_t base = Pair(kItctBase);
  std::string what = "device " + std::to_string(c.device_id) + " of IPTT " + std::to_string(c.iptt);
  if (base == 0) {
    registers_.Misuse(DqWrite(c.queue), 4, true, c.device_id, "no ITCT for " + what);
    return false;
  }
  uint32_t words[4];
  // Entries are 128 bytes apart, so device 3 is at base + 384. The first 16 bytes hold the fields
  // used here.
  if (!machine_.bus().DmaRead(base + uint64_t{c.device_id} * kItctEntryBytes, words, sizeof words,
                              registers_.Name())) {
    return false;
  }
  if ((words[0] & kItctValid) == 0) {
    registers_.Misuse(DqWrite(c.queue), 4, true, c.device_id, "the ITCT entry of " + what + " is not valid");
    return false;
  }
  if ((words[0] >> 28) != c.port) {
    registers_.Misuse(DqWrite(c.queue), 4, true, c.port,
                      "the ITCT entry of " + what + " is on port " + std::to_string(words[0] >> 28) +
                          ", the command on port " + std::to_string(c.port));
    return false;
  }
  *itct_kind = words[0] & 3;
  c.sas_address = Join(words[2], words[3]);
  return true;
}

// Collects outgoing data by walking the scatter-gather list, stopping at the element count or the
// command's data length, whichever comes first. With a length of 1000 and elements of 512 and 4096
// bytes, it takes 512 and then 488.
std::vector<uint8_t> SasQueueEngine::Gather(const SasCommand& c) {
  std::vector<uint8_t> data;
  uint64_t list = Join(c.entry[12], c.entry[13]);
  for (unsigned i = 0; i < c.sge_count && data.size() < c.data_length; ++i) {
    uint32_t sge[6];
    if (!machine_.bus().DmaRead(list + uint64_t{i} * kSgeBytes, sge, sizeof sge, registers_.Name())) break;
    uint64_t length = std::min<uint64_t>(sge[4], c.data_length - data.size());
    size_t at = data.size();
    data.resize(at + length);
    if (!machine_.bus().DmaRead(Join(sge[0], sge[1]), data.data() + at, length, registers_.Name())) {
      // Removes the space added for the element that failed, so the result holds just the bytes
      // really read.
      data.resize(at);
      break;
    }
  }
  return data;
}

void SasQueueEngine::Scatter(const SasCommand& c, const std::vector<uint8_t>& data) {
  uint64_t list = Join(c.entry[12], c.entry[13]);
  size_t moved = 0;
  // An answer longer than the command asked for is cut, and a shorter one leaves the rest of the
  // buffers untouched.
  size_t wanted = std::min<size_t>(data.size(), c.data_length);
  for (unsigned i = 0; i < c.sge_count && moved < wanted; ++i) {
    uint32_t sge[6];
    if (!machine_.bus().DmaRead(list + uint64_t{i} * kSgeBytes, sge, sizeof sge, registers_.Name())) return;
    uint64_t length = std::min<uint64_t>(sge[4], wanted - moved);
    if (!machine_.bus().DmaWrite(Join(sge[0], sge[1]), data.data() + moved, length, registers_.Name())) return;
    moved += length;
  }
}

// Carries one delivery entry from memory to its completion. If the entry itself cannot be read
// there is no IPTT to answer with, so no completion is made, yet TakeEntries still moves past it.
void SasQueueEngine::Process(unsigned queue, uint64_t entry_address) {
  std::array<uint32_t, 16> dw{};
  if (!machine_.bus().DmaRead(entry_address, dw.data(), kDqEntryBytes, registers_.Name())) return;
  SasCommand command;
  Completion completion{queue, 0, {0, 0, 0, 0}};
  unsigned itct_kind = 0;
  bool decoded = Decode(queue, dw, command);
  // The device id is kept beside the entry so that a later internal abort can find this completion
  // while it is held.
  completion.device_id = command.device_id;
  completion.entry[1] = command.iptt;
  // A command that fails here is completed at once with an error status; it reaches neither the
  // command log nor the injected faults.
  if (!decoded || !ReadDeviceEntry(command, &itct_kind)) {
    completion.entry[0] = kStatusError;
    Complete(completion, Timing::kNow, 0);
    return;
  }
  uint64_t status_buffer = Join(dw[10], dw[11]);
  SasAnswer answer;
  // Aborts act on the engine's own held completions, so they need no frame or target and leave
  // before the injected faults are applied.
  if (command.kind == SasCommandKind::kInternalAbort) {
    commands_.push_back(command);
    InternalAbort(command);
    return;
  }
  // The frame length is in words in the low nine bits: 5 gives 20 bytes.
  uint32_t frame_bytes = (dw[2] & 0x1FF) * 4;
  if (frame_bytes != 0) {
    command.frame.resize(frame_bytes);
    if (!machine_.bus().DmaRead(Join(dw[8], dw[9]), command.frame.data(), frame_bytes, registers_.Name())) {
      command.frame.clear();
    }
  }
  // Direction 2 sends data to the device and is gathered before the target runs; direction 1
  // receives and is scattered afterwards.
  if (command.direction == 2) command.data_out = Gather(command);
  // Logged after frame and data are filled in, so the log shows what the target receives.
  commands_.push_back(command);

  SasTarget* target = nullptr;
  // A directly attached SATA device is found by port, other kinds by the SAS address from the
  // device entry.
  if (command.kind == SasCommandKind::kSataDirect) {
    auto it = sata_targets_.find(command.port);
    if (it != sata_targets_.end()) target = it->second;
  } else {
    auto it = targets_.find(command.sas_address);
    if (it != targets_.end()) target = it->second;
  }
  if (target == nullptr) {
    answer.status = kStatusError;  // nothing answers at that address
  } else {
    answer = target->Execute(command);
    if (command.direction == 1) Scatter(command, answer.data_in);
  }
  completion.entry[0] = answer.status & 3;
  if (answer.error_record) {
    // The 16-byte error record sits at the start of the status buffer and the response follows it,
    // so both can be present.
    machine_.bus().DmaWrite(status_buffer, answer.error_record->data(), 16, registers_.Name());
    completion.entry[0] |= kCqErrorRecord;
  }
  if (!answer.response.empty()) {
    machine_.bus().DmaWrite(status_buffer + kResponseOffset, answer.response.data(),
                            answer.response.size(), registers_.Name());
  }
  if (answer.transfer_error) completion.entry[3] |= kCqTransferError;

  // The faults that act on this command.
  Timing timing = Timing::kNow;
  uint64_t timing_value = 0;
  // Faults are applied in list order and can combine; for timing, the last one that acts decides.
  for (ActiveFault& active : faults_) {
    const Fault& fault = active.fault;
    if (fault.command && *fault.command != command.kind) continue;
    // Counts matching commands, including those skipped. With skip 1 and count 2, the fault acts
    // on the second and third match; a count of 0 sets no limit.
    if (active.seen++ < fault.skip) continue;
    if (fault.count != 0 && active.acted >= fault.count) continue;
    ++active.acted;
    switch (fault.kind) {
      case Fault::Kind::kAfterPolls: timing = Timing::kAfterPolls; timing_value = fault.value; break;
      case Fault::Kind::kNever: timing = Timing::kNever; break;
      case Fault::Kind::kLate: timing = Timing::kLate; timing_value = fault.value; break;
      case Fault::Kind::kErrorStatus: completion.entry[0] = (completion.entry[0] & ~3u) | kStatusError; break;
      case Fault::Kind::kErrorRecordBit: {
        uint32_t record[4] = {};
        // An existing record is read back so the new bit adds to it. Otherwise the record starts
        // from zeros, and old buffer contents do not leak in. Word 1 with value 5 sets 0x20 in the
        // second word.
        if (completion.entry[0] & kCqErrorRecord) {
          machine_.bus().DmaRead(status_buffer, record, sizeof record, registers_.Name());
        }
        record[fault.word & 3] |= 1u << (fault.value & 31);
        machine_.bus().DmaWrite(status_buffer, record, sizeof record, registers_.Name());
        completion.entry[0] |= kCqErrorRecord;
        break;
      }
      case Fault::Kind::kTransferError: completion.entry[3] |= kCqTransferError; break;
      case Fault::Kind::kIptt: completion.entry[1] = static_cast<uint16_t>(fault.value); break;
    }
  }
  Complete(completion, timing, timing_value);
}

// Drops the device's completions in held_, whichever queue they came from, then posts the abort's
// own completion. Those in waiting_ have already come due and are still delivered.
void SasQueueEngine::InternalAbort(const SasCommand& command) {
  size_t dropped = 0;
  for (auto it = held_.begin(); it != held_.end();) {
    if (it->device_id != command.device_id) {
      ++it;
      continue;
    }
    if (it->scheduled) machine_.clock().Cancel(*it->scheduled);
    it = held_.erase(it);
    ++dropped;
  }
  // A status set in the options wins. Otherwise the result tells whether something was dropped: 2
  // puts 0x4000 in the first word, 3 puts 0x6000.
  unsigned status = options_.abort_status.value_or(dropped != 0 ? kAbortedSome : kAbortedNone);
  Completion completion{command.queue, command.device_id, {(status & 7) << kCqAbortStatusShift, command.iptt, 0, 0}};
  Complete(completion, Timing::kNow, 0);
}

void SasQueueEngine::Complete(Completion completion, Timing timing, uint64_t value) {
  switch (timing) {
    case Timing::kNow:
      Post(completion);
      return;
    case Timing::kAfterPolls:
      // At least 1, because 0 marks a completion that status polls do not count down.
      completion.polls_left = std::max<uint64_t>(value, 1);
      held_.push_back(completion);
      return;
    case Timing::kNever:
      // Kept though nothing will post it, so that an internal abort can still find and drop it.
      held_.push_back(completion);
      return;
    // The id is known once ScheduleAfter returns, so the action shares a cell that is filled
    // afterwards. The id is also stored in the held completion, which lets an abort or reset
    // cancel the action.
    case Timing::kLate: {
      // The scheduled action finds its completion by the action id.
      auto id = std::make_shared<VirtualClock::ActionId>(0);
      *id = machine_.clock().ScheduleAfter(value, [this, id] {
        auto it = std::find_if(held_.begin(), held_.end(),
                               [&](const Completion& c) { return c.scheduled == *id; });
        if (it == held_.end()) return;
        // Copied first, since the erase destroys the held one.
        Completion late = *it;
        held_.erase(it);
        Post(late);
      }, registers_.Name() + " late completion");
      completion.scheduled = *id;
      held_.push_back(completion);
      return;
    }
  }
}

// Delivers a completion to its CQ ring, or queues it in waiting_ when there is no room.
void SasQueueEngine::Post(const Completion& completion) {
  unsigned q = completion.queue;
  uint64_t base = Pair(CqBase(q));
  uint32_t depth = static_cast<uint32_t>(registers_.Get(CqDepth(q)));
  if (base == 0 || depth == 0) {
    registers_.Misuse(CqWrite(q), 4, false, 0,
                      "a completion for CQ " + std::to_string(q) + ", which has no base address or depth");
    return;
  }
  uint32_t write = static_cast<uint32_t>(registers_.Get(CqWrite(q))) % depth;
  uint32_t read = static_cast<uint32_t>(registers_.Get(CqRead(q))) % depth;
  // One slot stays empty so that equal pointers mean an empty ring. With depth 4, write 3 and read
  // 0 the ring is full and holds three entries.
  if ((write + 1) % depth == read) {
    waiting_[q].push_back(completion);
    return;
  }
  uint8_t bytes[kCqEntryBytes];
  std::memcpy(bytes, completion.entry.data(), sizeof bytes);
  // The entry goes to memory before the pointer and status bit change, so firmware that sees
  // either finds the entry in place. If the write fails, neither changes.
  if (!machine_.bus().DmaWrite(base + uint64_t{write} * kCqEntryBytes, bytes, sizeof bytes,
                               registers_.Name())) {
    return;
  }
  registers_.Set(CqWrite(q), (write + 1) % depth);
  registers_.Set(kCompletionStatus, registers_.Get(kCompletionStatus) | (1u << q));
}

// Posts waiting completions oldest first until the ring is full again. Each pass shortens the list
// or returns, so the loop ends.
void SasQueueEngine::Drain(unsigned queue) {
  while (!waiting_[queue].empty()) {
    size_t before = waiting_[queue].size();
    Completion next = waiting_[queue].front();
    waiting_[queue].pop_front();
    Post(next);
    // Post puts a refused completion at the back, leaving the size as it was. From A, B, C the
    // list becomes B, C, A, and moving A to the front restores the order.
    if (waiting_[queue].size() >= before) {  // still no room: it went back to the end
      waiting_[queue].push_front(waiting_[queue].back());
      waiting_[queue].pop_back();
      return;
    }
  }
}

void SasQueueEngine::OnCompletionStatusRead() {
  for (auto it = held_.begin(); it != held_.end();) {
    // Zero marks held completions that do not depend on polls, and they are passed over before the
    // decrement. A count of 2 drops to 1 on the first read and is posted on the second.
    if (it->polls_left == 0 || --it->polls_left != 0) {
      ++it;
      continue;
    }
    Completion due = *it;
    // Erased before posting; Post works on waiting_ and the registers, not on held_, so the
    // iterator stays valid.
    it = held_.erase(it);
    Post(due);
  }
}

}  // namespace host
