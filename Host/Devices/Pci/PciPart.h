// The PCI layer as a board part. Board section "pci": the segments, each
// with its ECAM window and its functions by location (identity, header,
// bus numbers of a bridge, BARs with an optional register block behind
// them, capabilities), and which functions the platform's PCI bus driver
// enumerated (their PCI I/O instances, installed at the start of the boot
// or when the protocol "pciIoAt" names appears). A later file of an
// extends chain replaces a segment of the same number, a function of the
// same location, and pciIoAt.
//
// PCI is reset with the machine: every boot builds the configuration
// spaces afresh from the board, whatever the boot before wrote. At the end
// of each boot, pci/<segment>.txt holds every function's configuration
// space in the form `lspci -F` reads.

#pragma once

#include <map>
#include <memory>

#include "Host/Board/BoardPart.h"
#include "Host/Devices/Pci/PciBoardFile.h"

namespace host::board {
class PciIoProvider;
}

namespace host::pci {

class EcamWindow;

class PciPart : public board::BoardPart {
 public:
  PciPart();
  ~PciPart() override;

  std::string_view Name() const override { return "pci"; }
  std::vector<std::string_view> Sections() const override { return {"pci"}; }
  void Load(std::string_view key, const board::Json& value, const board::Where& where) override;
  void Finish() override;
  void AttachMachine(board::Boot& boot) override;
  void AttachCore(board::Boot& boot) override;
  void DetachCore(board::Boot& boot) override;
  void EndBoot(board::Boot& boot, board::BootRecord& record) override;

  // The boot running: a segment's functions, and the PCI I/O instances
  // (from AttachCore until DetachCore).
  PciSegment& segment(unsigned number) const;
  board::PciIoProvider* pci_io() const { return pci_io_.get(); }

 private:
  void Build(Machine& machine, const SegmentSpec& spec);

  PciBoard board_;
  std::map<unsigned, EcamWindow*> windows_;
  std::unique_ptr<board::PciIoProvider> pci_io_;
};

}  // namespace host::pci
