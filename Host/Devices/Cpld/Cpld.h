// The board CPLD's register window (memory_map::kCpld): 256 byte registers,
// of which 4..7 form the 32-bit mailbox command word and 0xFC..0xFF a 32-bit
// word, as firmware reaches them.
//
// The mailbox status (register 1) reads what the command mailbox answered
// (CpldMailbox, reached with mailbox()), the value a test or board set, or
// busy while a busy injection lasts. Registers 0x20 (RAM backup state) and
// 0x74 (board options) are board inputs: firmware writes leave them as the
// board set them (Preset, Set). Every firmware write is kept in a
// transcript. Misuse is recorded as a kDevice fault: an access wider than
// its register or across two, a write of the read-only status, a command
// word not written as one 32-bit store, and the mailbox's own (see
// CpldMailbox.h).
//
// Tests watch the writes with AddWriteListener (called before the mailbox
// acts on a write, so a doorbell listener sees the request as firmware left
// it) and read registers with Get.

#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "Host/Devices/Cpld/CpldMailbox.h"
#include "Host/Machine/Device.h"
#include "Host/Machine/RegisterFile.h"

namespace host {

class Cpld : public Device {
 public:
  // Register numbers: the offsets in the window.
  static constexpr unsigned kOwner = 0x00;
  static constexpr unsigned kStatus = 0x01;
  static constexpr unsigned kDoorbell = 0x02;
  static constexpr unsigned kReadyTimeout = 0x03;
  static constexpr unsigned kCommand = 0x04;  // 32 bits
  static constexpr unsigned kLength = 0x08;
  static constexpr unsigned kData = 0x09;
  static constexpr unsigned kWord = 0xFC;  // 32 bits
  static constexpr unsigned kRamBackup = 0x20;     // board input, bit 6
  static constexpr unsigned kBoardOptions = 0x74;  // board input, bit 1

  static bool IsBoardInput(unsigned reg) { return reg == kRamBackup || reg == kBoardOptions; }

  static constexpr uint8_t kStatusBusy = 2;

  // One firmware write: the register number, the register's whole value as
  // written (all 32 bits for the two words) and when.
  struct WriteRecord {
    unsigned reg = 0;
    unsigned width = 1;
    uint64_t value = 0;
    uint64_t time_ns = 0;
  };
  using WriteListener = std::function<void(const WriteRecord&)>;

  explicit Cpld(Machine& machine);

  uint64_t Read(uint64_t offset, unsigned width) override;
  void Write(uint64_t offset, unsigned width, uint64_t value) override;
  // Registers back to their power-on values (0, or what Preset gave) and a
  // mailbox command in flight dropped; injections, the mailbox's answers
  // and state, and the transcripts stay.
  void Reset() override;

  // Model-side access by register number (4 and 0xFC for the two words):
  // no hooks, no transcript, board inputs included.
  uint64_t Get(unsigned reg) const;
  void Set(unsigned reg, uint64_t value);
  // Sets a register now and as its power-on value, for board state that
  // outlives a reset.
  void Preset(unsigned reg, uint64_t value);

  // What the status register reads when no busy injection is in force (the
  // same as Set (kStatus, status)).
  void SetMailboxStatus(uint8_t status);
  // Busy for good (until switched off), or for the next duration_ns of
  // virtual time.
  void SetStuckBusy(bool stuck);
  void BusyFor(uint64_t duration_ns);

  const std::vector<WriteRecord>& Writes() const { return writes_; }
  std::vector<WriteRecord> WritesTo(unsigned reg) const;
  void ClearWrites() { writes_.clear(); }
  // Called after each firmware write has been stored, in the order added.
  void AddWriteListener(WriteListener listener) { listeners_.push_back(std::move(listener)); }

  CpldMailbox& mailbox() { return mailbox_; }
  const CpldMailbox& mailbox() const { return mailbox_; }

  // The transcript, one write a line: "+1200ns W8  reg 0x03 = 0x01".
  std::string Transcript() const;
  // The registers that are not 0, one a line: "reg 0x01 = 0x02".
  std::string Dump() const;

 private:
  uint8_t StatusNow() const;
  void Record(unsigned reg, unsigned width, uint64_t value);

  RegisterFile regs_;
  uint8_t status_ = 0;
  uint8_t status_at_power_on_ = 0;
  bool stuck_busy_ = false;
  uint64_t busy_until_ns_ = 0;
  std::vector<WriteRecord> writes_;
  std::vector<WriteListener> listeners_;
  CpldMailbox mailbox_;
};

// The board's CPLD: created on machine, which owns it, and mapped at
// memory_map::kCpld.
Cpld& AddCpld(Machine& machine);

}  // namespace host
