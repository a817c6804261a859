/*
 * Models the register window: firmware accesses pass through Read and Write to the register file,
 * whose hooks supply the live status and owner values and hand stores to Record. Record logs a
 * write, tells the listeners and then lets the mailbox act on it. The mailbox answers through Set
 * and SetMailboxStatus, which run no hooks, so its own changes never appear as firmware writes.
 * The status is kept beside the register file because a busy injection can cover it.
 */
#include "Host/Devices/Cpld/Cpld.h"

#include <cstdio>

#include "Host/Machine/Machine.h"
#include "Host/Machine/MemoryMap.h"

namespace host {
namespace {

bool IsWordRegister(unsigned reg) { return reg == Cpld::kCommand || reg == Cpld::kWord; }

std::string Hex(uint64_t value, int digits) {
  char text[24];
  std::snprintf(text, sizeof(text), "0x%0*llx", digits, static_cast<unsigned long long>(value));
  return text;
}

}  // namespace

Cpld::Cpld(Machine& machine)
    : Device(machine, "CPLD"), regs_(machine, "CPLD"), mailbox_(machine, *this) {
  for (unsigned reg = 0; reg < memory_map::kCpld.size;) {
    // A word register takes four offsets, so the loop goes from 3 to 4 and then to 8; 5 to 7 are
    // not defined on their own.
    unsigned width = IsWordRegister(reg) ? 4 : 1;
    RegisterFile::Register& r = regs_.Define(reg, width);
    r.on_write = [this, reg, width](uint64_t written, uint64_t) { Record(reg, width, written); };
    reg += width;
  }
  regs_.At(kStatus).on_read = [this](uint64_t) -> uint64_t { return StatusNow(); };
  regs_.At(kOwner).on_read = [this](uint64_t stored) { return mailbox_.OwnerRead(stored); };
  regs_.At(kRamBackup).writable = 0;
  regs_.At(kBoardOptions).writable = 0;
}

uint8_t Cpld::StatusNow() const {
  // Busy only hides status_, which shows again once the clock reaches busy_until_ns_ or the stuck
  // flag is cleared.
  bool busy = stuck_busy_ || machine().clock().Now() < busy_until_ns_;
  return busy ? kStatusBusy : status_;
}

void Cpld::Record(unsigned reg, unsigned width, uint64_t value) {
  WriteRecord write{reg, width, value, machine().clock().Now()};
  writes_.push_back(write);
  // Listeners must come before the mailbox: with a busy time of 0 it completes inside the call
  // below, and they would find the reply where the request was. They get the local record, which
  // stays valid even if one of them clears the log.
  for (const WriteListener& listener : listeners_) listener(write);
  mailbox_.OnFirmwareWrite(reg, value);
}

uint64_t Cpld::Read(uint64_t offset, unsigned width) { return regs_.Read(offset, width); }

void Cpld::Write(uint64_t offset, unsigned width, uint64_t value) {
  if (offset == kStatus && width == 1) {
    Misuse(offset, width, true, value, "the mailbox status register is read-only");
    return;
  }
  // A 32-bit store at 4 passes; a 16-bit store at 4 or a byte store at 5 is refused before it can
  // change the word.
  if (offset >= kCommand && offset < kCommand + 4 && (offset != kCommand || width != 4)) {
    Misuse(offset, width, true, value, "the command word is written as one 32-bit store");
    return;
  }
  regs_.Write(offset, width, value);
}

void Cpld::Reset() {
  // Cancels a scheduled completion, which would otherwise write an old reply into the registers
  // after the reset.
  mailbox_.Reset();
  regs_.Reset();
  // Also ends the busy status that a dropped command left behind.
  status_ = status_at_power_on_;
}

uint64_t Cpld::Get(unsigned reg) const {
  return reg == kStatus ? StatusNow() : regs_.Get(reg);
}

void Cpld::Set(unsigned reg, uint64_t value) {
  if (reg == kStatus) {
    status_ = static_cast<uint8_t>(value);
    return;
  }
  regs_.Set(reg, value);
}

void Cpld::Preset(unsigned reg, uint64_t value) {
  if (reg == kStatus) {
    status_ = status_at_power_on_ = static_cast<uint8_t>(value);
    return;
  }
  regs_.Set(reg, value);
  RegisterFile::Register& r = regs_.At(reg);
  // Taken from the register after Set, so a reset restores exactly what is stored now.
  r.reset_value = r.value;
}

void Cpld::SetMailboxStatus(uint8_t status) { status_ = status; }

void Cpld::SetStuckBusy(bool stuck) { stuck_busy_ = stuck; }

// A later call replaces the end time, also with an earlier one; a duration of 0 ends the wait.
void Cpld::BusyFor(uint64_t duration_ns) { busy_until_ns_ = machine().clock().Now() + duration_ns; }

std::vector<Cpld::WriteRecord> Cpld::WritesTo(unsigned reg) const {
  std::vector<WriteRecord> found;
  for (const WriteRecord& write : writes_) {
    if (write.reg == reg) found.push_back(write);
  }
  return found;
}

std::string Cpld::Transcript() const {
  std::string text;
  for (const WriteRecord& write : writes_) {
    text += "+" + std::to_string(write.time_ns) + "ns W" + std::to_string(write.width * 8) +
            (write.width == 1 ? "  " : " ") + "reg " + Hex(write.reg, 2) + " = " +
            Hex(write.value, static_cast<int>(write.width * 2)) + "\n";
  }
  return text;
}

std::string Cpld::Dump() const {
  std::string text;
  for (unsigned reg = 0; reg < memory_map::kCpld.size;) {
    unsigned width = IsWordRegister(reg) ? 4 : 1;
    // Read through Get so that the status line shows an injected busy.
    uint64_t value = Get(reg);
    if (value != 0) {
      text += "reg " + Hex(reg, 2) + " = " + Hex(value, static_cast<int>(width * 2)) + "\n";
    }
    reg += width;
  }
  return text;
}

Cpld& AddCpld(Machine& machine) {
  Cpld& cpld = machine.Add<Cpld>(machine);
  machine.bus().AddDevice(memory_map::kCpld.base, memory_map::kCpld.size, cpld);
  return cpld;
}

}  // namespace host
