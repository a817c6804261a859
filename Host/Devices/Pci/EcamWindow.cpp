/*
 * Turns memory accesses in a segment's window into configuration accesses. The offset picks the
 * function through the segment, and its low 12 bits go on as the register number. The width limits
 * in Rules() are handed to the bus when the window is mapped, and the code behind them counts on
 * those widths.
 */
#include "Host/Devices/Pci/EcamWindow.h"

#include <stdexcept>

#include "Host/Machine/Machine.h"

namespace host::pci {
namespace {

std::string WindowName(unsigned segment) {
  char text[32];
  std::snprintf(text, sizeof(text), "pci %04x ECAM", segment);
  return text;
}

constexpr unsigned kRegisterMask = 0xFFF;

}  // namespace

EcamWindow::EcamWindow(Machine& machine, unsigned segment, uint8_t root_bus, unsigned buses)
    : Device(machine, WindowName(segment)), segment_(machine, segment, root_bus), buses_(buses) {
  if (buses == 0 || buses > 256 || root_bus >= buses) {
    throw std::invalid_argument("an ECAM window of " + std::to_string(buses) + " buses with root bus " +
                                std::to_string(root_bus));
  }
}

AccessRules EcamWindow::Rules() {
  return AccessRules{1 | 2 | 4, 0, "configuration accesses are 1, 2 or 4 bytes, naturally aligned"};
}

PciFunction* EcamWindow::Target(uint64_t offset) const {
  // Offset 0x10A004 is bus 1, device 1, function 2, and leaves register 0x004 for the caller.
  PciLocation location{static_cast<uint8_t>(offset >> 20), static_cast<uint8_t>((offset >> 15) & 0x1F),
                       static_cast<uint8_t>((offset >> 12) & 0x7)};
  return segment_.Answering(location);
}

uint64_t EcamWindow::Read(uint64_t offset, unsigned width) {
  PciFunction* function = Target(offset);
  // All ones only as wide as the access: 0xFFFF for width 2. The shift needs a width below 8,
  // which Rules() ensures.
  if (function == nullptr) return (uint64_t{1} << (8 * width)) - 1;
  return function->ConfigRead(offset & kRegisterMask, width);
}

void EcamWindow::Write(uint64_t offset, unsigned width, uint64_t value) {
  if (PciFunction* function = Target(offset)) {
    function->ConfigWrite(offset & kRegisterMask, width, static_cast<uint32_t>(value));
  }
}

EcamWindow& AddEcamWindow(Machine& machine, uint64_t base, unsigned buses, unsigned segment,
                          uint8_t root_bus) {
  // The machine holds the window, so the returned reference is not the caller's to free.
  EcamWindow& window = machine.Add<EcamWindow>(machine, segment, root_bus, buses);
  machine.bus().AddDevice(base, EcamWindow::SizeFor(buses), window, EcamWindow::Rules());
  return window;
}

}  // namespace host::pci
