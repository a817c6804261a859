// The configuration spaces of a segment's functions as text that
// `lspci -F <file>` reads: the form `lspci -xxxx` prints. Each function is
// a line "BB:DD.F <description>" followed by its 4096 bytes, sixteen to a
// line led by the offset ("000: 86 80 ..."), and a blank line.

#pragma once

#include <string>

#include "Host/Devices/Pci/PciSegment.h"

namespace host::pci {

// Every function of the segment, reachable or not, in location order.
std::string LspciDump(const PciSegment& segment);

}  // namespace host::pci
