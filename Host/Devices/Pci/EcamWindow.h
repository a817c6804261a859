// The enhanced configuration access window of one PCI segment: an MMIO
// device whose offset bus << 20 | device << 15 | function << 12 | register
// is a configuration access to that function (the window's first byte is
// bus 0's). Accesses are 1, 2 or 4 bytes, naturally aligned (Rules()). A
// location where no function answers (none there, or a bus no bridge
// forwards: PciSegment.h) reads all ones and ignores writes, as hardware
// does; that is no fault.

#pragma once

#include <cstdint>

#include "Host/Devices/Pci/PciSegment.h"
#include "Host/Machine/Device.h"

namespace host::pci {

class EcamWindow : public Device {
 public:
  // The window of a segment whose root bus is root_bus, for buses 0 to
  // buses - 1.
  EcamWindow(Machine& machine, unsigned segment, uint8_t root_bus, unsigned buses);

  static AccessRules Rules();
  static uint64_t SizeFor(unsigned buses) { return uint64_t{buses} << 20; }

  PciSegment& segment() { return segment_; }
  const PciSegment& segment() const { return segment_; }
  unsigned buses() const { return buses_; }

  uint64_t Read(uint64_t offset, unsigned width) override;
  void Write(uint64_t offset, unsigned width, uint64_t value) override;

 private:
  PciFunction* Target(uint64_t offset) const;

  PciSegment segment_;
  unsigned buses_;
};

// Creates the window on the machine and maps it at base.
EcamWindow& AddEcamWindow(Machine& machine, uint64_t base, unsigned buses, unsigned segment = 0,
                          uint8_t root_bus = 0);

}  // namespace host::pci
