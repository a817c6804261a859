/*
 * Turns the board's parsed PCI description into live configuration spaces for one boot and writes
 * them out as text when the boot ends. Load and Finish fill and check board_, which stays the
 * source for each later boot. AttachMachine builds one ECAM window per segment from it and keeps
 * plain pointers to them in windows_. AttachCore takes the segments from those windows for the PCI
 * I/O provider, so it has to run after AttachMachine and before EndBoot empties the map.
 */
#include "Host/Devices/Pci/PciPart.h"

#include <stdexcept>

#include "Host/Board/PciIo/PciIoProvider.h"
#include "Host/Devices/Pci/BarMemory.h"
#include "Host/Devices/Pci/EcamWindow.h"
#include "Host/Devices/Pci/LspciDump.h"
#include "Host/Machine/Machine.h"

namespace host::pci {

PciPart::PciPart() = default;
PciPart::~PciPart() = default;

void PciPart::Load(std::string_view, const board::Json& value, const board::Where& where) {
  ReadPciSection(value, where, board_);
}

void PciPart::Finish() { CheckPciBoard(board_); }

void PciPart::AttachMachine(board::Boot& boot) {
  for (const auto& [number, spec] : board_.segments) Build(boot.machine, spec);
}

void PciPart::Build(Machine& machine, const SegmentSpec& spec) {
  EcamWindow& window = AddEcamWindow(machine, spec.ecam_base, spec.buses, spec.number, spec.root_bus);
  windows_[spec.number] = &window;
  for (const auto& [location, f] : spec.functions) {
    PciFunction& function = window.segment().Add(location, f.kind, f.identity);
    if (function.IsBridge()) function.SetBusNumbers(f.primary_bus, f.secondary_bus, f.subordinate_bus);
    // One register block serves all BARs of a function that ask for one. It is created at the
    // first such BAR, so a function whose BARs all have registers == 0 adds no block to the
    // machine.
    BarMemory* registers = nullptr;
    for (const BarSpec& bar : f.bars) {
      function.AddBar(bar.index, bar.bar);
      if (bar.address) function.SetBarAddress(bar.index, *bar.address);
      if (bar.registers == 0) continue;
      if (registers == nullptr) registers = &machine.Add<BarMemory>(machine, function.Name() + " registers");
      registers->AddRegion(bar.index, bar.registers);
      function.SetBarModel(bar.index, *registers);
    }
    if (f.power_management) AddPowerManagementCapability(function);
    if (f.pcie) AddPciExpressCapability(function, *f.pcie);
    if (f.aer) {
      bool root = f.pcie->port_type == PciePortType::kRootPort ||
                  f.pcie->port_type == PciePortType::kEventCollector;
      AddAerCapability(function, root);
    }
    if (f.ari_next_function) AddAriCapability(function, *f.ari_next_function);
    if (f.sriov) AddSriovCapability(function, *f.sriov);
  }
}

void PciPart::AttachCore(board::Boot& boot) {
  board::PciIoProvider::Config config;
  config.install_at = board_.pci_io_at;
  std::map<unsigned, PciSegment*> segments;
  for (const auto& [number, spec] : board_.segments) {
    segments[number] = &windows_.at(number)->segment();
    for (const auto& [location, f] : spec.functions) {
      if (f.pci_io) config.functions.push_back({number, location, f.pci_io_faults});
    }
  }
  // With no function marked for PCI I/O there is no provider, and pci_io() stays null for this
  // boot.
  if (config.functions.empty()) return;
  pci_io_ = std::make_unique<board::PciIoProvider>(*boot.core, std::move(segments), std::move(config));
}

void PciPart::DetachCore(board::Boot&) { pci_io_.reset(); }

void PciPart::EndBoot(board::Boot&, board::BootRecord& record) {
  for (const auto& [number, window] : windows_) {
    record.files.Add("pci/" + std::to_string(number) + ".txt", LspciDump(window->segment()));
  }
  // The dump above reads through these pointers, so they are dropped only after it.
  windows_.clear();
}

PciSegment& PciPart::segment(unsigned number) const {
  auto it = windows_.find(number);
  if (it == windows_.end()) throw std::out_of_range("the board has no PCI segment " + std::to_string(number));
  return it->second->segment();
}

}  // namespace host::pci
