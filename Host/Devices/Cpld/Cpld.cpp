#include "Host/Devices/Cpld/Cpld.h"

#include <cstdio>

#include "Host/Machine/FaultLog.h"
#include "Host/Machine/Machine.h"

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
    : machine_(machine), regs_("CPLD", machine.faults()), mailbox_(machine, *this) {
  for (unsigned reg = 0; reg < kSize;) {
    unsigned width = IsWordRegister(reg) ? 4 : 1;
    RegisterFile::Register& r = regs_.Define(Address(reg), width);
    r.on_write = [this, reg, width](uint64_t written, uint64_t) { Record(reg, width, written); };
    reg += width;
  }
  regs_.At(Address(kStatus)).on_read = [this](uint64_t) -> uint64_t { return StatusNow(); };
  regs_.At(Address(kOwner)).on_read = [this](uint64_t stored) {
    return mailbox_.OwnerRead(stored);
  };
  regs_.At(Address(kRamBackup)).writable = 0;
  regs_.At(Address(kBoardOptions)).writable = 0;
}

uint8_t Cpld::StatusNow() const {
  bool busy = stuck_busy_ || machine_.clock().Now() < busy_until_ns_;
  return busy ? kStatusBusy : status_;
}

void Cpld::Misuse(uint64_t address, unsigned width, bool write, uint64_t value,
                  std::string detail) {
  machine_.RecordDeviceMisuse(Name(), address, width, write, value, std::move(detail));
}

void Cpld::Record(unsigned reg, unsigned width, uint64_t value) {
  WriteRecord write{reg, width, value, machine_.clock().Now()};
  writes_.push_back(write);
  for (const WriteListener& listener : listeners_) listener(write);
  mailbox_.OnFirmwareWrite(reg, value);
}

uint64_t Cpld::Read(uint64_t address, unsigned width) { return regs_.Read(address, width); }

void Cpld::Write(uint64_t address, unsigned width, uint64_t value) {
  uint64_t reg = address - kBase;
  if (reg == kStatus && width == 1) {
    Misuse(address, width, true, value, "the mailbox status register is read-only");
    return;
  }
  if (reg >= kCommand && reg < kCommand + 4 && (reg != kCommand || width != 4)) {
    Misuse(address, width, true, value, "the command word is written as one 32-bit store");
    return;
  }
  regs_.Write(address, width, value);
}

void Cpld::Reset() {
  mailbox_.Reset();
  regs_.Reset();
  status_ = status_at_power_on_;
}

uint64_t Cpld::Get(unsigned reg) const {
  return reg == kStatus ? StatusNow() : regs_.Get(Address(reg));
}

void Cpld::Set(unsigned reg, uint64_t value) {
  if (reg == kStatus) {
    status_ = static_cast<uint8_t>(value);
    return;
  }
  regs_.Set(Address(reg), value);
}

void Cpld::Preset(unsigned reg, uint64_t value) {
  if (reg == kStatus) {
    status_ = status_at_power_on_ = static_cast<uint8_t>(value);
    return;
  }
  regs_.Set(Address(reg), value);
  RegisterFile::Register& r = regs_.At(Address(reg));
  r.reset_value = r.value;
}

void Cpld::SetMailboxStatus(uint8_t status) { status_ = status; }

void Cpld::SetStuckBusy(bool stuck) { stuck_busy_ = stuck; }

void Cpld::BusyFor(uint64_t duration_ns) { busy_until_ns_ = machine_.clock().Now() + duration_ns; }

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
  for (unsigned reg = 0; reg < kSize;) {
    unsigned width = IsWordRegister(reg) ? 4 : 1;
    uint64_t value = Get(reg);
    if (value != 0) {
      text += "reg " + Hex(reg, 2) + " = " + Hex(value, static_cast<int>(width * 2)) + "\n";
    }
    reg += width;
  }
  return text;
}

}  // namespace host
