// Every I2C controller of the present sockets, and the recovery registers
// of their dies, created on a machine (which owns them) and mapped on its
// bus at the bases of the memory map (memory_map::I2cControllerBase, the
// recovery bases of ports 0 and 1 and of port 4).

#pragma once

#include <array>
#include <cstdint>

#include "Host/Devices/I2c/I2cController.h"
#include "Host/Devices/I2c/I2cRecoveryRegisters.h"
#include "Host/Machine/MemoryMap.h"

namespace host {

class I2cControllers {
 public:
  static constexpr unsigned kSockets = memory_map::kSockets;
  static constexpr unsigned kPorts = memory_map::kI2cPorts;

  // socket_mask: bit n maps the controllers of socket n (n < 4).
  I2cControllers(Machine& machine, unsigned socket_mask, I2cController::Timing timing = {});

  // std::out_of_range when (socket, port) is not mapped.
  I2cController& At(unsigned socket, unsigned port) const;
  I2cController* Find(unsigned socket, unsigned port) const;
  // The recovery registers of port 0, 1 or 4 of socket.
  I2cRecoveryRegisters& Recovery(unsigned socket, unsigned port) const;

  // Attaches target at address on the bus of (socket, port).
  void Attach(unsigned socket, unsigned port, uint8_t address, I2cTarget& target) const {
    At(socket, port).Attach(address, target);
  }

 private:
  std::array<std::array<I2cController*, kPorts>, kSockets> controllers_{};
  std::array<I2cRecoveryRegisters*, kSockets> die3_recovery_{};
  std::array<I2cRecoveryRegisters*, kSockets> die0_recovery_{};
};

}  // namespace host
