// The board CPLD as a board part. Board section "cpld": "registers" (a list
// of { "register": n, data } at power-on), "mailboxStatus", "stuckBusy",
// "busyForMs" and "mailbox" (the CPLD firmware's answers and faults; see
// docs/board-profiles.md). Lists of an extends chain append; single values
// replace.
//
// The CPLD runs on standby power: its registers and the clock channel the
// mailbox keeps survive a cold or warm reset (what the firmware left in
// them is what the next boot reads), while the owner, status, doorbell,
// time-out flag and command word belong to a transaction and start clear.
// A power loss brings back the board's power-on values. Another user's
// hold on the clock channel (its busy reads) starts again with every boot.
// File: cpld.txt,
// every firmware write of the boot, every mailbox command with its answer,
// then the registers.

#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "Host/Board/BoardPart.h"
#include "Host/Devices/Cpld/CpldMailbox.h"

namespace host {

class Cpld;

class CpldPart : public board::BoardPart {
 public:
  std::string_view Name() const override { return "cpld"; }
  std::vector<std::string_view> Sections() const override { return {"cpld"}; }
  void Load(std::string_view key, const board::Json& value, const board::Where& where) override;
  void BeginBoot(board::ResetKind reset) override;
  void AttachMachine(board::Boot& boot) override;
  void EndBoot(board::Boot& boot, board::BootRecord& record) override;

  // The CPLD of the boot running.
  Cpld& cpld() const { return *cpld_; }

 private:
  void LoadMailbox(const board::Json& mailbox, const board::Where& where);
  void ConfigureMailbox(CpldMailbox& mailbox) const;

  struct Mailbox {
    std::optional<uint64_t> busy_ns;
    std::vector<uint8_t> nic_present;  // per socket
    std::vector<uint8_t> nic_type;     // per socket
    std::optional<uint8_t> bbu_present;
    std::optional<uint8_t> bbu_working;
    std::optional<std::vector<uint8_t>> slots_per_channel;
    std::optional<uint8_t> rtc_channel_state;
    std::optional<uint32_t> rtc_channel_busy_reads;  // from the start of every boot
    std::vector<std::pair<uint32_t, std::vector<uint8_t>>> replies;  // reply commands
    std::vector<std::pair<uint32_t, uint8_t>> accepted;              // commands without reply
    std::optional<uint64_t> owner_held_ns;                           // kForever: for good
    std::vector<CpldMailboxFaultRule> faults;
  };

  // The board's settings.
  std::vector<std::pair<unsigned, uint64_t>> registers_;
  std::optional<uint8_t> mailbox_status_;
  bool stuck_busy_ = false;
  std::optional<uint64_t> busy_for_ns_;
  Mailbox mailbox_;

  // What the last boot left, carried into the next.
  std::map<unsigned, uint64_t> kept_registers_;
  std::optional<uint8_t> kept_rtc_channel_state_;

  Cpld* cpld_ = nullptr;
};

}  // namespace host
