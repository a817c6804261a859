/*
 * Turns a board's list of booleans into one read-only 32-bit version register per socket: Load
 * keeps the list, and AttachMachine later defines each register and puts it on the bus in that
 * socket's window.
 */
#include "Host/Devices/SocketVersion/SocketVersionPart.h"

#include <string>

#include "Host/Machine/Machine.h"
#include "Host/Machine/MemoryMap.h"
#include "Host/Machine/RegisterFile.h"

namespace host {
namespace {

constexpr uint32_t kNewerSettingsBit = 1u << 23;

}  // namespace

void SocketVersionPart::Load(std::string_view, const board::Json& value, const board::Where& where) {
  if (!value.is_array()) where.Fail("must be a list");
  newer_.clear();
  for (size_t i = 0; i < value.size(); ++i) newer_.push_back(board::Bool(value[i], where.At(i)));
}

void SocketVersionPart::AttachMachine(board::Boot& boot) {
  Machine& machine = boot.machine;
  for (unsigned socket = 0; socket < memory_map::kSockets; ++socket) {
    auto& reg = machine.Add<RegisterFile>(machine, "socket " + std::to_string(socket) + " version");
    memory_map::Window window = memory_map::InSocket(memory_map::kSocketVersionRegister, socket);
    // A list shorter than the socket count leaves the remaining registers at 0; entries past the
    // last socket have no effect.
    bool newer = socket < newer_.size() && newer_[socket];
    reg.Define(0, 4, newer ? kNewerSettingsBit : 0, "version").writable = 0;
    machine.bus().AddDevice(window.base, window.size, reg);
  }
}

}  // namespace host
