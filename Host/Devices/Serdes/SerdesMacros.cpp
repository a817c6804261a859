/*
 * Creates the macros of each listed socket on the machine, maps their two windows on its bus and
 * keeps a table of plain pointers for lookup. The machine owns the macros, so the table is usable
 * only while that machine lives.
 */
#include "Host/Devices/Serdes/SerdesMacros.h"

#include <stdexcept>

#include "Host/Machine/Machine.h"

namespace host {

SerdesMacros::SerdesMacros(Machine& machine, const std::vector<unsigned>& sockets) {
  for (unsigned socket : sockets) {
    // Checked before the socket indexes macros_, which has kSockets rows.
    if (socket >= memory_map::kSockets) throw std::out_of_range("no such socket");
    for (unsigned m = 0; m < memory_map::kSerdesMacros; ++m) {
      auto& macro = machine.Add<SerdesMacro>(machine, socket, m);
      memory_map::Window control = memory_map::InSocket(memory_map::SerdesControlBlock(m), socket);
      memory_map::Window slice = memory_map::InSocket(memory_map::SerdesSliceBlock(m), socket);
      // One device is mapped twice; the region number tells its accessors which window was hit.
      machine.bus().AddDevice(control.base, control.size, macro, SerdesMacro::ControlRules(),
                              {SerdesMacro::kControlRegion, 0});
      machine.bus().AddDevice(slice.base, slice.size, macro, SerdesMacro::SliceRules(),
                              {SerdesMacro::kSliceRegion, 0});
      macros_[socket][m] = &macro;
    }
  }
}

SerdesMacro* SerdesMacros::Find(unsigned socket, unsigned macro) const {
  // In range but unlisted sockets also give nullptr, from the table's zero initialisation.
  if (socket >= memory_map::kSockets || macro >= memory_map::kSerdesMacros) return nullptr;
  return macros_[socket][macro];
}

SerdesMacro& SerdesMacros::At(unsigned socket, unsigned macro) const {
  SerdesMacro* found = Find(socket, macro);
  if (found == nullptr) throw std::out_of_range("no SerDes macro mapped there");
  return *found;
}

std::string SerdesMacros::Dump() const {
  std::string text;
  for (const auto& socket : macros_) {
    for (const SerdesMacro* macro : socket) {
      if (macro != nullptr) text += macro->Dump();
    }
  }
  return text;
}

}  // namespace host
