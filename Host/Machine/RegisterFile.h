// A device made of registers at absolute addresses: the usual shape of a
// device model. Each register has a width, a reset value, a mask of bits
// firmware may change, a mask of write-1-to-clear bits, and optional hooks
// that give it behaviour (a doorbell that answers, a status that a read
// clears). A register can be reached at more than one address (aliases).
//
// An access to an address of the device's range where no register is
// defined, or one that straddles two registers, is recorded as a kDevice
// fault; reads of it return all ones.

#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "Host/Machine/MmioDevice.h"

namespace host {

class FaultLog;
class VirtualClock;

class RegisterFile : public MmioDevice {
 public:
  // Called after a firmware write has been stored: the value as written by
  // firmware (full register width) and the register content before it.
  using WriteHook = std::function<void(uint64_t written, uint64_t previous)>;
  // Called on a firmware read; returns the value firmware sees (the stored
  // value is passed in).
  using ReadHook = std::function<uint64_t(uint64_t stored)>;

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

  RegisterFile(std::string name, FaultLog& faults);

  // Defines the register at address; returns it for further set-up.
  Register& Define(uint64_t address, unsigned width, uint64_t reset_value = 0,
                   std::string name = {});
  // The register at register_address is also reached at alias_address.
  void Alias(uint64_t alias_address, uint64_t register_address);

  Register& At(uint64_t address);
  bool Has(uint64_t address) const;

  // Model-side access: no hooks, no masks, no trace.
  uint64_t Get(uint64_t address) const;
  void Set(uint64_t address, uint64_t value);

  uint64_t Read(uint64_t address, unsigned width) override;
  void Write(uint64_t address, unsigned width, uint64_t value) override;
  void Reset() override;
  std::string Name() const override { return name_; }

 private:
  // The register that holds [address, address + width) and the byte offset
  // of address in it, or nullptr.
  Register* Find(uint64_t address, unsigned width, unsigned* offset);
  void Misuse(uint64_t address, unsigned width, bool write, uint64_t value, std::string detail);

  std::string name_;
  FaultLog& faults_;
  std::map<uint64_t, Register> registers_;  // by canonical address
  std::map<uint64_t, uint64_t> aliases_;    // alias address -> canonical address
};

}  // namespace host
