/*
 * Prints each function of a segment as a heading line and a hex dump of its configuration space.
 * The bytes are read through the host side of ConfigSpace, so dumping runs no hooks and changes
 * nothing.
 */
#include "Host/Devices/Pci/LspciDump.h"

#include <cstdio>

namespace host::pci {
namespace {

// Names of the classes the platform has; others by number.
std::string ClassName(uint32_t base_and_sub) {
  switch (base_and_sub) {
    case 0x0106: return "SATA controller";
    case 0x0108: return "Non-Volatile memory controller";
    case 0x0200: return "Ethernet controller";
    case 0x0300: return "VGA compatible controller";
    case 0x0380: return "Display controller";
    case 0x0600: return "Host bridge";
    case 0x0604: return "PCI bridge";
    case 0x0C03: return "USB controller";
  }
  char text[16];
  std::snprintf(text, sizeof(text), "Class %04x", base_and_sub);
  return text;
}

}  // namespace

std::string LspciDump(const PciSegment& segment) {
  std::string text;
  char line[128];
  for (const PciFunction* function : segment.Functions()) {
    const ConfigSpace& config = function->config();
    // Reading two bytes from one past the start of the class code skips the interface byte: class
    // code 0x010601 gives 0x0106, the form ClassName looks up.
    std::snprintf(line, sizeof(line), "%s %s: Device %04x:%04x (rev %02x)\n",
                  function->location().Text().c_str(), ClassName(config.Get(kClassCode + 1, 2)).c_str(),
                  config.Get(kVendorId, 2), config.Get(kDeviceId, 2), config.Get(kRevision, 1));
    text += line;
    for (unsigned offset = 0; offset < kConfigSize; offset += 16) {
      // lspci prints at least two digits of the offset, three from 0x100 on.
      int used = std::snprintf(line, sizeof(line), "%02x:", offset);
      for (unsigned i = 0; i < 16; ++i) {
        // Each call continues where the last one ended. A row takes at most 4 + 16 * 3 = 52
        // characters, well inside the buffer.
        used += std::snprintf(line + used, sizeof(line) - used, " %02x", config.Byte(offset + i));
      }
      text += line;
      text += '\n';
    }
    text += '\n';
  }
  return text;
}

}  // namespace host::pci
