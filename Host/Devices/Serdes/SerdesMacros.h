// Every SerDes macro of the sockets a board has, created on a machine
// (which owns them) and mapped on its bus at the memory map's bases
// (memory_map::SerdesSliceBlock and SerdesControlBlock, shifted by the
// socket base).

#pragma once

#include <array>
#include <string>
#include <vector>

#include "Host/Devices/Serdes/SerdesMacro.h"
#include "Host/Machine/MemoryMap.h"

namespace host {

class SerdesMacros {
 public:
  // std::out_of_range for a socket above 3.
  SerdesMacros(Machine& machine, const std::vector<unsigned>& sockets);

  // std::out_of_range when (socket, macro) is not mapped.
  SerdesMacro& At(unsigned socket, unsigned macro) const;
  SerdesMacro* Find(unsigned socket, unsigned macro) const;

  // Every macro's written words, socket by socket, macro by macro.
  std::string Dump() const;

 private:
  std::array<std::array<SerdesMacro*, memory_map::kSerdesMacros>, memory_map::kSockets> macros_{};
};

}  // namespace host
