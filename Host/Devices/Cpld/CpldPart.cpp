/*
 * Turns the board's JSON settings into a configured CPLD for each boot and carries what that CPLD
 * keeps into the next one. Load and LoadMailbox only fill members; no device exists yet. For each
 * boot, BeginBoot decides whether the carried state survives, AttachMachine adds a Cpld and
 * applies the settings and then the carried values, and EndBoot reads the registers and clock
 * channel back. cpld_ points at a device only from AttachMachine to EndBoot, so cpld() must not be
 * used outside that span.
 */
#include "Host/Devices/Cpld/CpldPart.h"

#include "Host/Devices/Cpld/Cpld.h"
#include "Host/Machine/Machine.h"

namespace host {

using board::Json;
using board::Where;

// Nothing is cleared first: a further call appends to registers_ and overwrites a single value
// only when its key is present, so settings from an earlier call stand.
void CpldPart::Load(std::string_view, const Json& cpld, const Where& where) {
  board::CheckKeys(cpld, where, {"registers", "mailboxStatus", "stuckBusy", "busyForMs", "mailbox"});
  if (cpld.contains("mailbox")) LoadMailbox(cpld["mailbox"], where.At("mailbox"));
  const Json& regs = board::List(cpld, "registers", where);
  for (size_t i = 0; i < regs.size(); ++i) {
    Where at = where.At("registers").At(i);
    board::CheckDataKeys(regs[i], at, {"register"});
    unsigned reg = board::Narrow<uint8_t>(regs[i].value("register", Json()), at.At("register"));
    bool word = reg == Cpld::kCommand || reg == Cpld::kWord;
    // Registers 5 to 7 and those above 0xFC are the upper bytes of the two words. They are set
    // through the word's first register, so each register has a single entry point here.
    if ((reg > Cpld::kCommand && reg < Cpld::kCommand + 4) || reg > Cpld::kWord) {
      at.At("register").Fail("lies inside a 32-bit word register (4 or 0xFC)");
    }
    std::vector<uint8_t> bytes = board::SomeData(regs[i], at, word ? 4 : 1);
    uint64_t value = 0;
    // Bytes are little-endian: 01 02 03 04 becomes 0x04030201. The limit of 8 keeps the shift
    // below 64, past which it would be undefined.
    for (size_t b = 0; b < bytes.size() && b < 8; ++b) value |= uint64_t{bytes[b]} << (8 * b);
    registers_.emplace_back(reg, value);
  }
  if (cpld.contains("mailboxStatus")) {
    mailbox_status_ = board::Narrow<uint8_t>(cpld["mailboxStatus"], where.At("mailboxStatus"));
  }
  if (cpld.contains("stuckBusy")) stuck_busy_ = board::Bool(cpld["stuckBusy"], where.At("stuckBusy"));
  // The factor is nanoseconds per millisecond: 5 in the profile is 5'000'000 here.
  if (cpld.contains("busyForMs")) busy_for_ns_ = board::Duration(cpld["busyForMs"], where.At("busyForMs"), 1'000'000);
}

// Fills mailbox_ and leaves the device alone. A key that is absent leaves its optional empty, and
// ConfigureMailbox then skips the setter, so the mailbox's own default stands.
void CpldPart::LoadMailbox(const Json& mailbox, const Where& where) {
  board::CheckKeys(mailbox, where, {"busyUs", "nicPresent", "nicType", "bbuPresent", "bbuWorking",
                                    "slotsPerChannel", "rtcChannelState", "rtcChannelBusyReads", "answers",
                                    "ownerHeldMs", "faults"});
  Mailbox& s = mailbox_;
  if (mailbox.contains("busyUs")) s.busy_ns = board::Duration(mailbox["busyUs"], where.At("busyUs"), 1000);
  // The per-socket lists and slotsPerChannel are assigned whole, so a later section replaces them,
  // while answers and faults are appended.
  if (mailbox.contains("nicPresent")) {
    s.nic_present = board::ByteList(mailbox["nicPresent"], where.At("nicPresent"));
  }
  if (mailbox.contains("nicType")) s.nic_type = board::ByteList(mailbox["nicType"], where.At("nicType"));
  if (mailbox.contains("bbuPresent")) {
    s.bbu_present = board::Narrow<uint8_t>(mailbox["bbuPresent"], where.At("bbuPresent"));
  }
  if (mailbox.contains("bbuWorking")) {
    s.bbu_working = board::Narrow<uint8_t>(mailbox["bbuWorking"], where.At("bbuWorking"));
  }
  if (mailbox.contains("slotsPerChannel")) {
    s.slots_per_channel = board::ByteList(mailbox["slotsPerChannel"], where.At("slotsPerChannel"));
  }
  if (mailbox.contains("rtcChannelState")) {
    s.rtc_channel_state = board::Narrow<uint8_t>(mailbox["rtcChannelState"], where.At("rtcChannelState"));
  }
  if (mailbox.contains("rtcChannelBusyReads")) {
    s.rtc_channel_busy_reads =
        board::Narrow<uint32_t>(mailbox["rtcChannelBusyReads"], where.At("rtcChannelBusyReads"));
  }
  if (mailbox.contains("ownerHeldMs")) {
    const Json& held = mailbox["ownerHeldMs"];
    // The type is tested before get<std::string>(), which throws on a number.
    s.owner_held_ns = held.is_string() && held.get<std::string>() == "forever"
                          ? CpldMailbox::kForever
                          : board::Duration(held, where.At("ownerHeldMs"), 1'000'000);
  }
  const Json& answers = board::List(mailbox, "answers", where);
  for (size_t i = 0; i < answers.size(); ++i) {
    Where at = where.At("answers").At(i);
    board::CheckKeys(answers[i], at, {"command", "reply", "requestLength"});
    uint32_t command = board::Narrow<uint32_t>(answers[i].value("command", Json()), at.At("command"));
    // The presence of "reply" picks the kind of command. Without it the command is one that is
    // only accepted, taking one request byte unless requestLength says otherwise; beside a reply,
    // requestLength is not read.
    if (answers[i].contains("reply")) {
      s.replies.emplace_back(command, board::HexBytes(answers[i]["reply"], at.At("reply")));
    } else {
      uint8_t length = answers[i].contains("requestLength")
                           ? board::Narrow<uint8_t>(answers[i]["requestLength"], at.At("requestLength"))
                           : 1;
      s.accepted.emplace_back(command, length);
    }
  }
  // The names a profile may use. A new fault needs an entry here and in the failure message below,
  // which spells out the same list.
  static const std::pair<const char*, CpldMailboxFault> kFaults[] = {
      {"stuckBusy", CpldMailboxFault::kStuckBusy},
      {"status", CpldMailboxFault::kStatus},
      {"replyLength", CpldMailboxFault::kReplyLength},
      {"replyCrc", CpldMailboxFault::kReplyCrc}};
  const Json& faults = board::List(mailbox, "faults", where);
  for (size_t i = 0; i < faults.size(); ++i) {
    Where at = where.At("faults").At(i);
    const Json& f = faults[i];
    board::CheckKeys(f, at, {"command", "fault", "status", "length", "skip", "count"});
    // Keys left out keep the rule's defaults: every command, status 1, length 215, no skip, one
    // hit. With skip 2 and count 1 the third matching command is the only one affected; count 0 is
    // kForever.
    CpldMailboxFaultRule rule;
    if (f.contains("command")) rule.command = board::Narrow<uint32_t>(f["command"], at.At("command"));
    // The lookup below relies on Fail not returning: get_ref needs a string that is there.
    if (!f.contains("fault") || !f["fault"].is_string()) at.At("fault").Fail("names the fault");
    bool known = false;
    for (const auto& [name, fault] : kFaults) {
      if (f["fault"].get_ref<const std::string&>() == name) {
        rule.fault = fault;
        known = true;
      }
    }
    if (!known) at.At("fault").Fail("must be one of stuckBusy, status, replyLength, replyCrc");
    if (f.contains("status")) rule.status = board::Narrow<uint8_t>(f["status"], at.At("status"));
    if (f.contains("length")) rule.length = board::Narrow<uint8_t>(f["length"], at.At("length"));
    if (f.contains("skip")) rule.skip = board::Narrow<uint32_t>(f["skip"], at.At("skip"));
    if (f.contains("count")) rule.count = board::Narrow<uint32_t>(f["count"], at.At("count"));
    s.faults.push_back(rule);
  }
}

// With the carried state gone, AttachMachine falls back to the board's values. Other kinds of
// reset leave it in place.
void CpldPart::BeginBoot(board::ResetKind reset) {
  if (reset == board::ResetKind::kPowerOn || reset == board::ResetKind::kPowerLoss) {
    kept_registers_.clear();
    kept_rtc_channel_state_.reset();
  }
}

// Runs for every boot, so fault rules are injected anew with their skip and count from the start,
// and the owner hold is timed from this call. Answers by command word come after the named
// settings, so an entry for the same word is applied last.
void CpldPart::ConfigureMailbox(CpldMailbox& mailbox) const {
  const Mailbox& s = mailbox_;
  if (s.busy_ns) mailbox.SetBusyTime(*s.busy_ns);
  // A list shorter than the number of sockets leaves the others at their default: one entry sets
  // socket 0 alone.
  for (unsigned socket = 0; socket < s.nic_present.size(); ++socket) {
    mailbox.SetNicPresent(socket, s.nic_present[socket]);
  }
  for (unsigned socket = 0; socket < s.nic_type.size(); ++socket) {
    mailbox.SetNicType(socket, s.nic_type[socket]);
  }
  if (s.bbu_present) mailbox.SetBbuPresent(*s.bbu_present);
  if (s.bbu_working) mailbox.SetBbuWorking(*s.bbu_working);
  if (s.slots_per_channel) mailbox.SetSlotsPerChannel(*s.slots_per_channel);
  for (const auto& [command, reply] : s.replies) mailbox.SetReply(command, reply);
  for (const auto& [command, length] : s.accepted) mailbox.Accept(command, length);
  if (s.owner_held_ns) mailbox.HoldOwner(*s.owner_held_ns);
  for (const CpldMailboxFaultRule& rule : s.faults) mailbox.Inject(rule);
  if (s.rtc_channel_busy_reads) mailbox.SetRtcChannelBusyReads(*s.rtc_channel_busy_reads);
  // The clock channel is CPLD state: the last boot's, else the board's.
  if (kept_rtc_channel_state_) {
    mailbox.SetRtcChannelState(*kept_rtc_channel_state_);
  } else if (s.rtc_channel_state) {
    mailbox.SetRtcChannelState(*s.rtc_channel_state);
  }
}

void CpldPart::AttachMachine(board::Boot& boot) {
  Machine& machine = boot.machine;
  cpld_ = &AddCpld(machine);
  for (const auto& [reg, value] : registers_) cpld_->Preset(reg, value);
  // Must follow the board's values: a register named in both lists ends with what the last boot
  // left.
  for (const auto& [reg, value] : kept_registers_) cpld_->Preset(reg, value);
  ConfigureMailbox(cpld_->mailbox());
  if (mailbox_status_) cpld_->SetMailboxStatus(*mailbox_status_);
  if (stuck_busy_) cpld_->SetStuckBusy(true);
  if (busy_for_ns_) cpld_->BusyFor(*busy_for_ns_);
}

// Needs the CPLD that AttachMachine added. The report and the kept values are both read from it
// before the pointer is dropped.
void CpldPart::EndBoot(board::Boot&, board::BootRecord& record) {
  record.files.Add("cpld.txt", cpld_->Transcript() + "\n" + cpld_->mailbox().Transcript() + "\n" +
                                   cpld_->Dump());
  // The owner, status, doorbell, time-out flag and command word belong to
  // a mailbox transaction, not to the board's state.
  kept_registers_.clear();
  // Byte registers 8 to 0xFB, one entry each. The loop stops before kWord because that register is
  // 32 bits wide and is saved as one value below.
  for (unsigned reg = Cpld::kLength; reg < Cpld::kWord; ++reg) kept_registers_[reg] = cpld_->Get(reg);
  kept_registers_[Cpld::kWord] = cpld_->Get(Cpld::kWord);
  kept_rtc_channel_state_ = cpld_->mailbox().rtc_channel_state();
  cpld_ = nullptr;
}

}  // namespace host
