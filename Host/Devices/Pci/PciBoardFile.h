// The "pci" section of a board file as the PCI part reads it: the
// segments with their ECAM windows and their functions, and when the PCI
// I/O instances of the functions the platform's bus driver enumerated are
// installed. docs/board-profiles.md lists the keys.

#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "Host/Board/BoardValues.h"
#include "Host/Board/PciIo/PciIoInstance.h"
#include "Host/Devices/Pci/PciCapabilities.h"

namespace host::pci {

struct BarSpec {
  unsigned index = 0;
  Bar bar;
  std::optional<uint64_t> address;  // none: 0, as after reset
  uint64_t registers = 0;            // read-back bytes behind the BAR from offset 0
};

struct FunctionSpec {
  PciLocation location;
  HeaderKind kind = HeaderKind::kEndpoint;
  Identity identity;
  uint8_t primary_bus = 0;
  uint8_t secondary_bus = 0;
  uint8_t subordinate_bus = 0;
  std::vector<BarSpec> bars;
  std::optional<PcieCapability> pcie;
  bool power_management = false;
  bool aer = false;
  std::optional<uint8_t> ari_next_function;
  std::optional<SriovCapability> sriov;
  bool pci_io = false;  // the bus driver enumerated it
  std::vector<board::PciIoFault> pci_io_faults;
};

struct SegmentSpec {
  unsigned number = 0;
  uint64_t ecam_base = 0;
  unsigned buses = 256;
  uint8_t root_bus = 0;
  std::map<PciLocation, FunctionSpec> functions;  // a later entry replaces one at its location
  std::string file;                               // where it was given, for Finish's messages
};

struct PciBoard {
  std::map<unsigned, SegmentSpec> segments;  // a later entry replaces one of its number
  std::optional<EFI_GUID> pci_io_at;         // none: before the first driver
};

// Reads one file's section into board (the base's first, then this one).
void ReadPciSection(const board::Json& section, const board::Where& where, PciBoard& board);
// Checks across segments: their ECAM windows do not overlap.
void CheckPciBoard(const PciBoard& board);

}  // namespace host::pci
