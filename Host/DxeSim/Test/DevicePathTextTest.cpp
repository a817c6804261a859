// Device paths as the report writes them.

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "Host/DxeSim/DevicePathText.h"

namespace host::sim {
namespace {

// A node of the given type and data, its length in its header.
std::vector<uint8_t> Node(uint8_t type, uint8_t sub_type, std::initializer_list<uint8_t> data) {
  // The four header bytes are type, sub-type and a 16-bit length, low byte first, that counts the
  // header too. Eight data bytes give 12. The high byte stays 0, so data may be at most 251 bytes.
  std::vector<uint8_t> node = {type, sub_type, static_cast<uint8_t>(4 + data.size()), 0};
  node.insert(node.end(), data);
  return node;
}

// Adds no end node of its own, so a case can leave it out or place raw, broken nodes.
std::vector<uint8_t> Path(std::initializer_list<std::vector<uint8_t>> nodes) {
  std::vector<uint8_t> path;
  for (const auto& node : nodes) path.insert(path.end(), node.begin(), node.end());
  return path;
}

const std::vector<uint8_t> kEnd = {0x7F, 0xFF, 4, 0};

TEST(DevicePathTextTest, NamedNodesGenericNodesAndBrokenPaths) {
  struct Case {
    const char* what;
    std::vector<uint8_t> path;
    std::string text;
  };
  // Numbers are little-endian: D0 41 03 0A is 0x0A0341D0, the compressed form of PNP0A03, which
  // prints as PciRoot. A PCI node holds the function before the device, so {2, 0} reads
  // Pci(0x0,0x2). The node that claims 40 bytes has only its header.
  const Case cases[] = {
      {"a PCI root and two PCI nodes",
       Path({Node(2, 1, {0xD0, 0x41, 0x03, 0x0A, 0, 0, 0, 0}), Node(1, 1, {0, 1}),
             Node(1, 1, {2, 0}), kEnd}),
       "PciRoot(0x0)/Pci(0x1,0x0)/Pci(0x0,0x2)"},
      {"a vendor node and a controller",
       Path({Node(1, 4, {0x3A, 0x8C, 0x0E, 0x5D, 0xF2, 0x41, 0x7E, 0x4B, 0x9A, 0x61, 0x2C, 0x7B,
                         0x3E, 0x11, 0xD4, 0x0B}),
             Node(1, 5, {3, 0, 0, 0}), kEnd}),
       "VenHw(5D0E8C3A-41F2-4B7E-9A61-2C7B3E11D40B)/Ctrl(0x3)"},
      {"an ACPI device that is no root", Path({Node(2, 1, {0xD0, 0x41, 0x01, 0x05, 2, 0, 0, 0}), kEnd}),
       "Acpi(PNP0501,0x2)"},
      {"a node with no name", Path({Node(3, 0x7E, {0xAB, 0x01}), kEnd}), "Path(3,126,AB01)"},
      {"the end of the first instance ends it",
       Path({Node(1, 5, {1, 0, 0, 0}), {0x7F, 0x01, 4, 0}, Node(1, 5, {2, 0, 0, 0}), kEnd}),
       "Ctrl(0x1)"},
      {"a node longer than the bytes", Path({Node(1, 5, {1, 0, 0, 0}), {1, 5, 40, 0}}),
       "Ctrl(0x1)/..."},
      {"no end node", Path({Node(1, 5, {1, 0, 0, 0})}), "Ctrl(0x1)/..."},
  };
  for (const Case& test : cases) {
    EXPECT_EQ(DevicePathText(test.path), test.text) << test.what;
  }
}

}  // namespace
}  // namespace host::sim
