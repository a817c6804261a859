/*
 * Models the target side of an I2C bus. A base layer spends the fault-injection budget first and
 * only then passes a START or a written byte to the device's own hooks, which an EEPROM and a
 * clock chip implement. Both devices keep a pointer that writes set and that reads and writes
 * advance. The EEPROM gathers data bytes and changes its memory only at STOP, while the clock
 * stores each byte as it arrives. Time is passed in with each event, and only the EEPROM uses it,
 * to time its write cycle.
 */
#include "Host/Devices/I2c/I2cTarget.h"

#include <algorithm>
#include <stdexcept>

namespace host {

bool I2cTarget::TakeAcknowledge() {
  if (!acknowledge_budget_) return true;
  if (*acknowledge_budget_ == 0) return false;
  --*acknowledge_budget_;
  return true;
}

bool I2cTarget::Start(bool read, uint64_t now_ns) {
  // The budget is spent before the device is asked, so a START that a busy EEPROM then refuses
  // still uses one up.
  if (!TakeAcknowledge()) return false;
  return OnStart(read, now_ns);
}

bool I2cTarget::Write(uint8_t byte, uint64_t now_ns) {
  if (!TakeAcknowledge()) return false;
  return OnWrite(byte, now_ns);
}

uint8_t I2cTarget::Read(uint64_t now_ns) {
  // Reads spend no budget, as the controller acknowledges these bytes; skipping OnRead also leaves
  // the device's pointer where it was.
  if (!acknowledging()) return 0xFF;
  return OnRead(now_ns);
}

void I2cTarget::Stop(uint64_t now_ns) { OnStop(now_ns); }

I2cEeprom::I2cEeprom(std::string name, size_t size, unsigned offset_bytes, size_t page_size)
    : I2cTarget(std::move(name)),
      memory_(size, 0xFF),
      offset_bytes_(offset_bytes),
      page_size_(page_size) {
  if (offset_bytes != 1 && offset_bytes != 2) {
    throw std::invalid_argument("an EEPROM has one or two offset bytes");
  }
  if (size == 0 || size > (size_t{1} << (8 * offset_bytes))) {
    throw std::invalid_argument("EEPROM size does not fit its offset bytes");
  }
  if (page_size == 0 || size % page_size != 0) {
    throw std::invalid_argument("EEPROM size is not a whole number of pages");
  }
}

std::vector<uint8_t> I2cEeprom::Peek(size_t offset, size_t length) const {
  // Subtracting instead of adding offset and length keeps a huge length from overflowing past the
  // check.
  if (offset > memory_.size() || length > memory_.size() - offset) {
    throw std::out_of_range("EEPROM peek past the end");
  }
  return {memory_.begin() + static_cast<ptrdiff_t>(offset),
          memory_.begin() + static_cast<ptrdiff_t>(offset + length)};
}

void I2cEeprom::Load(size_t offset, const std::vector<uint8_t>& bytes) {
  if (offset > memory_.size() || bytes.size() > memory_.size() - offset) {
    throw std::out_of_range("EEPROM load past the end");
  }
  std::copy(bytes.begin(), bytes.end(), memory_.begin() + static_cast<ptrdiff_t>(offset));
}

void I2cEeprom::Fill(uint8_t value) { std::fill(memory_.begin(), memory_.end(), value); }

void I2cEeprom::PowerCycle() {
  busy_until_ns_ = 0;
  pending_.clear();
  offset_seen_ = 0;
  offset_ = 0;
}

bool I2cEeprom::OnStart(bool read, uint64_t now_ns) {
  if (now_ns < busy_until_ns_) return false;
  // A repeated START abandons a write that has not seen STOP.
  pending_.clear();
  // A read counts the offset as already received, so pointer_ keeps the place a preceding write
  // gave it.
  offset_seen_ = read ? offset_bytes_ : 0;
  offset_ = 0;
  return true;
}

bool I2cEeprom::OnWrite(uint8_t byte, uint64_t) {
  if (offset_seen_ < offset_bytes_) {
    offset_ = (offset_ << 8) | byte;
    if (++offset_seen_ == offset_bytes_) pointer_ = offset_ % memory_.size();
    return true;
  }
  pending_.emplace_back(pointer_, byte);
  size_t page = pointer_ - pointer_ % page_size_;
  // With 64-byte pages, 0x0C3F has page 0x0C00 and goes to 0x0C00 + 64 % 64, back at 0x0C00.
  pointer_ = page + (pointer_ + 1 - page) % page_size_;
  return true;
}

uint8_t I2cEeprom::OnRead(uint64_t) {
  uint8_t byte = memory_[pointer_];
  pointer_ = (pointer_ + 1) % memory_.size();
  return byte;
}

void I2cEeprom::OnStop(uint64_t now_ns) {
  if (pending_.empty()) return;
  // Bytes land in arrival order, so when a transfer longer than a page wraps onto itself the later
  // byte stays.
  for (const auto& [address, byte] : pending_) memory_[address] = byte;
  pending_.clear();
  ++committed_writes_;
  busy_until_ns_ = now_ns + write_cycle_ns_;
}

I2cRtc::I2cRtc(std::string name, size_t registers)
    : I2cTarget(std::move(name)), registers_(registers, 0) {
  if (registers < 7 || registers > 0x100) {
    throw std::invalid_argument("an RTC has 7 to 256 registers");
  }
}

void I2cRtc::SetTime(const Time& time) {
  // Tens go in the high four bits: 59 becomes 5 << 4 | 9, which is 0x59.
  auto bcd = [](unsigned value) { return static_cast<uint8_t>((value / 10) << 4 | value % 10); };
  registers_[0] = bcd(time.second);
  registers_[1] = bcd(time.minute);
  registers_[2] = bcd(time.hour);
  registers_[3] = bcd(time.weekday);
  registers_[4] = bcd(time.day);
  registers_[5] = bcd(time.month);
  registers_[6] = bcd(time.year % 100);
}

bool I2cRtc::OnStart(bool read, uint64_t) {
  pointer_pending_ = !read;
  return true;
}

bool I2cRtc::OnWrite(uint8_t byte, uint64_t) {
  if (pointer_pending_) {
    pointer_ = byte % registers_.size();
    pointer_pending_ = false;
    return true;
  }
  registers_[pointer_] = byte;
  pointer_ = (pointer_ + 1) % registers_.size();
  return true;
}

uint8_t I2cRtc::OnRead(uint64_t) {
  uint8_t byte = registers_[pointer_];
  pointer_ = (pointer_ + 1) % registers_.size();
  return byte;
}

}  // namespace host
