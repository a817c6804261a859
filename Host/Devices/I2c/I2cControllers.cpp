/*
 * Builds the I2C hardware of the sockets selected by a mask: creates each controller on the
 * machine, maps it on the bus, then does the same for the recovery registers and links them to the
 * controllers whose buses they can free. Only raw pointers are kept here, since the machine owns
 * the devices. Lookups go through these tables, where null means not mapped.
 */
#include "Host/Devices/I2c/I2cControllers.h"

#include <stdexcept>
#include <string>

#include "Host/Machine/Machine.h"

namespace host {
namespace {

using memory_map::kI2cSharedPort;

std::string ControllerName(unsigned socket, unsigned port) {
  std::string name = "I2C controller " + std::to_string(socket) + "." + std::to_string(port);
  return port >= kI2cSharedPort ? name + "-9" : name;
}

}  // namespace

I2cControllers::I2cControllers(Machine& machine, unsigned socket_mask,
                               I2cController::Timing timing) {
  for (unsigned socket = 0; socket < kSockets; ++socket) {
    // A socket left out of the mask keeps null entries, which Find returns as they are and At and
    // Recovery turn into std::out_of_range.
    if ((socket_mask & (1u << socket)) == 0) continue;
    for (unsigned port = 0; port < kPorts; ++port) {
      if (port > kI2cSharedPort) {
        // Ports count upwards, so the shared port's controller already exists here. The ports
        // above it become aliases of that one bus, with no second device or mapping.
        controllers_[socket][port] = controllers_[socket][kI2cSharedPort];
        continue;
      }
      I2cController& controller =
          machine.Add<I2cController>(machine, ControllerName(socket, port), timing);
      machine.bus().AddDevice(memory_map::I2cControllerBase(socket, port),
                              memory_map::kI2cControllerSize, controller, I2cController::Rules());
      controllers_[socket][port] = &controller;
    }
    uint64_t socket_base = memory_map::SocketBase(socket);
    std::string where = " of socket " + std::to_string(socket);
    die3_recovery_[socket] = &machine.Add<I2cRecoveryRegisters>(
        machine, "I2C recovery pins, ports 0 and 1" + where,
        memory_map::kI2cRecoveryPorts01Base + socket_base, I2cRecoveryRegisters::Die3Layout());
    die0_recovery_[socket] = &machine.Add<I2cRecoveryRegisters>(
        machine, "I2C recovery pins, port 4" + where,
        memory_map::kI2cRecoveryPort4Base + socket_base, I2cRecoveryRegisters::Die0Layout());
    for (I2cRecoveryRegisters* recovery : {die3_recovery_[socket], die0_recovery_[socket]}) {
      recovery->Map();
    }
    // The controllers must exist by now, because Connect stores the pointer it is given.
    die3_recovery_[socket]->Connect(0, controllers_[socket][0]);
    die3_recovery_[socket]->Connect(1, controllers_[socket][1]);
    die0_recovery_[socket]->Connect(4, controllers_[socket][4]);
  }
}

I2cController* I2cControllers::Find(unsigned socket, unsigned port) const {
  if (socket >= kSockets || port >= kPorts) return nullptr;
  return controllers_[socket][port];
}

I2cController& I2cControllers::At(unsigned socket, unsigned port) const {
  I2cController* controller = Find(socket, port);
  if (controller == nullptr) throw std::out_of_range("I2C controller not mapped");
  return *controller;
}

// Bad sockets, other ports and unmapped sockets all leave the pointer null and end in the same
// exception.
I2cRecoveryRegisters& I2cControllers::Recovery(unsigned socket, unsigned port) const {
  I2cRecoveryRegisters* recovery = nullptr;
  if (socket < kSockets) {
    if (port == 0 || port == 1) recovery = die3_recovery_[socket];
    if (port == 4) recovery = die0_recovery_[socket];
  }
  if (recovery == nullptr) throw std::out_of_range("no I2C recovery registers there");
  return *recovery;
}

}  // namespace host
