// The platform's PCI bus driver as far as device drivers see it: the PCI
// I/O instances of the functions it enumerated, installed into a DXE core
// at one point of the boot. With no protocol named they are installed at
// once (before the first driver runs); with one, when that protocol is
// installed (a protocol notify of the model), as a bus driver enumerates
// once the root ports are up. A function that does not answer from the
// root bus then gets no instance: a kDevice fault says so.
//
// The provider must go before the core it installed into; the instances
// are uninstalled with it.

#pragma once

#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "Host/Board/PciIo/PciIoInstance.h"

namespace host::board {

class PciIoProvider {
 public:
  struct Function {
    unsigned segment = 0;
    pci::PciLocation location;
    std::vector<PciIoFault> faults;
  };
  struct Config {
    std::optional<EFI_GUID> install_at;  // none: at once
    std::vector<Function> functions;
  };

  PciIoProvider(dxe::DxeCore& core, std::map<unsigned, pci::PciSegment*> segments, Config config);
  ~PciIoProvider();
  PciIoProvider(const PciIoProvider&) = delete;
  PciIoProvider& operator=(const PciIoProvider&) = delete;

  bool installed() const { return installed_; }
  // The instances in the board's order; the one of a function, or nullptr.
  const std::vector<std::unique_ptr<PciIoInstance>>& instances() const { return instances_; }
  PciIoInstance* Find(unsigned segment, pci::PciLocation location) const;

 private:
  static void EFIAPI OnProtocol(EFI_EVENT event, void* context);
  void Install();

  dxe::DxeCore& core_;
  std::map<unsigned, pci::PciSegment*> segments_;
  Config config_;
  EFI_EVENT event_ = nullptr;
  bool installed_ = false;
  std::vector<std::unique_ptr<PciIoInstance>> instances_;
};

}  // namespace host::board
