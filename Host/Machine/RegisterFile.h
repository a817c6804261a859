// A device made of registers at offsets: the usual shape of a device model.
// Each register has a width, a reset value, a mask of bits firmware may
// change, a mask of write-1-to-clear bits, and optional hooks that give it
// behaviour (a doorbell that answers, a status that a read clears). A
// register can be reached at more than one offset (aliases).
//
// An access to an offset of the device's windows where no register is
// defined, or one that straddles two registers, is recorded as a kDevice
// fault; reads of it return all ones.
//
// Hooks added with AddWriteHook and AddReadHook (the rule facility's way
// in, RegisterRules.h) run after a register's own on_write and on_read.

#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "Host/Machine/Device.h"
#include "Host/Machine/HookableRegisters.h"

namespace host {

class RegisterFile : public Device, public HookableRegisters {
 public:
  // on_write: called after a firmware write has been stored, with the value
  // as written by firmware (full register width) and the register content
  // before it. on_read: returns the value firmware sees (the stored value
  // is passed in).
  using WriteHook = HookableRegisters::WriteHook;
  using ReadHook = HookableRegisters::ReadHook;

  struct Register {
    std::string name;
    unsigned width = 4;
    uint64_t value = 0;
    uint64_t reset_value = 0;
    uint64_t writable = ~uint64_t{0};   // bits a write may change
    uint64_t write_one_clear = 0;       // bits a write of 1 clears
    WriteHook on_write;
    ReadHook on_read;
  };

  RegisterFile(Machine& machine, std::string name) : Device(machine, std::move(name)) {}

  // Defines the register at offset; returns it for further set-up.
  Register& Define(uint64_t offset, unsigned width, uint64_t reset_value = 0,
                   std::string name = {});
  // The register at register_offset is also reached at alias_offset.
  void Alias(uint64_t alias_offset, uint64_t register_offset);

  Register& At(uint64_t offset);
  bool Has(uint64_t offset) const;

  // Model-side access: no hooks, no masks, no trace.
  uint64_t Get(uint64_t offset) const override;
  void Set(uint64_t offset, uint64_t value) override;

  // The register at offset (or an alias of it) must be defined.
  void AddWriteHook(uint64_t offset, WriteHook hook) override;
  void AddReadHook(uint64_t offset, ReadHook hook) override;

  uint64_t Read(uint64_t offset, unsigned width) override;
  void Write(uint64_t offset, unsigned width, uint64_t value) override;
  void Reset() override;

 private:
  // The register that holds [offset, offset + width) and the byte of it
  // where offset falls, or nullptr.
  Register* Find(uint64_t offset, unsigned width, unsigned* byte);

  std::map<uint64_t, Register> registers_;  // by canonical offset
  std::map<uint64_t, uint64_t> aliases_;    // alias offset -> canonical offset
};

}  // namespace host
