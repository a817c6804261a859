/*
 * Carries the board's socket list into each boot. Load keeps the list, AttachMachine adds a
 * controller to the boot's machine for each listed socket, and EndBoot writes their contents to
 * the record and forgets them, so controller() answers only between those two calls.
 */
#include "Host/Devices/Pcie/PcieControllerPart.h"

#include <stdexcept>
#include <string>

#include "Host/Devices/Pci/LspciDump.h"
#include "Host/Devices/Pcie/PcieController.h"

namespace host {

void PcieControllerPart::Load(std::string_view, const board::Json& pcie, const board::Where& where) {
  board::CheckKeys(pcie, where, {"sockets"});
  if (pcie.contains("sockets")) sockets_ = board::SocketList(pcie["sockets"], where.At("sockets"));
}

void PcieControllerPart::AttachMachine(board::Boot& boot) {
  for (unsigned socket : sockets_) controllers_[socket] = &AddPcieController(boot.machine, socket);
}

void PcieControllerPart::EndBoot(board::Boot&, board::BootRecord& record) {
  std::string words;
  // Taken by reference so that the entry itself is cleared; a copy would leave a pointer to the
  // ended boot's controller behind.
  for (PcieController*& controller : controllers_) {
    if (controller == nullptr) continue;
    words += "socket " + std::to_string(controller->socket()) + ", the words written:\n" + controller->Dump();
    record.files.Add("pcie/" + std::to_string(controller->socket()) + ".txt",
                     pci::LspciDump(controller->root_ports()));
    controller = nullptr;
  }
  record.files.Add("pcie.txt", words);
}

PcieController& PcieControllerPart::controller(unsigned socket) const {
  if (socket >= controllers_.size() || controllers_[socket] == nullptr) {
    throw std::out_of_range("the board has no PCIe controller on socket " + std::to_string(socket));
  }
  return *controllers_[socket];
}

}  // namespace host
