// The CPLD firmware's side of the command mailbox, inside the CPLD's
// register window (Cpld owns one; reach it with Cpld::mailbox()).
//
// Firmware takes the owner flag (register 0), writes the command word
// (4..7) and, for a command that takes one, the request length (8), byte
// (9) and CRC-8 (10), then rings the doorbell (2). The mailbox then reads
// busy (status 2) for its busy time of virtual time and answers: done
// (status 0) with the command carried out, and for a command whose word has
// bit 22 set the reply length n at 8, n bytes from 9 and their CRC-8 over
// {n, bytes} at 9 + n. A command it does not know, or one sent with the
// wrong request length, is refused (status 1). A firmware write of 1 to the
// ready time-out flag (3) while a command runs abandons it (status 0, no
// answer).
//
// Answers are configurable per command word: NIC present and NIC type per
// socket, battery back-up present and working, DIMM slots per channel, any
// other reply or accepted write command. The clock channel's state is kept
// (written by its write command, read back by its read command, busy for
// a number of reads while another user holds it); the I2C
// channel switch and the BIOS boot state are accepted and recorded.
//
// Misuse is a kDevice fault: a doorbell rung without holding the owner
// flag, while a command runs, or with a value other than 1; a mailbox
// register written while a command runs; a request whose CRC does not
// match (answered "retry at once") or whose length does not suit the
// command (refused); the owner flag written while another holder has it.
//
// Faults on purpose: another holder keeps the owner flag for a while or for
// good; by rule, a command stays busy, answers another status, or gets a
// corrupt reply length or CRC, after `skip` matching commands, for `count`
// of them.
//
// Reply bytes that land on a board input register (0x20, 0x74) are lost:
// the register keeps the board's value, as on a CPLD whose status
// registers sit in the mailbox's range.

#pragma once

#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Host/Machine/VirtualClock.h"

namespace host {

class Cpld;
class Machine;

enum class CpldMailboxFault : uint8_t {
  kStuckBusy,    // after the doorbell the status stays busy (until firmware flags the time-out)
  kStatus,       // answers `status` (refused 1 or 3, retry later 4, retry at once 5), does nothing
  kReplyLength,  // the reply length register reads `length`; the bytes and CRC are the true ones
  kReplyCrc,     // the reply CRC is one more than it should be
};

struct CpldMailboxFaultRule {
  // The command word it applies to; every command when empty. Rules see
  // only commands the mailbox knows and got well formed (the others are
  // refused first); the reply faults only reply commands.
  std::optional<uint32_t> command;
  CpldMailboxFault fault = CpldMailboxFault::kStatus;
  uint8_t status = 1;
  uint8_t length = 215;
  // Matching commands answered normally before the rule acts.
  uint32_t skip = 0;
  // How many matching commands it acts on; kForever never runs out.
  uint32_t count = 1;

  static constexpr uint32_t kForever = 0;
};

// One command, as the mailbox found it at the doorbell and answered it.
struct CpldMailboxCommand {
  uint64_t number = 0;  // from 1, over the mailbox's life
  uint64_t rung_ns = 0;
  bool answered = false;     // false while it runs, and when abandoned
  uint64_t answered_ns = 0;
  uint32_t command = 0;
  std::vector<uint8_t> request;  // the request bytes (CRC not included)
  uint8_t status = 0;            // the status it answered
  std::vector<uint8_t> reply;    // the reply it meant to give
  bool carried_out = false;      // the command took effect / the reply was written
  bool abandoned = false;        // firmware flagged a time-out before the answer
  std::string note;              // an injected fault, or why it was refused
};

class CpldMailbox {
 public:
  // Command words as the CPLD firmware knows them.
  static constexpr uint32_t kReplyFlag = 1u << 22;
  static constexpr uint32_t kCmdRtcChannel = 0x00800205;
  static constexpr uint32_t kCmdI2cChannelSwitch = 0x00800305;
  static constexpr uint32_t kCmdBiosBootState = 0x00800605;
  static constexpr uint32_t kCmdNicPresent = 0x00C00405;  // + socket << 16
  static constexpr uint32_t kCmdNicType = 0x00C00505;     // + socket << 16
  static constexpr uint32_t kCmdBbuPresent = 0x00C00500;
  static constexpr uint32_t kCmdBbuWorking = 0x00C00703;
  static constexpr uint32_t kCmdSlotsPerChannel = 0xFFC00201;
  static constexpr uint8_t kRtcChannelBusy = 0x01;
  static constexpr unsigned kSockets = 4;

  static constexpr uint8_t kStatusDone = 0x00;
  static constexpr uint8_t kStatusRefused = 0x01;
  static constexpr uint8_t kStatusBusy = 0x02;
  static constexpr uint8_t kStatusRetryNow = 0x05;
  static constexpr size_t kMaxData = 214;
  static constexpr uint64_t kDefaultBusyNs = 2'000'000;
  static constexpr uint64_t kForever = std::numeric_limits<uint64_t>::max();

  static uint32_t ForSocket(uint32_t command, unsigned socket) {
    return command | (socket & 3u) << 16;
  }

  CpldMailbox(Machine& machine, Cpld& cpld);
  ~CpldMailbox();
  CpldMailbox(const CpldMailbox&) = delete;
  CpldMailbox& operator=(const CpldMailbox&) = delete;

  //
  // Answers. Defaults: NIC present 1 and NIC type 1 on every socket, no
  // battery back-up (0, 0), slots per channel {0x02}, clock channel free (0).
  //
  // A reply command (bit 22 set) answers these bytes (at most 214).
  void SetReply(uint32_t command, std::vector<uint8_t> reply);
  // A command carried out and recorded, taking request_length (0 or 1) bytes.
  void Accept(uint32_t command, uint8_t request_length = 1);
  // Refused (status 1) from now on.
  void Forget(uint32_t command);

  void SetNicPresent(unsigned socket, uint8_t value);
  void SetNicType(unsigned socket, uint8_t type);
  void SetBbuPresent(uint8_t value);
  void SetBbuWorking(uint8_t value);
  void SetSlotsPerChannel(std::vector<uint8_t> reply);

  // The clock channel's state byte (bit 0: another user holds it).
  void SetRtcChannelState(uint8_t state) { rtc_channel_state_ = state; }
  uint8_t rtc_channel_state() const { return rtc_channel_state_; }
  // Another user holds the clock channel for the next `reads` reads of its
  // state: they answer with bit 0 set, whatever the state byte holds; the
  // reads after them answer the state byte.
  void SetRtcChannelBusyReads(uint32_t reads) { rtc_channel_busy_reads_ = reads; }
  uint32_t rtc_channel_busy_reads() const { return rtc_channel_busy_reads_; }
  // The last BIOS boot state firmware reported.
  std::optional<uint8_t> bios_boot_state() const { return bios_boot_state_; }

  // Busy time after the doorbell, for every command or for one.
  void SetBusyTime(uint64_t ns) { busy_ns_ = ns; }
  void SetBusyTime(uint32_t command, uint64_t ns);

  //
  // Faults.
  //
  // Another holder keeps the owner flag for duration_ns from now (kForever:
  // for good): register 0 reads 1 whatever firmware wrote.
  void HoldOwner(uint64_t duration_ns);
  bool owner_held_elsewhere() const;
  void Inject(CpldMailboxFaultRule rule);
  void ClearFaults();

  //
  // Observation.
  //
  const std::vector<CpldMailboxCommand>& Commands() const { return commands_; }
  std::vector<CpldMailboxCommand> CommandsOf(uint32_t command) const;
  bool running() const { return running_.has_value(); }
  // One command a line:
  // "#2 +4021000ns 0x00c00405: status 0x00, reply 01"
  std::string Transcript() const;
  static std::string Describe(const CpldMailboxCommand& command);

  // Called by the Cpld.
  void OnFirmwareWrite(unsigned reg, uint64_t value);
  uint64_t OwnerRead(uint64_t stored) const;
  // The command in flight is dropped; answers, state and faults stay.
  void Reset();

 private:
  struct Answer {
    uint8_t request_length = 0;
    std::vector<uint8_t> reply;
  };
  struct Rule {
    CpldMailboxFaultRule rule;
    uint32_t seen = 0;
    uint32_t acted = 0;
  };

  // What the command in flight will do when its busy time is over.
  struct Pending {
    bool carry_out = false;
    uint8_t status = kStatusDone;
    std::optional<uint8_t> reply_length;  // a corrupt length to show
    bool corrupt_crc = false;
  };

  void Ring(uint64_t value);
  // Counts the command against every rule that matches it and folds the
  // due ones into pending. FALSE when the command is to stay busy.
  bool ApplyRules(uint32_t command, Pending& pending, std::string& note);
  void Complete();
  void Abandon();
  void Misuse(unsigned reg, uint64_t value, std::string detail);
  void WriteReply(const std::vector<uint8_t>& reply);
  // The clock channel's state as its read command answers it now.
  uint8_t RtcChannelAnswer();
  void SetData(unsigned reg, uint8_t value);
  CpldMailboxCommand& Current() { return commands_[*running_]; }

  Machine& machine_;
  Cpld& cpld_;
  std::map<uint32_t, Answer> answers_;
  uint8_t rtc_channel_state_ = 0;
  uint32_t rtc_channel_busy_reads_ = 0;
  std::optional<uint8_t> bios_boot_state_;
  uint64_t busy_ns_ = kDefaultBusyNs;
  std::map<uint32_t, uint64_t> busy_ns_by_command_;
  uint64_t owner_held_until_ns_ = 0;
  std::vector<Rule> rules_;
  std::vector<CpldMailboxCommand> commands_;

  // The command in flight: its index in commands_, and what it will answer.
  std::optional<size_t> running_;
  std::optional<VirtualClock::ActionId> completion_;
  Pending pending_;
  uint64_t next_number_ = 1;
};

}  // namespace host
