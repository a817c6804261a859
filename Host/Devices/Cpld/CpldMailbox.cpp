/*
 * Runs the command protocol behind the CPLD registers. A doorbell write makes Ring copy the
 * command word, request and CRC out of the registers, check them against a table of answers and
 * decide the outcome, which Complete delivers at once or after a busy time. One command runs at a
 * time: running_ is its index in commands_ and pending_ its decided outcome. Firmware must hold
 * the owner flag before it rings, and a ready-timeout write or a reset ends a running command
 * early. Fault rules change the outcome only of requests that passed the checks.
 */
#include "Host/Devices/Cpld/CpldMailbox.h"

#include <cstdio>
#include <stdexcept>

#include "Host/Devices/Cpld/Cpld.h"
#include "Host/Machine/Machine.h"

namespace host {
namespace {

// The longest message, 214 bytes from 0x09, ends at 0xDE, and its CRC lands on 0xDF.
constexpr unsigned kLastDataRegister = 0xDF;

// CRC-8 over the length byte and the data: polynomial 0x07, initial 0,
// most significant bit first. The model keeps its own, so that a wrong CRC
// on either side shows.
uint8_t Crc8(uint8_t length, const std::vector<uint8_t>& data) {
  uint8_t crc = 0;
  auto feed = [&crc](uint8_t byte) {
    crc ^= byte;
    for (int bit = 0; bit < 8; ++bit) {
      crc = (crc & 0x80) != 0 ? static_cast<uint8_t>((crc << 1) ^ 0x07)
                              : static_cast<uint8_t>(crc << 1);
    }
  };
  // For length 1 and the byte 0x01, the length leaves 0x07; the data byte turns that into 0x06,
  // and its eight shifts end at 0x12.
  feed(length);
  for (uint8_t byte : data) feed(byte);
  return crc;
}

std::string Hex(uint64_t value, int digits) {
  char text[24];
  std::snprintf(text, sizeof(text), "0x%0*llx", digits, static_cast<unsigned long long>(value));
  return text;
}

std::string Bytes(const std::vector<uint8_t>& bytes) {
  std::string text;
  for (uint8_t byte : bytes) {
    // Holds a separating space, two digits and the terminator.
    char pair[4];
    std::snprintf(pair, sizeof(pair), "%s%02x", text.empty() ? "" : " ", byte);
    text += pair;
  }
  return text;
}

const char* FaultName(CpldMailboxFault fault) {
  switch (fault) {
    case CpldMailboxFault::kStuckBusy:
      return "stuck busy";
    case CpldMailboxFault::kStatus:
      return "status";
    case CpldMailboxFault::kReplyLength:
      return "reply length";
    case CpldMailboxFault::kReplyCrc:
      return "reply CRC";
  }
  return "?";
}

}  // namespace

CpldMailbox::CpldMailbox(Machine& machine, Cpld& cpld) : machine_(machine), cpld_(cpld) {
  // The Cpld is still being constructed around this member and has defined no registers yet, so
  // these calls may only fill answers_.
  Accept(kCmdRtcChannel, 1);
  SetReply(kCmdRtcChannel | kReplyFlag, {});  // answered from the kept state
  Accept(kCmdI2cChannelSwitch, 1);
  Accept(kCmdBiosBootState, 1);
  for (unsigned socket = 0; socket < kSockets; ++socket) {
    SetNicPresent(socket, 1);
    SetNicType(socket, 1);
  }
  SetBbuPresent(0);
  SetBbuWorking(0);
  SetSlotsPerChannel({0x02});
}

CpldMailbox::~CpldMailbox() {
  // The scheduled callback captures this and must not fire after destruction.
  if (completion_) machine_.clock().Cancel(*completion_);
}

void CpldMailbox::SetReply(uint32_t command, std::vector<uint8_t> reply) {
  if ((command & kReplyFlag) == 0) {
    throw std::invalid_argument("CPLD mailbox: " + Hex(command, 8) + " has no reply (bit 22)");
  }
  // A longer reply would push its CRC past the data registers.
  if (reply.size() > kMaxData) {
    throw std::invalid_argument("CPLD mailbox: a reply holds at most 214 bytes");
  }
  // Request length 0: a command registered this way is refused if it brings data. An earlier entry
  // for the same word is replaced.
  answers_[command] = Answer{0, std::move(reply)};
}

void CpldMailbox::Accept(uint32_t command, uint8_t request_length) {
  if (request_length > 1) {
    throw std::invalid_argument("CPLD mailbox: a request is 0 or 1 bytes");
  }
  answers_[command] = Answer{request_length, {}};
}

void CpldMailbox::Forget(uint32_t command) { answers_.erase(command); }

void CpldMailbox::SetNicPresent(unsigned socket, uint8_t value) {
  SetReply(ForSocket(kCmdNicPresent, socket), {value});
}

void CpldMailbox::SetNicType(unsigned socket, uint8_t type) {
  SetReply(ForSocket(kCmdNicType, socket), {type});
}

void CpldMailbox::SetBbuPresent(uint8_t value) { SetReply(kCmdBbuPresent, {value}); }

void CpldMailbox::SetBbuWorking(uint8_t value) { SetReply(kCmdBbuWorking, {value}); }

void CpldMailbox::SetSlotsPerChannel(std::vector<uint8_t> reply) {
  SetReply(kCmdSlotsPerChannel, std::move(reply));
}

// Looked up when the doorbell rings, so a command already running keeps its time.
void CpldMailbox::SetBusyTime(uint32_t command, uint64_t ns) { busy_ns_by_command_[command] = ns; }

void CpldMailbox::HoldOwner(uint64_t duration_ns) {
  uint64_t now = machine_.clock().Now();
  // Compared by subtraction because now + duration_ns could wrap: at now = 100, a duration of
  // kForever - 50 becomes kForever instead of a small number.
  owner_held_until_ns_ = duration_ns >= kForever - now ? kForever : now + duration_ns;
}

bool CpldMailbox::owner_held_elsewhere() const {
  return owner_held_until_ns_ == kForever || machine_.clock().Now() < owner_held_until_ns_;
}

void CpldMailbox::Inject(CpldMailboxFaultRule rule) { rules_.push_back(Rule{rule}); }

void CpldMailbox::ClearFaults() {
  // Drops the rules with their counters. A command already stuck busy stays so until it is
  // abandoned or reset.
  rules_.clear();
  owner_held_until_ns_ = 0;
}

std::vector<CpldMailboxCommand> CpldMailbox::CommandsOf(uint32_t command) const {
  std::vector<CpldMailboxCommand> found;
  for (const CpldMailboxCommand& c : commands_) {
    if (c.command == command) found.push_back(c);
  }
  return found;
}

uint64_t CpldMailbox::OwnerRead(uint64_t stored) const {
  // Only the value read is replaced; the stored flag shows again when the hold ends.
  return owner_held_elsewhere() ? 1 : stored;
}

void CpldMailbox::OnFirmwareWrite(unsigned reg, uint64_t value) {
  if (reg == Cpld::kReadyTimeout) {
    // Handled ahead of the running check below, as this is the one register meant to be written
    // during a command. Only bit 0 counts, and with nothing running the write has no effect.
    if ((value & 1) != 0 && running_) Abandon();
    return;
  }
  if (reg == Cpld::kDoorbell) {
    Ring(value);
    return;
  }
  if (reg == Cpld::kOwner && owner_held_elsewhere()) {
    Misuse(reg, value, "the owner flag was written while another holder has the mailbox");
    return;
  }
  // The data range spans 0x20 and 0x74, which are board inputs and no part of a message.
  bool mailbox_register =
      reg == Cpld::kOwner || reg == Cpld::kCommand ||
      (reg >= Cpld::kLength && reg <= kLastDataRegister && !Cpld::IsBoardInput(reg));
  if (running_ && mailbox_register) {
    // The write is already stored, but Ring has copied the request, so the running command does
    // not change.
    Misuse(reg, value, "mailbox register " + Hex(reg, 2) + " written while a command runs");
  }
}

void CpldMailbox::Misuse(unsigned reg, uint64_t value, std::string detail) {
  cpld_.MisuseAs("CPLD mailbox", reg, reg == Cpld::kCommand ? 4 : 1, true, value,
                 std::move(detail));
}

void CpldMailbox::Ring(uint64_t value) {
  if (value != 1) {
    Misuse(Cpld::kDoorbell, value, "the doorbell is rung by writing 1");
    return;
  }
  if (running_) {
    Misuse(Cpld::kDoorbell, value, "the doorbell was rung while a command runs");
    return;
  }
  // Get returns the stored flag without the OwnerRead hook, so another holder has to be tested for
  // separately. The refusals up to here leave no entry in commands_.
  if (cpld_.Get(Cpld::kOwner) != 1 || owner_held_elsewhere()) {
    Misuse(Cpld::kDoorbell, value, "the doorbell was rung without holding the mailbox");
    return;
  }

  CpldMailboxCommand command;
  command.number = next_number_++;
  command.rung_ns = machine_.clock().Now();
  command.command = static_cast<uint32_t>(cpld_.Get(Cpld::kCommand));
  Pending pending;
  bool stays_busy = false;
  bool request_ok = true;

  uint8_t length = static_cast<uint8_t>(cpld_.Get(Cpld::kLength));
  // Checked before anything is read: a length of 255 would put the CRC at 0x108, outside the
  // window.
  if (length > kMaxData) {
    Misuse(Cpld::kLength, length, "request length above 214");
    request_ok = false;
    pending.status = kStatusRefused;
    command.note = "request too long";
  } else {
    for (unsigned i = 0; i < length; ++i) {
      command.request.push_back(static_cast<uint8_t>(cpld_.Get(Cpld::kData + i)));
    }
    uint8_t crc = static_cast<uint8_t>(cpld_.Get(Cpld::kData + length));
    // The CRC sits right behind the data, at 0x0A for a one-byte request. An empty request needs
    // none.
    if (length > 0 && crc != Crc8(length, command.request)) {
      Misuse(Cpld::kData + length, crc, "request CRC " + Hex(crc, 2) + " does not match, " +
                                            Hex(Crc8(length, command.request), 2) + " expected");
      request_ok = false;
      pending.status = kStatusRetryNow;
      command.note = "request CRC mismatch";
    }
  }

  if (request_ok) {
    auto answer = answers_.find(command.command);
    if (answer == answers_.end()) {
      pending.status = kStatusRefused;
      command.note = "unknown command";
    } else if (answer->second.request_length != length) {
      Misuse(Cpld::kLength, length,
             "command " + Hex(command.command, 8) + " takes " +
                 std::to_string(answer->second.request_length) + " request bytes, not " +
                 std::to_string(length));
      pending.status = kStatusRefused;
      command.note = "wrong request length";
    } else {
      // A command the CPLD would carry out, unless a fault rule says otherwise.
      stays_busy = !ApplyRules(command.command, pending, command.note);
      // An injected status other than done means the command has no effect: no state change and no
      // reply.
      pending.carry_out = !stays_busy && pending.status == kStatusDone;
    }
  }

  // Doorbell and busy status are set before Complete can run below; afterwards they would
  // overwrite the final status with busy.
  cpld_.Set(Cpld::kDoorbell, 0);
  cpld_.SetMailboxStatus(kStatusBusy);
  commands_.push_back(std::move(command));
  // An index stays valid when commands_ grows, where a pointer might not.
  running_ = commands_.size() - 1;
  pending_ = pending;
  // No completion is scheduled, so only a ready-timeout write or a reset ends this command.
  if (stays_busy) return;

  auto busy = busy_ns_by_command_.find(Current().command);
  // A command's own time goes before the general one, even when it is 0.
  uint64_t busy_ns = busy != busy_ns_by_command_.end() ? busy->second : busy_ns_;
  if (busy_ns == 0) {
    Complete();
  } else {
    completion_ = machine_.clock().ScheduleAfter(busy_ns, [this] { Complete(); }, "CPLD mailbox");
  }
}

bool CpldMailbox::ApplyRules(uint32_t command, Pending& pending, std::string& note) {
  bool stays_busy = false;
  std::optional<uint8_t> status;
  // Several rules can act on one command: their effects add up and the note names each. The first
  // status rule wins, while a later reply length replaces an earlier one.
  for (Rule& r : rules_) {
    const CpldMailboxFaultRule& rule = r.rule;
    if (rule.command && *rule.command != command) continue;
    bool reply_fault =
        rule.fault == CpldMailboxFault::kReplyLength || rule.fault == CpldMailboxFault::kReplyCrc;
    // Skipped before counting, so a reply fault waits for a command that has a reply to spoil.
    if (reply_fault && (command & kReplyFlag) == 0) continue;
    ++r.seen;
    // With skip 1 and count 2, the first match passes, the second and third are acted on, and the
    // fourth passes again.
    if (r.seen <= rule.skip) continue;
    if (rule.count != CpldMailboxFaultRule::kForever && r.acted >= rule.count) continue;
    ++r.acted;
    if (!note.empty()) note += ", ";
    note += std::string(FaultName(rule.fault)) + " injected";
    switch (rule.fault) {
      case CpldMailboxFault::kStuckBusy:
        stays_busy = true;
        break;
      case CpldMailboxFault::kStatus:
        if (!status) status = rule.status;
        break;
      case CpldMailboxFault::kReplyLength:
        pending.reply_length = rule.length;
        break;
      case CpldMailboxFault::kReplyCrc:
        pending.corrupt_crc = true;
        break;
    }
  }
  if (status) pending.status = *status;
  return !stays_busy;
}

void CpldMailbox::Complete() {
  // The event has fired, so its id must not be left for a later cancel.
  completion_.reset();
  CpldMailboxCommand& command = Current();
  if (pending_.carry_out) {
    uint32_t word = command.command;
    // The constructor registers both words with one request byte, and Ring has compared the length
    // with that.
    if (word == kCmdRtcChannel) rtc_channel_state_ = command.request.at(0);
    if (word == kCmdBiosBootState) bios_boot_state_ = command.request.at(0);
    if ((word & kReplyFlag) != 0) {
      // The reply is looked up now, not at the doorbell, so one set during the busy time is the
      // one delivered. The RTC channel's table entry is empty and serves only to make the command
      // known.
      command.reply = word == (kCmdRtcChannel | kReplyFlag) ? std::vector<uint8_t>{RtcChannelAnswer()}
                                                             : answers_.at(word).reply;
      WriteReply(command.reply);
    }
    command.carried_out = true;
  }
  command.status = pending_.status;
  command.answered = true;
  command.answered_ns = machine_.clock().Now();
  running_.reset();
  // Set last, so that the reply is in place once the status stops reading busy.
  cpld_.SetMailboxStatus(pending_.status);
}

uint8_t CpldMailbox::RtcChannelAnswer() {
  // With two busy reads left, the next two answers carry the busy bit and the third gives the
  // plain state.
  if (rtc_channel_busy_reads_ == 0) return rtc_channel_state_;
  --rtc_channel_busy_reads_;
  return static_cast<uint8_t>(rtc_channel_state_ | kRtcChannelBusy);
}

void CpldMailbox::WriteReply(const std::vector<uint8_t>& reply) {
  uint8_t length = static_cast<uint8_t>(reply.size());
  // An injected length changes this register alone; the data and CRC are still placed and computed
  // by the true length.
  SetData(Cpld::kLength, pending_.reply_length.value_or(length));
  for (unsigned i = 0; i < length; ++i) SetData(Cpld::kData + i, reply[i]);
  uint8_t crc = Crc8(length, reply);
  // Adding 1 differs from the right CRC in every case, with 0xFF wrapping to 0x00.
  if (pending_.corrupt_crc) crc = static_cast<uint8_t>(crc + 1);
  SetData(Cpld::kData + length, crc);
}

void CpldMailbox::SetData(unsigned reg, uint8_t value) {
  // A long reply runs across the board inputs: byte 23 falls on 0x20 and is left out, so the
  // board's value survives.
  if (!Cpld::IsBoardInput(reg)) cpld_.Set(reg, value);
}

void CpldMailbox::Abandon() {
  // A command that is stuck busy has no completion to cancel.
  if (completion_) machine_.clock().Cancel(*completion_);
  completion_.reset();
  Current().abandoned = true;
  running_.reset();
  // Frees the mailbox for the next doorbell; the dropped command is never carried out.
  cpld_.SetMailboxStatus(kStatusDone);
}

void CpldMailbox::Reset() {
  if (completion_) machine_.clock().Cancel(*completion_);
  completion_.reset();
  // Sets no status, unlike Abandon, because Cpld::Reset restores it afterwards. The note tells a
  // reset from a timeout in the transcript.
  if (running_) {
    Current().abandoned = true;
    if (!Current().note.empty()) Current().note += ", ";
    Current().note += "reset";
  }
  running_.reset();
}

std::string CpldMailbox::Describe(const CpldMailboxCommand& command) {
  std::string text = "#" + std::to_string(command.number) + " +" +
                     std::to_string(command.rung_ns) + "ns " + Hex(command.command, 8);
  if (!command.request.empty()) text += " request " + Bytes(command.request);
  text += ": ";
  // Tested first: an abandoned command is not answered either and would otherwise be listed as
  // running.
  if (command.abandoned) {
    text += "abandoned";
  } else if (!command.answered) {
    text += "running";
  } else {
    text += "status " + Hex(command.status, 2);
    // A reply is shown only if the command was carried out, so a refused or faulted one ends with
    // its status and note.
    if (command.carried_out && (command.command & kReplyFlag) != 0) {
      text += command.reply.empty() ? ", reply empty" : ", reply " + Bytes(command.reply);
    } else if (command.carried_out) {
      text += ", carried out";
    }
  }
  if (!command.note.empty()) text += " (" + command.note + ")";
  return text;
}

std::string CpldMailbox::Transcript() const {
  std::string text;
  for (const CpldMailboxCommand& command : commands_) text += Describe(command) + "\n";
  return text;
}

}  // namespace host
