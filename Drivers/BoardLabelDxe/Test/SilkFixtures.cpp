/*
 * Builds label files as text, from the inside out: Pcie and Mem put their members through Object,
 * LabelFile joins the elements into arrays, and LabelFileRaw sets the arrays into the root object.
 * Only names and strings pass through Quote; other values go in as the JSON text they are given.
 * Nothing is checked on the way, so a test can build wrong types, repeated members and numbers out
 * of range with the same functions. No state is kept between calls.
 */
#include "SilkFixtures.h"

#include <cstdio>

namespace silk_fixtures {

// Only quotes and backslashes are escaped, so a"b becomes "a\"b"; control characters would go in
// as they are and must not be passed.
std::string Quote(std::string_view value) {
  std::string quoted = "\"";
  for (char c : value) {
    if (c == '"' || c == '\\') quoted += '\\';
    quoted += c;
  }
  return quoted + "\"";
}

// Repeated names are all written, in order, which lets a test see which one the driver takes.
std::string Object(const std::vector<Member>& members) {
  std::string text = "{";
  for (size_t i = 0; i < members.size(); ++i) {
    text += (i == 0 ? "" : ", ") + Quote(members[i].first) + ": " + members[i].second;
  }
  return text + "}";
}

// The numbers are ints so that values beyond a byte, such as 257, can be written.
std::string Pcie(int socket, int root_port, std::string_view type, int slot,
                 std::optional<std::string_view> silk) {
  std::vector<Member> members = {{"SocketId", std::to_string(socket)},
                                 {"RootPortDeviceId", std::to_string(root_port)},
                                 {"DeviceType", Quote(type)},
                                 {"SlotId", std::to_string(slot)}};
  // Without a label the member is missing altogether, not empty, and the driver has to make up its
  // own.
  if (silk) members.emplace_back("Silk", Quote(*silk));
  return Object(members);
}

std::string Mem(int socket, int logical, int physical, int dimm, std::optional<std::string_view> silk) {
  std::vector<Member> members = {{"SocketId", std::to_string(socket)},
                                 {"LogicalChannelId", std::to_string(logical)},
                                 {"PhysicalChannelId", std::to_string(physical)},
                                 {"DimmId", std::to_string(dimm)}};
  if (silk) members.emplace_back("Silk", Quote(*silk));
  return Object(members);
}

namespace {

// An empty list gives "[]", which is an array without elements and not a missing one.
std::string Array(const std::vector<std::string>& elements) {
  std::string text = "[";
  for (size_t i = 0; i < elements.size(); ++i) text += (i == 0 ? "\n    " : ",\n    ") + elements[i];
  return text + (elements.empty() ? "]" : "\n  ]");
}

}  // namespace

std::string LabelFileRaw(const std::optional<std::string>& pcie, const std::optional<std::string>& memory) {
  std::vector<Member> members;
  if (pcie) members.emplace_back("PCIeSilk", *pcie);
  if (memory) members.emplace_back("MemSilk", *memory);
  std::string text = "{";
  for (size_t i = 0; i < members.size(); ++i) {
    text += (i == 0 ? "\n  " : ",\n  ") + Quote(members[i].first) + ": " + members[i].second;
  }
  return text + "\n}\n";
}

std::string LabelFile(const std::optional<std::vector<std::string>>& pcie,
                      const std::optional<std::vector<std::string>>& memory) {
  std::optional<std::string> pcie_text, memory_text;
  if (pcie) pcie_text = Array(*pcie);
  if (memory) memory_text = Array(*memory);
  return LabelFileRaw(pcie_text, memory_text);
}

// The letter is the logical channel counted from A: socket 1, channel 2, DIMM 0 is "CPU1_C0".
std::string FullFileDimmLabel(int socket, int logical, int dimm) {
  char label[16];
  std::snprintf(label, sizeof(label), "CPU%d_%c%d", socket, 'A' + logical, dimm);
  return label;
}

std::string FullTwoSocketFile() {
  std::vector<std::string> pcie;
  // SlotId counts from 1 in the file, for slots and bays separately, and runs on over both
  // sockets.
  int slot = 1;
  int bay = 1;
  for (int socket = 0; socket < 2; ++socket) {
    for (int port : {0, 4, 8}) {
      pcie.push_back(Pcie(socket, port, "PCIe", slot, "CPU" + std::to_string(socket) + " SLOT" +
                                                          std::to_string(slot) + " x16"));
      ++slot;
    }
    for (int port = 12; port < 16; ++port) {
      // The label counts from 0, so SlotId 1 is "NVMe BAY0".
      pcie.push_back(Pcie(socket, port, "NVMe", bay, "NVMe BAY" + std::to_string(bay - 1)));
      ++bay;
    }
  }
  pcie.push_back(Pcie(0, 16, "OCP", 1, "OCP 3.0 SLOT"));

  std::vector<std::string> memory;
  for (int socket = 0; socket < 2; ++socket) {
    for (int logical = 0; logical < 8; ++logical) {
      for (int dimm = 0; dimm < 2; ++dimm) {
        // Reversed channels make a mix-up of logical and physical visible.
        memory.push_back(Mem(socket, logical, 7 - logical, dimm, FullFileDimmLabel(socket, logical, dimm)));
      }
    }
  }
  return LabelFile(pcie, memory);
}

std::string WithByteOrderMark(std::string_view text) { return "\xEF\xBB\xBF" + std::string(text); }

// Depth 3 gives {"PCIeSilk": [[]]}. The depth must be at least 2, since with 1 the member would
// have no value.
std::string NestedFile(unsigned depth) {
  unsigned arrays = depth - 1;
  return "{\"PCIeSilk\": " + std::string(arrays, '[') + std::string(arrays, ']') + "}";
}

}  // namespace silk_fixtures
