/*
 * Serves one socket's PCIe register region from two stores. Read and Write pass each offset to
 * RootPortAt: when it names a port, the access goes to that port's PciFunction, otherwise to the
 * sparse words in registers_. BuildRootPorts creates the ports, in the constructor and again in
 * Reset. Tests set the link state from the model side, through SetLinkInfo in the word store and
 * SetDataLinkActive in configuration space. Dump lists the word store alone.
 */
#include "Host/Devices/Pcie/PcieController.h"

#include <cstdio>
#include <stdexcept>

#include "Host/Devices/Pci/PciCapabilities.h"
#include "Host/Machine/Machine.h"
#include "Host/Machine/MemoryMap.h"

namespace host {
namespace {

namespace mm = memory_map;

// The root ports' identity in this model: a PCI-to-PCI bridge of the
// stand-in vendor ID the model's boards use.
constexpr uint16_t kRootPortVendorId = 0x1F2E;
constexpr uint16_t kRootPortDeviceId = 0xA120;
constexpr uint32_t kRootPortClass = 0x060400;

// Indexed by socket. Root port n is device n on this bus, so port 11 of socket 1 is 128:11.0.
constexpr uint8_t kBusBases[mm::kSockets] = {0, 128, 192, 224};

// The PCI Express capability's place, and its registers the controller's
// view lets firmware program, with their sizes.
constexpr unsigned kPcieCapability = 0x40;
struct Programmable {
  unsigned offset;
  unsigned size;
};
// Root capabilities are the upper two bytes of the word at 0x5C. Opening just those leaves root
// control, the lower half, under the PCI layer's own rule.
constexpr Programmable kProgrammableCapabilities[] = {
    {kPcieCapability + 0x04, 4},  // device capabilities
    {kPcieCapability + 0x0C, 4},  // link capabilities
    {kPcieCapability + 0x14, 4},  // slot capabilities
    {kPcieCapability + 0x1E, 2},  // root capabilities
};
// From here on: port-logic and extended registers, plain storage.
constexpr unsigned kPortLogicFirst = 0x80;

// The lanes a root port can carry, by slot: cores 0 and 1, and core 2.
constexpr uint8_t kLaneCapacity[2][PcieController::kSlotsPerCore] = {
    {16, 2, 4, 2, 8, 2, 4, 2},
    {8, 2, 4, 2, 0, 0, 0, 0},
};

// A half-open range starting at first. In BlockName's table each block runs to the start of the
// next, so there is no gap from subctrl to the end of pcs[2].
struct Block {
  const char* name;
  uint64_t first;
  uint64_t size;
};

constexpr uint8_t kMaxLinkSpeed = 4;  // 16 GT/s

}  // namespace

uint8_t PcieController::BusBase(unsigned socket) {
  if (socket >= mm::kSockets) throw std::out_of_range("no such socket");
  return kBusBases[socket];
}

PcieController::PcieController(Machine& machine, unsigned socket)
    : Device(machine, "pcie " + std::to_string(socket)), socket_(socket) {
  // Must come before BuildRootPorts, which indexes kBusBases by socket_ without a check.
  if (socket >= mm::kSockets) throw std::out_of_range("no such socket");
  BuildRootPorts();
}

PcieController::~PcieController() = default;

AccessRules PcieController::Rules() {
  return AccessRules::Only(4, "PCIe controller registers are 32 bits wide and word aligned");
}

uint64_t PcieController::base() const { return mm::InSocket(mm::kPcieController, socket_).base; }

// The new segment replaces and destroys the old one, so references taken from RootPort or
// root_ports before a Reset are dead after it.
void PcieController::BuildRootPorts() {
  root_ports_ = std::make_unique<pci::PciSegment>(machine(), 0, kBusBases[socket_]);
  pci::Identity identity;
  identity.vendor_id = kRootPortVendorId;
  identity.device_id = kRootPortDeviceId;
  identity.class_code = kRootPortClass;
  for (unsigned n = 0; n < kRootPorts; ++n) {
    pci::PciFunction& port = root_ports_->Add({kBusBases[socket_], static_cast<uint8_t>(n), 0},
                                              pci::HeaderKind::kBridge, identity);
    pci::PcieCapability capability;
    capability.port_type = pci::PciePortType::kRootPort;
    capability.max_link_speed = kMaxLinkSpeed;
    // The comparison picks row 0 for cores 0 and 1 and row 1 for core 2: port 11 is slot 3 of row
    // 0, 2 lanes; port 16 is slot 0 of row 1, 8 lanes.
    capability.max_link_width = kLaneCapacity[n / kSlotsPerCore == 2][n % kSlotsPerCore];
    capability.link_speed = 0;
    capability.link_width = 0;
    capability.port_number = static_cast<uint8_t>(n);
    capability.slot = true;
    unsigned at = pci::AddPciExpressCapability(port, capability);
    // The programmable list and SetDataLinkActive address the capability by the fixed 0x40; were
    // it elsewhere, they would change the wrong registers.
    if (at != kPcieCapability) throw std::logic_error("the root port's PCI Express capability moved");
    pci::ConfigSpace& config = port.config();
    for (const Programmable& field : kProgrammableCapabilities) {
      uint32_t all = field.size == 4 ? 0xFFFFFFFFu : 0xFFFFu;
      config.SetWritable(field.offset, field.size, all);
    }
    for (unsigned offset = kPortLogicFirst; offset < pci::kConfigSize; offset += 4) {
      config.SetWritable(offset, 4, 0xFFFFFFFFu);
    }
  }
}

// Takes the offset apart by core, slot and place in the core port. For 0x2AD044, 0x9D044 past the
// first core: core 1 with 0x1D044 left, less 0x4000 is 0x19044, so slot 3 with 0x1044 left. That
// lies in 0x1000 to 0x1FFF, and the result is port 1 * 8 + 3 = 11.
std::optional<unsigned> PcieController::RootPortAt(uint64_t offset) {
  // The lower bound keeps the unsigned subtraction below from wrapping. The upper one cuts core 2
  // short, since the PCS blocks begin before its full stride ends.
  if (offset < kCoreGlobalFirst || offset >= kPcsFirst) return std::nullopt;
  uint64_t in_cores = offset - kCoreGlobalFirst;
  unsigned core = static_cast<unsigned>(in_cores / kCoreGlobalStride);
  uint64_t in_core = in_cores % kCoreGlobalStride;
  if (in_core < kCorePortInCore) return std::nullopt;
  unsigned slot = static_cast<unsigned>((in_core - kCorePortInCore) / kCorePortStride);
  uint64_t in_port = (in_core - kCorePortInCore) % kCorePortStride;
  unsigned n = core * kSlotsPerCore + slot;
  // Core 2 has four ports, so its slot 4 gives 20 and is left to the plain words.
  if (n >= kRootPorts) return std::nullopt;
  if (in_port < kRootPortConfigInCorePort || in_port >= kRootPortConfigInCorePort + kRootPortConfigSize) {
    return std::nullopt;
  }
  return n;
}

// The location must match the one BuildRootPorts adds the port at. With n checked first, At finds
// a function for it.
pci::PciFunction& PcieController::RootPort(unsigned n) const {
  CheckRootPort(n);
  return *root_ports_->At({kBusBases[socket_], static_cast<uint8_t>(n), 0});
}

// Reads the word store directly, past the root ports' configuration spaces. On socket 1, address
// 0x200148070110 is offset 0x110.
uint32_t PcieController::Word(uint64_t address) const {
  return static_cast<uint32_t>(registers_.Get(address - base()));
}

void PcieController::SetWord(uint64_t address, uint32_t value) { registers_.Set(address - base(), value); }

void PcieController::CheckRootPort(unsigned n) {
  if (n >= kRootPorts) throw std::out_of_range("no root port " + std::to_string(n));
}

// The word lies at 0x3060 in the core port, outside the configuration window, so firmware reads it
// from the same store.
void PcieController::SetLinkInfo(unsigned n, uint32_t word) {
  CheckRootPort(n);
  registers_.Set(CorePort(n) + kLinkInfo, word);
}

uint32_t PcieController::LinkInfo(unsigned n) const {
  CheckRootPort(n);
  return static_cast<uint32_t>(registers_.Get(CorePort(n) + kLinkInfo));
}

// Uses the model-side Set because a firmware write leaves link status alone. The other status bits
// are kept. Firmware reading the 32-bit word at 0x50 sees this bit as bit 29, as link status is
// the upper half.
void PcieController::SetDataLinkActive(unsigned n, bool active) {
  pci::ConfigSpace& config = RootPort(n).config();
  constexpr unsigned kLinkStatus = kPcieCapability + 0x12;
  constexpr uint32_t kDataLinkActive = 1u << 13;
  uint32_t status = config.Get(kLinkStatus, 2);
  config.Set(kLinkStatus, 2, active ? status | kDataLinkActive : status & ~kDataLinkActive);
}

std::string PcieController::BlockName(uint64_t offset) {
  char text[48];
  // Core ports lie inside the core_global blocks, so they are tried first: 0x2AF060 becomes
  // core_port[11]+0x3060, not an offset in core_global[1].
  for (unsigned n = 0; n < kRootPorts; ++n) {
    if (offset >= CorePort(n) && offset < CorePort(n) + kCorePortSize) {
      std::snprintf(text, sizeof(text), "core_port[%u]+0x%llx", n,
                    static_cast<unsigned long long>(offset - CorePort(n)));
      return text;
    }
  }
  // Innermost first: port_ctrl lies inside what apb_base reaches.
  const Block blocks[] = {
      {"pcs[2]", Pcs(2), kPcsStride},
      {"pcs[1]", Pcs(1), kPcsStride},
      {"pcs[0]", Pcs(0), kPcsStride},
      {"core_global[2]", CoreGlobal(2), kPcsFirst - CoreGlobal(2)},
      {"core_global[1]", CoreGlobal(1), kCoreGlobalStride},
      {"core_global[0]", CoreGlobal(0), kCoreGlobalStride},
      {"port_ctrl", kPortCtrl, kCoreGlobalFirst - kPortCtrl},
      {"ap_int", kApInt, kPortCtrl - kApInt},
      {"ap_dma", kApDma, kApInt - kApDma},
      {"ap_mg", kApMg, kApDma - kApMg},
      {"ap_iob_rx_odr", kApIobRxOdr, kApMg - kApIobRxOdr},
      {"ap_iob_rx_am", kApIobRxAm, kApIobRxOdr - kApIobRxAm},
      {"ap_iob_rx_com", kApIobRxCom, kApIobRxAm - kApIobRxCom},
      {"apb_base", kApb, kApIobRxCom - kApb},
      {"subctrl", kSubctrl, kApb - kSubctrl},
  };
  for (const Block& block : blocks) {
    if (offset >= block.first && offset < block.first + block.size) {
      std::snprintf(text, sizeof(text), "%s+0x%llx", block.name,
                    static_cast<unsigned long long>(offset - block.first));
      return text;
    }
  }
  // Past the last PCS block there is no name, and the bare offset is given.
  std::snprintf(text, sizeof(text), "0x%llx", static_cast<unsigned long long>(offset));
  return text;
}

std::string PcieController::Dump() const {
  std::string text;
  for (const auto& [offset, value] : registers_.words()) {
    char line[96];
    std::snprintf(line, sizeof(line), "%s 0x%012llx %s 0x%08x\n", Name().c_str(),
                  static_cast<unsigned long long>(base() + offset), BlockName(offset).c_str(), value);
    text += line;
  }
  return text;
}

uint64_t PcieController::Read(uint64_t offset, unsigned width) {
  if (auto n = RootPortAt(offset)) {
    return RootPort(*n).ConfigRead(static_cast<unsigned>(offset - RootPortConfig(*n)), width);
  }
  return registers_.Read(offset, width);
}

// A configuration write returns before the word store, which is why it doesn't show up in Dump.
// Rules lets only 4-byte accesses through, so narrowing the value loses nothing.
void PcieController::Write(uint64_t offset, unsigned width, uint64_t value) {
  if (auto n = RootPortAt(offset)) {
    RootPort(*n).ConfigWrite(static_cast<unsigned>(offset - RootPortConfig(*n)), width,
                             static_cast<uint32_t>(value));
    return;
  }
  registers_.Write(offset, width, value);
}

void PcieController::Reset() {
  registers_.Clear();
  BuildRootPorts();
}

PcieController& AddPcieController(Machine& machine, unsigned socket) {
  // The constructor throws for a bad socket, so nothing is mapped on the bus in that case.
  auto& controller = machine.Add<PcieController>(machine, socket);
  mm::Window region = mm::InSocket(mm::kPcieController, socket);
  machine.bus().AddDevice(region.base, region.size, controller, PcieController::Rules());
  return controller;
}

}  // namespace host
