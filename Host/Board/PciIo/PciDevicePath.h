// The device path of a PCI function as the platform's PCI bus driver
// gives it: an ACPI node for the segment's root bridge (PNP0A08, UID the
// segment number), one PCI node per hop from the root bus (each bridge on
// the way, then the function), and the end node.

#pragma once

#include <cstdint>
#include <vector>

#include "Host/Devices/Pci/PciFunction.h"

namespace host::board {

std::vector<uint8_t> PciDevicePath(unsigned segment, const std::vector<const pci::PciFunction*>& hops);

}  // namespace host::board
