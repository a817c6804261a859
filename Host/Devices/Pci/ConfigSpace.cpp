/*
 * Holds a function's configuration bytes next to two mask arrays of the same layout, so one pair
 * of little-endian helpers serves values and masks alike. The host side checks only the range and
 * touches the arrays directly. A bus write also checks alignment, merges the new value through
 * both masks, stores it, and then runs the hooks whose range it touches, which therefore see the
 * finished result.
 */
#include "Host/Devices/Pci/ConfigSpace.h"

#include <stdexcept>
#include <string>

namespace host::pci {
namespace {

void CheckRange(unsigned offset, unsigned width) {
  if (width != 1 && width != 2 && width != 4) {
    throw std::invalid_argument("configuration access of width " + std::to_string(width));
  }
  if (offset >= kConfigSize || kConfigSize - offset < width) {
    throw std::invalid_argument("configuration access beyond 4 KiB at " + std::to_string(offset));
  }
}

void CheckAligned(unsigned offset, unsigned width) {
  CheckRange(offset, width);
  if (offset % width != 0) {
    throw std::invalid_argument("unaligned configuration access at " + std::to_string(offset));
  }
}

uint32_t Load(const std::array<uint8_t, kConfigSize>& bytes, unsigned offset, unsigned width) {
  uint32_t value = 0;
  for (unsigned i = 0; i < width; ++i) value |= uint32_t{bytes[offset + i]} << (8 * i);
  return value;
}

void Store(std::array<uint8_t, kConfigSize>& bytes, unsigned offset, unsigned width,
           uint32_t value) {
  for (unsigned i = 0; i < width; ++i) bytes[offset + i] = static_cast<uint8_t>(value >> (8 * i));
}

}  // namespace

ConfigSpace::ConfigSpace() = default;

uint32_t ConfigSpace::Get(unsigned offset, unsigned width) const {
  CheckRange(offset, width);
  return Load(bytes_, offset, width);
}

void ConfigSpace::Set(unsigned offset, unsigned width, uint32_t value) {
  CheckRange(offset, width);
  Store(bytes_, offset, width, value);
}

void ConfigSpace::SetWritable(unsigned offset, unsigned width, uint32_t mask) {
  CheckRange(offset, width);
  Store(writable_, offset, width, mask);
}

void ConfigSpace::SetWriteOneToClear(unsigned offset, unsigned width, uint32_t mask) {
  CheckRange(offset, width);
  Store(write_one_clear_, offset, width, mask);
}

uint32_t ConfigSpace::Writable(unsigned offset, unsigned width) const {
  CheckRange(offset, width);
  return Load(writable_, offset, width);
}

uint32_t ConfigSpace::WriteOneToClear(unsigned offset, unsigned width) const {
  CheckRange(offset, width);
  return Load(write_one_clear_, offset, width);
}

uint32_t ConfigSpace::Read(unsigned offset, unsigned width) const {
  CheckAligned(offset, width);
  return Load(bytes_, offset, width);
}

void ConfigSpace::Write(unsigned offset, unsigned width, uint32_t value) {
  CheckAligned(offset, width);
  uint32_t previous = Load(bytes_, offset, width);
  uint32_t writable = Load(writable_, offset, width);
  uint32_t clear = Load(write_one_clear_, offset, width);
  // Writable bits take the new value, then bits written as 1 under the clear mask drop to 0. With
  // previous 0x81, writable 0x07, clear 0x80 and value 0x86, the merge gives 0x86 and the clear
  // leaves 0x06.
  uint32_t next = ((previous & ~writable) | (value & writable)) & ~(value & clear);
  Store(bytes_, offset, width, next);

  Written write{offset, width, value, previous};
  // A hook may add hooks; only those there at the write run for it.
  size_t count = hooks_.size();
  for (size_t i = 0; i < count; ++i) {
    const Hook& hook = hooks_[i];
    // Both ranges are half-open: a hook at 4 of length 2 runs for a 4-byte write at 4, but not for
    // a write at 6.
    if (offset < hook.offset + hook.length && hook.offset < offset + width) {
      // The callable is copied because a hook that adds hooks can make the vector reallocate,
      // which would destroy the one being run.
      WriteHook call = hook.call;
      call(write);
    }
  }
}

void ConfigSpace::OnWrite(unsigned offset, unsigned length, WriteHook hook) {
  if (length == 0 || offset >= kConfigSize || kConfigSize - offset < length) {
    throw std::invalid_argument("hook range beyond the configuration space");
  }
  hooks_.push_back(Hook{offset, length, std::move(hook)});
}

}  // namespace host::pci
