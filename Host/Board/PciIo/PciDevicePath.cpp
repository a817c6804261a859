/*
 * Builds a device path as one run of bytes: the root node, the hops in the order given, then the
 * end node. The length is 12 + 6 per hop + 4, so a function behind one bridge has two hops and 28
 * bytes.
 */
#include "Host/Board/PciIo/PciDevicePath.h"

#include <Protocol/DevicePath.h>


namespace host::board {
namespace {

// The PCI Express root bridge's plug-and-play ID.
constexpr UINT32 kPciExpressRootBridge = 0x0A08;

// Takes the node by value, fills in its header and appends its raw bytes. The length is stored low
// byte first and covers the header too, which is how a reader finds the next node.
template <typename Node>
void Append(std::vector<uint8_t>& bytes, Node node, UINT8 type, UINT8 sub_type) {
  node.Header.Type = type;
  node.Header.SubType = sub_type;
  node.Header.Length[0] = static_cast<UINT8>(sizeof(Node));
  node.Header.Length[1] = static_cast<UINT8>(sizeof(Node) >> 8);
  const auto* raw = reinterpret_cast<const uint8_t*>(&node);
  bytes.insert(bytes.end(), raw, raw + sizeof(Node));
}

}  // namespace

std::vector<uint8_t> PciDevicePath(unsigned segment, const std::vector<const pci::PciFunction*>& hops) {
  std::vector<uint8_t> bytes;
  ACPI_HID_DEVICE_PATH root{};
  root.HID = EISA_PNP_ID(kPciExpressRootBridge);
  root.UID = segment;
  Append(bytes, root, ACPI_DEVICE_PATH, ACPI_DP);
  for (const pci::PciFunction* hop : hops) {
    PCI_DEVICE_PATH node{};
    node.Device = hop->location().device;
    node.Function = hop->location().function;
    Append(bytes, node, HARDWARE_DEVICE_PATH, HW_PCI_DP);
  }
  const EFI_DEVICE_PATH_PROTOCOL end = {END_DEVICE_PATH_TYPE, END_ENTIRE_DEVICE_PATH_SUBTYPE,
                                       {END_DEVICE_PATH_LENGTH, 0}};
  const auto* raw = reinterpret_cast<const uint8_t*>(&end);
  bytes.insert(bytes.end(), raw, raw + sizeof(end));
  return bytes;
}

}  // namespace host::board
