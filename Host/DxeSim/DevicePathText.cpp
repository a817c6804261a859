/*
 * Turns the bytes of a device path into text by walking node by node from the front.
 * DevicePathText checks each node's length against the bytes that remain, then hands NodeText a
 * Node, a view of the data past the header that points into the caller's vector. NodeText picks a
 * form by type and subtype and falls back to a hex dump. Fields are read through Node::At, which
 * checks bounds, so a node with too little data still gives text.
 */
#include "Host/DxeSim/DevicePathText.h"

#include <Protocol/DevicePath.h>

#include <cstdio>
#include <cstring>

#include "Host/DxeCore/Runtime/VariableStore.h"

namespace host::sim {
namespace {

constexpr size_t kHeader = sizeof(EFI_DEVICE_PATH_PROTOCOL);
// The low half 0x41D0 is the compressed vendor code "PNP" and the high half is the product number,
// here 0x0A03.
constexpr uint32_t kPciRootHid = 0x0A0341D0;   // PNP0A03
constexpr uint32_t kPcieRootHid = 0x0A0841D0;  // PNP0A08

// One node's data, past its header.
struct Node {
  uint8_t type;
  uint8_t sub_type;
  const uint8_t* data;
  size_t size;

  // Copies with memcpy because nodes are packed and a field may not be aligned for T. A field that
  // doesn't fit whole in the data reads as zero.
  template <typename T>
  T At(size_t offset) const {
    T value{};
    if (offset + sizeof(T) <= size) std::memcpy(&value, data + offset, sizeof(T));
    return value;
  }
};

std::string HexNumber(uint64_t value) {
  // The longest result is "0x", sixteen digits and the terminator, 19 bytes.
  char text[24];
  std::snprintf(text, sizeof(text), "0x%llX", static_cast<unsigned long long>(value));
  return text;
}

std::string HexBytes(const uint8_t* data, size_t size) {
  std::string text;
  char pair[3];
  for (size_t i = 0; i < size; i++) {
    std::snprintf(pair, sizeof(pair), "%02X", data[i]);
    text += pair;
  }
  return text;
}

// VenHw(GUID) and its kin, with the vendor data after the GUID if any.
std::string Vendor(const char* name, const Node& node) {
  if (node.size < sizeof(EFI_GUID)) return std::string(name) + "()";
  std::string text = std::string(name) + "(" + dxe::GuidText(node.At<EFI_GUID>(0));
  if (node.size > sizeof(EFI_GUID)) {
    text += "," + HexBytes(node.data + sizeof(EFI_GUID), node.size - sizeof(EFI_GUID));
  }
  return text + ")";
}

std::string Acpi(const Node& node) {
  uint32_t hid = node.At<uint32_t>(0);
  uint32_t uid = node.At<uint32_t>(4);
  if (hid == kPciRootHid) return "PciRoot(" + HexNumber(uid) + ")";
  if (hid == kPcieRootHid) return "PcieRoot(" + HexNumber(uid) + ")";
  char text[32];
  // Any other PNP id prints its product number: 0x050141D0 with uid 0 becomes "Acpi(PNP0501,0x0)".
  // Ids of other vendors are shown raw.
  if ((hid & PNP_EISA_ID_MASK) == PNP_EISA_ID_CONST) {
    std::snprintf(text, sizeof(text), "Acpi(PNP%04X,", EISA_ID_TO_NUM(hid));
  } else {
    std::snprintf(text, sizeof(text), "Acpi(0x%08X,", hid);
  }
  return text + HexNumber(uid) + ")";
}

std::string FilePath(const Node& node) {
  std::string text;
  for (size_t offset = 0; offset + 2 <= node.size; offset += 2) {
    char16_t c = node.At<char16_t>(offset);
    if (c == u'\0') break;
    // The text stays ASCII; each UTF-16 unit from 0x80 up becomes one '?', so a surrogate pair
    // gives two.
    text.push_back(c < 0x80 ? static_cast<char>(c) : '?');
  }
  return text;
}

std::string NodeText(const Node& node) {
  switch (node.type) {
    case HARDWARE_DEVICE_PATH:
      switch (node.sub_type) {
        case HW_PCI_DP:
          // The node stores function before device, while the text puts device first: data 00 01
          // gives "Pci(0x1,0x0)".
          return "Pci(" + HexNumber(node.At<uint8_t>(1)) + "," + HexNumber(node.At<uint8_t>(0)) +
                 ")";
        case HW_MEMMAP_DP:
          return "MemoryMapped(" + HexNumber(node.At<uint32_t>(0)) + "," +
                 HexNumber(node.At<uint64_t>(4)) + "," + HexNumber(node.At<uint64_t>(12)) + ")";
        case HW_VENDOR_DP: return Vendor("VenHw", node);
        case HW_CONTROLLER_DP: return "Ctrl(" + HexNumber(node.At<uint32_t>(0)) + ")";
      }
      break;
    case ACPI_DEVICE_PATH:
      if (node.sub_type == ACPI_DP) return Acpi(node);
      break;
    case MESSAGING_DEVICE_PATH:
      if (node.sub_type == MSG_VENDOR_DP) return Vendor("VenMsg", node);
      break;
    case MEDIA_DEVICE_PATH:
      if (node.sub_type == MEDIA_VENDOR_DP) return Vendor("VenMedia", node);
      if (node.sub_type == MEDIA_FILEPATH_DP) return FilePath(node);
      break;
  }
  std::string text = "Path(" + std::to_string(node.type) + "," + std::to_string(node.sub_type);
  if (node.size != 0) text += "," + HexBytes(node.data, node.size);
  return text + ")";
}

}  // namespace

std::string DevicePathText(const std::vector<uint8_t>& path) {
  std::string text;
  size_t offset = 0;
  while (offset + kHeader <= path.size()) {
    const uint8_t* start = path.data() + offset;
    if (start[0] == END_DEVICE_PATH_TYPE) return text;
    size_t length = start[2] | static_cast<size_t>(start[3]) << 8;
    // The length counts the header too. A value under 4 would make the data size wrap around
    // below, and zero would keep the loop on the same node forever.
    if (length < kHeader || offset + length > path.size()) break;
    if (!text.empty()) text += "/";
    text += NodeText(Node{start[0], start[1], start + kHeader, length - kHeader});
    offset += length;
  }
  // Reached whenever no end node was found, even if every node before was whole; an empty vector
  // therefore gives "...", while a lone end node gives "".
  return text + (text.empty() ? "..." : "/...");
}

}  // namespace host::sim
