#include "Host/Machine/RegisterFile.h"

#include <cstdio>
#include <stdexcept>

#include "Host/Machine/BusAccess.h"
#include "Host/Machine/FaultLog.h"

namespace host {

RegisterFile::RegisterFile(std::string name, FaultLog& faults)
    : name_(std::move(name)), faults_(faults) {}

RegisterFile::Register& RegisterFile::Define(uint64_t address, unsigned width,
                                             uint64_t reset_value, std::string name) {
  if (width != 1 && width != 2 && width != 4 && width != 8) {
    throw std::logic_error(name_ + ": bad register width");
  }
  Register reg;
  reg.name = std::move(name);
  reg.width = width;
  reg.value = reset_value & WidthMask(width);
  reg.reset_value = reg.value;
  auto [it, inserted] = registers_.emplace(address, std::move(reg));
  if (!inserted) throw std::logic_error(name_ + ": register defined twice");
  return it->second;
}

void RegisterFile::Alias(uint64_t alias_address, uint64_t register_address) {
  if (!registers_.count(register_address)) {
    throw std::logic_error(name_ + ": alias of an undefined register");
  }
  aliases_[alias_address] = register_address;
}

bool RegisterFile::Has(uint64_t address) const {
  return registers_.count(address) || aliases_.count(address);
}

RegisterFile::Register& RegisterFile::At(uint64_t address) {
  auto alias = aliases_.find(address);
  if (alias != aliases_.end()) address = alias->second;
  auto it = registers_.find(address);
  if (it == registers_.end()) throw std::logic_error(name_ + ": no such register");
  return it->second;
}

uint64_t RegisterFile::Get(uint64_t address) const {
  return const_cast<RegisterFile*>(this)->At(address).value;
}

void RegisterFile::Set(uint64_t address, uint64_t value) {
  Register& reg = At(address);
  reg.value = value & WidthMask(reg.width);
}

RegisterFile::Register* RegisterFile::Find(uint64_t address, unsigned width, unsigned* offset) {
  // An alias address stands for the register's first byte; narrower
  // accesses inside a register are decoded against its canonical address.
  auto alias = aliases_.find(address);
  if (alias != aliases_.end()) {
    *offset = 0;
    Register& reg = registers_.at(alias->second);
    return width <= reg.width ? &reg : nullptr;
  }
  auto it = registers_.upper_bound(address);
  if (it == registers_.begin()) return nullptr;
  --it;
  uint64_t start = it->first;
  Register& reg = it->second;
  if (address - start >= reg.width || address - start + width > reg.width) return nullptr;
  *offset = static_cast<unsigned>(address - start);
  return &reg;
}

void RegisterFile::Misuse(uint64_t address, unsigned width, bool write, uint64_t value,
                          std::string detail) {
  Fault fault;
  fault.kind = FaultKind::kDevice;
  fault.access.address = address;
  fault.access.width = static_cast<uint8_t>(width);
  fault.access.kind = write ? AccessKind::kWrite : AccessKind::kRead;
  fault.access.value = value;
  fault.source = name_;
  fault.detail = std::move(detail);
  faults_.Record(std::move(fault));
}

uint64_t RegisterFile::Read(uint64_t address, unsigned width) {
  unsigned offset = 0;
  Register* reg = Find(address, width, &offset);
  if (reg == nullptr) {
    Misuse(address, width, false, 0, "no register here");
    return WidthMask(width);
  }
  uint64_t value = reg->on_read ? reg->on_read(reg->value) : reg->value;
  return (value >> (offset * 8)) & WidthMask(width);
}

void RegisterFile::Write(uint64_t address, unsigned width, uint64_t value) {
  unsigned offset = 0;
  Register* reg = Find(address, width, &offset);
  if (reg == nullptr) {
    Misuse(address, width, true, value, "no register here");
    return;
  }
  // A narrow write changes only its own bytes of the register.
  uint64_t lane = WidthMask(width) << (offset * 8);
  uint64_t written = (value << (offset * 8)) & lane;
  uint64_t previous = reg->value;
  uint64_t changeable = reg->writable & ~reg->write_one_clear & lane;
  uint64_t next = (previous & ~changeable) | (written & changeable);
  next &= ~(written & reg->write_one_clear & lane);
  reg->value = next & WidthMask(reg->width);
  if (reg->on_write) reg->on_write(written | (previous & ~lane), previous);
}

void RegisterFile::Reset() {
  for (auto& [address, reg] : registers_) reg.value = reg.reset_value;
}

}  // namespace host
