// A device model: a register map with read, write and reset.
//
// The address space hands every access in the device's ranges to Read or
// Write with its absolute physical address and width in bytes (1, 2, 4 or
// 8). A device may be mapped at several ranges, so it decodes the address
// itself.

#pragma once

#include <cstdint>
#include <string>

namespace host {

class MmioDevice {
 public:
  virtual ~MmioDevice() = default;

  virtual uint64_t Read(uint64_t address, unsigned width) = 0;
  virtual void Write(uint64_t address, unsigned width, uint64_t value) = 0;

  // Back to the power-on state (a cold reset of the machine).
  virtual void Reset() {}

  virtual std::string Name() const = 0;
};

}  // namespace host
