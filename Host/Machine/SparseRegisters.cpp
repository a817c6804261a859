/*
 * Splits firmware accesses into 32-bit words and runs each word's hooks around a sparse map. Read
 * and Write go through ReadWord and WriteWord, the only places where hooks run; Get and Set reach
 * the stored words directly. Words and hooks are kept in separate maps with the same offsets as
 * keys, so a word can have hooks before it is ever written.
 */
#include "Host/Machine/SparseRegisters.h"

#include <cstdio>
#include <stdexcept>

#include "Host/Machine/BusAccess.h"

namespace host {
namespace {

// Maps are searched by exact offset, so an entry at an offset between words would never be met by
// Read or Write.
void CheckWord(uint64_t offset) {
  if (offset % SparseRegisters::kWordBytes != 0) {
    throw std::logic_error("a sparse register word lies at a multiple of 4");
  }
}

}  // namespace

uint64_t SparseRegisters::Read(uint64_t offset, unsigned width) {
  uint64_t first = offset - offset % kWordBytes;
  unsigned shift = static_cast<unsigned>(offset - first) * 8;
  uint64_t value = ReadWord(first);
  // The second word is read only when the access reaches into it, because its hooks may count or
  // act on reads. Four bytes at 0x102 start at bit 16 and end at bit 48, so 0x104 is needed too.
  if (shift + width * 8 > kWordBytes * 8) value |= uint64_t{ReadWord(first + kWordBytes)} << 32;
  return (value >> shift) & WidthMask(width);
}

void SparseRegisters::Write(uint64_t offset, unsigned width, uint64_t value) {
  uint64_t first = offset - offset % kWordBytes;
  unsigned shift = static_cast<unsigned>(offset - first) * 8;
  uint64_t lane = WidthMask(width) << shift;
  uint64_t bits = (value << shift) & lane;
  // Takes 32 bits of the lane per pass, low word first, so the low word's hooks run before the
  // high word is stored. One byte at 0x103 has lane 0xFF000000 and takes a single pass.
  for (uint64_t word = first; lane != 0; word += kWordBytes, lane >>= 32, bits >>= 32) {
    uint32_t mask = static_cast<uint32_t>(lane);
    if (mask == 0) continue;
    // Merges with the stored word, not with what read hooks would show, so a forced bit does not
    // leak into storage.
    uint32_t previous = static_cast<uint32_t>(Get(word));
    WriteWord(word, (previous & ~mask) | (static_cast<uint32_t>(bits) & mask));
  }
}

uint32_t SparseRegisters::ReadWord(uint64_t word) {
  uint64_t value = Get(word);
  auto hooks = read_hooks_.find(word);
  if (hooks != read_hooks_.end()) {
    for (const ReadHook& hook : hooks->second) value = hook(value);
  }
  return static_cast<uint32_t>(value);
}

void SparseRegisters::WriteWord(uint64_t word, uint32_t value) {
  uint32_t previous = static_cast<uint32_t>(Get(word));
  // Stored before the hooks run, so a hook that calls Set has its value kept; later hooks still
  // get the value as written.
  words_[word] = value;
  auto hooks = write_hooks_.find(word);
  if (hooks == write_hooks_.end()) return;
  // A hook may add hooks to this word: run the ones there were.
  std::vector<WriteHook> run = hooks->second;
  for (const WriteHook& hook : run) hook(value, previous);
}

void SparseRegisters::AddWriteHook(uint64_t offset, WriteHook hook) {
  CheckWord(offset);
  write_hooks_[offset].push_back(std::move(hook));
}

void SparseRegisters::AddReadHook(uint64_t offset, ReadHook hook) {
  CheckWord(offset);
  read_hooks_[offset].push_back(std::move(hook));
}

uint64_t SparseRegisters::Get(uint64_t offset) const {
  CheckWord(offset);
  auto it = words_.find(offset);
  // Looks up without creating an entry, so reading does not add words to Dump or words().
  return it == words_.end() ? 0 : it->second;
}

void SparseRegisters::Set(uint64_t offset, uint64_t value) {
  CheckWord(offset);
  // Bits above 32 are dropped.
  words_[offset] = static_cast<uint32_t>(value);
}

std::string SparseRegisters::Dump(const std::string& prefix,
                                  uint64_t (*offset_of)(uint64_t)) const {
  std::string text;
  // Lines follow the stored offsets in ascending order, whatever numbers offset_of returns.
  for (const auto& [offset, value] : words_) {
    char line[64];
    std::snprintf(line, sizeof(line), "0x%08llx 0x%08x\n",
                  static_cast<unsigned long long>(offset_of ? offset_of(offset) : offset), value);
    text += prefix + line;
  }
  return text;
}

}  // namespace host
