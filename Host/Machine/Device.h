// The base of the device models: the machine a device belongs to, its name,
// and the one way a model records how firmware misused it.
//
// A model derives from Device, implements Read and Write on offsets (see
// MmioDevice.h), and leaves width and alignment to the access rules of its
// windows. What only the model can judge (no register at an offset, a
// read-only register, a FIFO written while full) it records with Misuse.

#pragma once

#include <cstdint>
#include <string>

#include "Host/Machine/MmioDevice.h"

namespace host {

class Machine;

class Device : public MmioDevice {
 public:
  Device(Machine& machine, std::string name) : machine_(machine), name_(std::move(name)) {}

  std::string Name() const override { return name_; }

  // Records a kDevice fault for an access at offset. The fault's address
  // is absolute: where the access in flight reached the device, or where
  // one of its windows shows offset when the model acts on its own time; a
  // host-side caller that drives an unmapped device directly gets offset.
  void Misuse(uint64_t offset, unsigned width, bool write, uint64_t value,
              std::string detail) const;
  // The same, under the name of a part of the device that reports on its
  // own (the CPLD's mailbox).
  void MisuseAs(std::string source, uint64_t offset, unsigned width, bool write, uint64_t value,
                std::string detail) const;

 protected:
  Machine& machine() const { return machine_; }

 private:
  Machine& machine_;
  std::string name_;
};

}  // namespace host
