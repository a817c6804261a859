// A large, mostly unknown register block kept sparsely: every 32-bit word
// reads back what was last written to it (0 before that), so a model needs
// no list of its registers, and chosen words get behaviour through hooks
// (HookableRegisters) or rules (RegisterRules.h). A model with such blocks
// (a SerDes macro, a PCIe controller) owns one per space and hands its
// device accesses to it.
//
// Accesses of 1, 2, 4 or 8 bytes: a narrow one changes only its bytes of
// the word, an 8-byte one is two words, each with its own hooks. Width and
// alignment are the rules of the window that maps the block.

#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "Host/Machine/HookableRegisters.h"

namespace host {

class SparseRegisters : public HookableRegisters {
 public:
  static constexpr unsigned kWordBytes = 4;

  // Firmware-side access at a byte offset, with hooks.
  uint64_t Read(uint64_t offset, unsigned width);
  void Write(uint64_t offset, unsigned width, uint64_t value);

  // Offsets are those of whole words (a multiple of 4); std::logic_error
  // otherwise.
  void AddWriteHook(uint64_t offset, WriteHook hook) override;
  void AddReadHook(uint64_t offset, ReadHook hook) override;
  uint64_t Get(uint64_t offset) const override;
  void Set(uint64_t offset, uint64_t value) override;

  // Every word written or set, by offset.
  const std::map<uint64_t, uint32_t>& words() const { return words_; }
  // Forgets every word (the hooks stay).
  void Clear() { words_.clear(); }

  // One word a line, "<prefix>0x00002a00 0x0001000c"; `offset_of` turns a
  // word's offset into the number shown (a register index, say).
  std::string Dump(const std::string& prefix, uint64_t (*offset_of)(uint64_t) = nullptr) const;

 private:
  uint32_t ReadWord(uint64_t word);
  void WriteWord(uint64_t word, uint32_t value);

  std::map<uint64_t, uint32_t> words_;
  std::map<uint64_t, std::vector<WriteHook>> write_hooks_;
  std::map<uint64_t, std::vector<ReadHook>> read_hooks_;
};

}  // namespace host
