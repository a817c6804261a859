// Plain storage behind a BAR: bytes that read back what was written, for
// a board that needs a function's registers to exist without behaviour.
// Each region (BAR index) has its own bytes; an access beyond them is a
// kDevice fault and reads all ones.

#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "Host/Machine/Device.h"

namespace host::pci {

class BarMemory : public Device {
 public:
  BarMemory(Machine& machine, std::string name) : Device(machine, std::move(name)) {}

  // Gives region `region` size bytes of zeros.
  void AddRegion(unsigned region, uint64_t size) { regions_[region].assign(size, 0); }
  std::vector<uint8_t>& region(unsigned index) { return regions_.at(index); }

  uint64_t Read(uint64_t offset, unsigned width) override { return ReadRegion(0, offset, width); }
  void Write(uint64_t offset, unsigned width, uint64_t value) override {
    WriteRegion(0, offset, width, value);
  }
  uint64_t ReadRegion(unsigned region, uint64_t offset, unsigned width) override;
  void WriteRegion(unsigned region, uint64_t offset, unsigned width, uint64_t value) override;

 private:
  // The bytes an access covers, or nullptr (the fault recorded).
  uint8_t* Bytes(unsigned region, uint64_t offset, unsigned width, bool write, uint64_t value);

  std::map<unsigned, std::vector<uint8_t>> regions_;
};

}  // namespace host::pci
