/*
 * Keeps a device's registers in a map by offset and decodes firmware accesses onto them. Read and
 * Write both go through Find, which yields the register and the byte lane, and then apply masks
 * and hooks; a failed lookup ends in Misuse. Model code goes through At, which wants an exact
 * offset or alias and throws otherwise. Get and Set therefore skip hooks and masks, so a hook can
 * use them on its own register without calling itself again.
 */
#include "Host/Machine/RegisterFile.h"

#include <stdexcept>

#include "Host/Machine/BusAccess.h"

namespace host {

// Throws when the offset already has a register. The returned reference stays valid as more
// registers are defined, because map nodes do not move.
RegisterFile::Register& RegisterFile::Define(uint64_t offset, unsigned width,
                                             uint64_t reset_value, std::string name) {
  if (width != 1 && width != 2 && width != 4 && width != 8) {
    throw std::logic_error(Name() + ": bad register width");
  }
  Register reg;
  reg.name = std::move(name);
  reg.width = width;
  reg.value = reset_value & WidthMask(width);
  reg.reset_value = reg.value;
  auto [it, inserted] = registers_.emplace(offset, std::move(reg));
  if (!inserted) throw std::logic_error(Name() + ": register defined twice");
  return it->second;
}

// The target must be a canonical offset: an alias of an alias throws, since lookups follow one
// step only.
void RegisterFile::Alias(uint64_t alias_offset, uint64_t register_offset) {
  if (!registers_.count(register_offset)) {
    throw std::logic_error(Name() + ": alias of an undefined register");
  }
  aliases_[alias_offset] = register_offset;
}

bool RegisterFile::Has(uint64_t offset) const {
  return registers_.count(offset) || aliases_.count(offset);
}

RegisterFile::Register& RegisterFile::At(uint64_t offset) {
  auto alias = aliases_.find(offset);
  if (alias != aliases_.end()) offset = alias->second;
  auto it = registers_.find(offset);
  if (it == registers_.end()) throw std::logic_error(Name() + ": no such register");
  return it->second;
}

uint64_t RegisterFile::Get(uint64_t offset) const {
  return const_cast<RegisterFile*>(this)->At(offset).value;
}

void RegisterFile::Set(uint64_t offset, uint64_t value) {
  Register& reg = At(offset);
  reg.value = value & WidthMask(reg.width);
}

void RegisterFile::AddWriteHook(uint64_t offset, WriteHook hook) {
  Register& reg = At(offset);
  // The new closure takes over the earlier hook and calls it first, so hooks run in the order they
  // were added. Assigning on_write directly afterwards would drop the whole chain.
  reg.on_write = [earlier = std::move(reg.on_write), hook = std::move(hook)](uint64_t written,
                                                                            uint64_t previous) {
    if (earlier) earlier(written, previous);
    hook(written, previous);
  };
}

void RegisterFile::AddReadHook(uint64_t offset, ReadHook hook) {
  Register& reg = At(offset);
  reg.on_read = [earlier = std::move(reg.on_read), hook = std::move(hook)](uint64_t stored) {
    // Each hook gets the result of the one before it, so the last one added decides what firmware
    // sees.
    return hook(earlier ? earlier(stored) : stored);
  };
}

RegisterFile::Register* RegisterFile::Find(uint64_t offset, unsigned width, unsigned* byte) {
  // An alias offset stands for the register's first byte; narrower
  // accesses inside a register are decoded against its canonical offset.
  auto alias = aliases_.find(offset);
  if (alias != aliases_.end()) {
    *byte = 0;
    Register& reg = registers_.at(alias->second);
    return width <= reg.width ? &reg : nullptr;
  }
  // Steps back from the first register past offset to the last one that starts at or before it.
  // With a 4-byte register at 0x10, 2 bytes at 0x12 fit and give byte 2; 4 bytes at 0x12 would end
  // at 6 and are refused.
  auto it = registers_.upper_bound(offset);
  if (it == registers_.begin()) return nullptr;
  --it;
  uint64_t start = it->first;
  Register& reg = it->second;
  if (offset - start >= reg.width || offset - start + width > reg.width) return nullptr;
  *byte = static_cast<unsigned>(offset - start);
  return &reg;
}

uint64_t RegisterFile::Read(uint64_t offset, unsigned width) {
  unsigned byte = 0;
  Register* reg = Find(offset, width, &byte);
  if (reg == nullptr) {
    Misuse(offset, width, false, 0, "no register here");
    return WidthMask(width);
  }
  // The hook works on the whole register even for a narrow read; the lane is cut out afterwards.
  uint64_t value = reg->on_read ? reg->on_read(reg->value) : reg->value;
  return (value >> (byte * 8)) & WidthMask(width);
}

void RegisterFile::Write(uint64_t offset, unsigned width, uint64_t value) {
  unsigned byte = 0;
  Register* reg = Find(offset, width, &byte);
  if (reg == nullptr) {
    Misuse(offset, width, true, value, "no register here");
    return;
  }
  // A narrow write changes only its own bytes of the register.
  uint64_t lane = WidthMask(width) << (byte * 8);
  uint64_t written = (value << (byte * 8)) & lane;
  uint64_t previous = reg->value;
  // Write-1-to-clear bits are kept out of the plain store and handled on their own. With content
  // 0x0F03 and write_one_clear 0xFF, writing the byte 0x01 at byte 0 leaves 0x0F02.
  uint64_t changeable = reg->writable & ~reg->write_one_clear & lane;
  uint64_t next = (previous & ~changeable) | (written & changeable);
  next &= ~(written & reg->write_one_clear & lane);
  reg->value = next & WidthMask(reg->width);
  // Runs after the store, so what a hook sets is kept. It gets the bits as written, before the
  // masks, with the untouched bytes filled in from the old content: 0x0F01 in the example above.
  if (reg->on_write) reg->on_write(written | (previous & ~lane), previous);
}

// Hooks are not run, and they, the masks and the aliases stay as they were.
void RegisterFile::Reset() {
  for (auto& [offset, reg] : registers_) reg.value = reg.reset_value;
}

}  // namespace host
