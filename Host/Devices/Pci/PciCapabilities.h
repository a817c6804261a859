// Builders of the capabilities the platform's functions carry: each
// appends one entry to its list (PciFunction::AppendCapability or
// AppendExtendedCapability), fills the registers a driver reads, and sets
// which bits firmware may write and which clear on a write of 1. Each
// returns the entry's offset.
//
// A later model adds a capability of its own the same way: append an
// entry of its size, Set its registers, set their masks, and hook the
// writes it gives behaviour to.

#pragma once

#include <cstdint>

#include "Host/Devices/Pci/PciFunction.h"

namespace host::pci {

// The PCI Express device/port type, as the capability encodes it.
enum class PciePortType : uint8_t {
  kEndpoint = 0x0,
  kLegacyEndpoint = 0x1,
  kRootPort = 0x4,
  kUpstreamPort = 0x5,
  kDownstreamPort = 0x6,
  kPcieToPciBridge = 0x7,
  kPciToPcieBridge = 0x8,
  kIntegratedEndpoint = 0x9,
  kEventCollector = 0xA,
};

struct PcieCapability {
  PciePortType port_type = PciePortType::kEndpoint;
  // Link capabilities: speed 1 (2.5 GT/s) to 6 (64 GT/s), width in lanes.
  uint8_t max_link_speed = 1;
  uint8_t max_link_width = 1;
  // Link status: what the link trained to.
  uint8_t link_speed = 1;
  uint8_t link_width = 1;
  // The data link layer is up (link status bit 13); ports report it.
  bool data_link_active = false;
  uint8_t port_number = 0;
  // Device capabilities: 128 to 4096 bytes.
  uint16_t max_payload = 256;
  // A slot behind a root or downstream port, with its physical number.
  bool slot = false;
  uint16_t slot_number = 0;
};

// Ports: the link and slot control, the root registers of a root port.
unsigned AddPciExpressCapability(PciFunction& function, const PcieCapability& capability);

// The link speed and width the function's link trained to (link status),
// for a model whose link changes.
void SetPcieLinkStatus(PciFunction& function, uint8_t speed, uint8_t width, bool data_link_active);

// Power management (D0 and D3hot, no PME).
unsigned AddPowerManagementCapability(PciFunction& function);

// Advanced error reporting; root ports and event collectors have the
// root error registers as well.
unsigned AddAerCapability(PciFunction& function, bool root_registers);

// Alternative routing-ID interpretation, with the next function number.
unsigned AddAriCapability(PciFunction& function, uint8_t next_function);

struct SriovCapability {
  uint16_t initial_vfs = 0;
  uint16_t total_vfs = 0;
  uint16_t first_vf_offset = 1;
  uint16_t vf_stride = 1;
  uint16_t vf_device_id = 0;
};
unsigned AddSriovCapability(PciFunction& function, const SriovCapability& capability);

}  // namespace host::pci
