// The sockets' PCIe controllers as a board part. Board section "pcie"
// (docs/board-profiles.md): "sockets", the sockets whose controller
// exists ([0] when absent). A later file of an extends chain replaces it.
//
// PCIe is reset with the machine: every boot gets fresh controllers (every
// word reads 0 until firmware writes it; the root ports' configuration
// spaces start from the model's power-on values, no link trained). Files
// at the end of each boot: pcie.txt, every word written to each
// controller's registers; pcie/<socket>.txt, the socket's root ports'
// configuration spaces in the form `lspci -F` reads.

#pragma once

#include <array>
#include <vector>

#include "Host/Board/BoardPart.h"
#include "Host/Machine/MemoryMap.h"

namespace host {

class PcieController;

class PcieControllerPart : public board::BoardPart {
 public:
  std::string_view Name() const override { return "pcie"; }
  std::vector<std::string_view> Sections() const override { return {"pcie"}; }
  void Load(std::string_view key, const board::Json& value, const board::Where& where) override;
  void AttachMachine(board::Boot& boot) override;
  void EndBoot(board::Boot& boot, board::BootRecord& record) override;

  // The boot running's controller of a socket; std::out_of_range when the
  // board has none there.
  PcieController& controller(unsigned socket) const;

 private:
  std::vector<unsigned> sockets_{0};
  std::array<PcieController*, memory_map::kSockets> controllers_{};
};

}  // namespace host
