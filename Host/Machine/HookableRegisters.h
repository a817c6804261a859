// Registers at offsets whose firmware reads and writes can be hooked: what
// the rule facility (RegisterRules.h) and a model's own behaviour attach
// to. RegisterFile and SparseRegisters both are such a set.

#pragma once

#include <cstdint>
#include <functional>

namespace host {

class HookableRegisters {
 public:
  // Called after a firmware write has been stored: the register's value as
  // written (a narrow write merged into the bytes it did not touch) and
  // its content before the write.
  using WriteHook = std::function<void(uint64_t written, uint64_t previous)>;
  // Called on a firmware read with the value the hooks before it gave
  // (first the stored one); returns what the read sees.
  using ReadHook = std::function<uint64_t(uint64_t value)>;

  virtual ~HookableRegisters() = default;

  // Hooks run in the order they were added, after any the register had.
  virtual void AddWriteHook(uint64_t offset, WriteHook hook) = 0;
  virtual void AddReadHook(uint64_t offset, ReadHook hook) = 0;

  // Model-side access: no hooks, no masks, no trace.
  virtual uint64_t Get(uint64_t offset) const = 0;
  virtual void Set(uint64_t offset, uint64_t value) = 0;
};

}  // namespace host
