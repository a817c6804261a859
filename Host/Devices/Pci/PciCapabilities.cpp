/*
 * Writes the register contents and access masks of PCI capabilities into a function's
 * configuration space. The Add functions first have PciFunction reserve and link an entry, then
 * address its registers as offsets from the base that call returns; a failed reservation throws
 * before the other registers are touched. AddPciExpressCapability hands the link status to
 * SetPcieLinkStatus, which a model can call again later and which looks the entry up in the list
 * itself. No state is kept here beyond the configuration space.
 */
#include "Host/Devices/Pci/PciCapabilities.h"

#include <bit>
#include <stdexcept>

namespace host::pci {
namespace {

// The PCI Express capability's registers, from its start.
constexpr unsigned kPcieCapabilities = 0x02;
constexpr unsigned kDeviceCapabilities = 0x04;
constexpr unsigned kDeviceControl = 0x08;
constexpr unsigned kDeviceStatus = 0x0A;
constexpr unsigned kLinkCapabilities = 0x0C;
constexpr unsigned kLinkControl = 0x10;
constexpr unsigned kLinkStatus = 0x12;
constexpr unsigned kSlotCapabilities = 0x14;
constexpr unsigned kSlotControl = 0x18;
constexpr unsigned kSlotStatus = 0x1A;
constexpr unsigned kRootControl = 0x1C;
constexpr unsigned kRootStatus = 0x20;
constexpr unsigned kDeviceCapabilities2 = 0x24;
constexpr unsigned kDeviceControl2 = 0x28;
constexpr unsigned kLinkCapabilities2 = 0x2C;
constexpr unsigned kLinkControl2 = 0x30;
constexpr unsigned kLinkStatus2 = 0x32;
constexpr unsigned kPcieSize = 0x3C;

constexpr uint16_t kLinkStatusSlotClock = 1u << 12;
constexpr uint16_t kLinkStatusDataLinkActive = 1u << 13;
constexpr uint16_t kLinkStatusBandwidthChanges = 0xC000;
constexpr uint32_t kLinkCapDataLinkActiveReporting = 1u << 20;
constexpr uint32_t kDeviceCap2AriForwarding = 1u << 5;
constexpr uint16_t kSlotStatusPresence = 1u << 6;

// Upstream ports and the bridge types answer false, so they get the same masks as endpoints below.
bool IsDownstreamPort(PciePortType type) {
  return type == PciePortType::kRootPort || type == PciePortType::kDownstreamPort;
}

// Device control as a function leaves reset: relaxed ordering and no
// snoop on, 128-byte payloads, 512-byte read requests.
constexpr uint16_t kDeviceControlReset = 0x2810;

}  // namespace

unsigned AddPciExpressCapability(PciFunction& function, const PcieCapability& cap) {
  ConfigSpace& config = function.config();
  unsigned base = function.AppendCapability(kCapPciExpress, kPcieSize);
  bool port = IsDownstreamPort(cap.port_type);
  bool slot = port && cap.slot;

  // Version 2 sits in bits 0-3, the port type from bit 4 and the slot flag in bit 8: a root port
  // with a slot gives 0x142.
  config.Set(base + kPcieCapabilities, 2,
             2u | (static_cast<uint32_t>(cap.port_type) << 4) | (slot ? 1u << 8 : 0));
  // The field is log2(bytes) - 7, so 128 gives 0, 256 gives 1 and 4096 gives 5. max_payload must
  // be a power of two of at least 128.
  uint32_t payload_code = static_cast<uint32_t>(std::countr_zero(unsigned{cap.max_payload}) - 7);
  uint32_t device_caps = payload_code | (1u << 5) | (1u << 15);  // extended tags, role-based errors
  if (cap.port_type == PciePortType::kEndpoint) device_caps |= 1u << 28;  // function-level reset
  config.Set(base + kDeviceCapabilities, 4, device_caps);
  config.Set(base + kDeviceControl, 2, kDeviceControlReset);
  // Outside root and downstream ports bit 15 stays read only; on an endpoint it is the bit that
  // starts a function-level reset, and it keeps reading 0.
  config.SetWritable(base + kDeviceControl, 2, port ? 0xFFFF : 0x7FFF);
  config.SetWriteOneToClear(base + kDeviceStatus, 2, 0x000F);

  // Speed 3, width 16 and port 1 give 0x01000D03; 0xC00 of that is the two power-state bits 10 and
  // 11.
  uint32_t link_caps = cap.max_link_speed | (uint32_t{cap.max_link_width} << 4) | (3u << 10) |
                       (uint32_t{cap.port_number} << 24);
  if (port) link_caps |= kLinkCapDataLinkActiveReporting;
  config.Set(base + kLinkCapabilities, 4, link_caps);
  // Retrain (bit 5) reads as 0: a model that retrains hooks the write.
  config.SetWritable(base + kLinkControl, 2, port ? 0x0FDB : 0x0FCB);
  // This needs the entry already linked by AppendCapability, since the callee finds it by walking
  // the list.
  SetPcieLinkStatus(function, cap.link_speed, cap.link_width, cap.data_link_active);
  config.SetWriteOneToClear(base + kLinkStatus, 2, kLinkStatusBandwidthChanges);

  if (slot) {
    config.Set(base + kSlotCapabilities, 4, uint32_t{cap.slot_number} << 19);
    config.SetWritable(base + kSlotControl, 2, 0x1FFF);
    // Presence is derived from the link just this once. SetPcieLinkStatus leaves the slot status
    // alone, so a model whose link changes must update presence itself.
    config.Set(base + kSlotStatus, 2, cap.data_link_active ? kSlotStatusPresence : 0);
    // The mask leaves out bit 6, so a write cannot clear the presence state along with the change
    // bits.
    config.SetWriteOneToClear(base + kSlotStatus, 2, 0x011F);
  }
  if (cap.port_type == PciePortType::kRootPort) {
    config.SetWritable(base + kRootControl, 2, 0x001F);
    config.SetWriteOneToClear(base + kRootStatus, 4, 1u << 16);
  }

  uint32_t device_caps2 = 0x1Fu;  // completion timeout ranges A-D, disable supported
  if (port) device_caps2 |= kDeviceCap2AriForwarding;
  config.Set(base + kDeviceCapabilities2, 4, device_caps2);
  // Bit 5 enables ARI forwarding and is writable just where the capability bit above advertises
  // it.
  config.SetWritable(base + kDeviceControl2, 2, port ? 0x07FF : 0x07DF);

  uint32_t speeds = 0;
  // Bit n stands for speed n and bit 0 stays clear: a maximum of 3 gives 0x0E.
  for (unsigned speed = 1; speed <= cap.max_link_speed; ++speed) speeds |= 1u << speed;
  config.Set(base + kLinkCapabilities2, 4, speeds);
  config.Set(base + kLinkControl2, 2, cap.max_link_speed);
  config.SetWritable(base + kLinkControl2, 2, 0xFFFF);
  config.SetWriteOneToClear(base + kLinkStatus2, 2, 1u << 5);
  return base;
}

// Rebuilds both link status registers from the arguments, so the bandwidth change bits are written
// as 0 too. Speed 2, width 4 and an active data link give 0x3042.
void SetPcieLinkStatus(PciFunction& function, uint8_t speed, uint8_t width, bool data_link_active) {
  auto base = function.FindCapability(kCapPciExpress);
  if (!base) throw std::logic_error(function.Name() + " has no PCI Express capability");
  ConfigSpace& config = function.config();
  uint32_t status = speed | (uint32_t{width} << 4) | kLinkStatusSlotClock;
  if (data_link_active) status |= kLinkStatusDataLinkActive;
  config.Set(*base + kLinkStatus, 2, status);
  // Equalisation is complete on a link trained at 8 GT/s or faster.
  config.Set(*base + kLinkStatus2, 2, speed >= 3 ? 0x1E : 0);
}

unsigned AddPowerManagementCapability(PciFunction& function) {
  ConfigSpace& config = function.config();
  unsigned base = function.AppendCapability(kCapPowerManagement, 8);
  config.Set(base + 2, 2, 0x0003);  // version 3
  config.Set(base + 4, 2, 1u << 3);  // no soft reset from D3hot
  // Bits 0 and 1 hold the power state, bit 8 the PME enable. A write is just stored here; a model
  // that reacts to D3hot hooks it.
  config.SetWritable(base + 4, 2, 0x0103);
  config.SetWriteOneToClear(base + 4, 2, 0x8000);
  return base;
}

unsigned AddAerCapability(PciFunction& function, bool root_registers) {
  ConfigSpace& config = function.config();
  unsigned base = function.AppendExtendedCapability(kExtCapAer, 2, root_registers ? 0x38 : 0x2C);
  // The status, mask and severity registers share one bit layout, so one constant keeps each
  // reportable error maskable as well.
  constexpr uint32_t kUncorrectable = 0x03FFF030;
  constexpr uint32_t kCorrectable = 0x0000F1C1;
  config.SetWriteOneToClear(base + 0x04, 4, kUncorrectable);
  config.SetWritable(base + 0x08, 4, kUncorrectable);
  // Data link protocol, surprise down, flow control, receiver overflow and
  // malformed TLPs are fatal after reset.
  config.Set(base + 0x0C, 4, 0x00062030);
  config.SetWritable(base + 0x0C, 4, kUncorrectable);
  config.SetWriteOneToClear(base + 0x10, 4, kCorrectable);
  config.Set(base + 0x14, 4, 1u << 13);  // advisory non-fatal masked
  config.SetWritable(base + 0x14, 4, kCorrectable);
  config.Set(base + 0x18, 4, (1u << 5) | (1u << 7));  // ECRC generation and check capable
  config.SetWritable(base + 0x18, 4, (1u << 6) | (1u << 8));
  // These registers start at 0x2C, where the shorter entry ends; without this test their masks
  // would fall outside the reserved bytes.
  if (root_registers) {
    config.SetWritable(base + 0x2C, 4, 0x7);
    config.SetWriteOneToClear(base + 0x30, 4, 0x7F);
  }
  return base;
}

unsigned AddAriCapability(PciFunction& function, uint8_t next_function) {
  ConfigSpace& config = function.config();
  unsigned base = function.AppendExtendedCapability(kExtCapAri, 1, 8);
  // The next function number is the upper byte: 3 is stored as 0x0300, and 0 ends the chain.
  config.Set(base + 4, 2, uint32_t{next_function} << 8);
  config.SetWritable(base + 6, 2, 0x0073);
  return base;
}

unsigned AddSriovCapability(PciFunction& function, const SriovCapability& cap) {
  ConfigSpace& config = function.config();
  unsigned base = function.AppendExtendedCapability(kExtCapSriov, 1, 0x40);
  config.SetWritable(base + 0x08, 2, 0x001F);
  config.SetWriteOneToClear(base + 0x0A, 2, 0x0001);
  config.Set(base + 0x0C, 2, cap.initial_vfs);
  config.Set(base + 0x0E, 2, cap.total_vfs);
  config.SetWritable(base + 0x10, 2, 0xFFFF);
  // Virtual function n, counted from 1, has the routing ID of this function + offset + (n - 1) *
  // stride; offset 16 and stride 1 put the third at +18.
  config.Set(base + 0x14, 2, cap.first_vf_offset);
  config.Set(base + 0x16, 2, cap.vf_stride);
  config.Set(base + 0x1A, 2, cap.vf_device_id);
  // Bit n stands for pages of 2^(n + 12) bytes, so bit 4 is 64K.
  config.Set(base + 0x1C, 4, 0x553);  // 4K, 8K, 64K, 256K, 1M and 4M pages
  config.Set(base + 0x20, 4, 0x1);    // 4K system pages
  config.SetWritable(base + 0x20, 4, 0xFFFFFFFF);
  return base;
}

}  // namespace host::pci
