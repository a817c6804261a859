// A device path as text, in UEFI's text notation for device paths
// ("PciRoot(0x0)/Pci(0x1,0x0)"), for the report.

#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace host::sim {

// The nodes of path up to its first end node, "/" between them. The node
// types this system builds have their names; any other is
// "Path(type,subtype,data)". A node whose length runs past the bytes ends
// the text with "...".
std::string DevicePathText(const std::vector<uint8_t>& path);

}  // namespace host::sim
