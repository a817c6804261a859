// Every I2C controller of the present sockets, and the recovery registers
// of their dies, created on a machine (which owns them) and mapped on its
// bus.
//
// The controller bases are the SoC's:
//   ports 0, 1   0x94140000, 0x94150000 (die 3)
//   ports 2, 3   0x9C140000, 0x9C150000 (die 1)
//   port 4       0x201160000 (die 0)
//   port 5       0x202020000 on sockets 0 and 1, 0x201020000 on 2 and 3
//   port 6       0x201170000
//   ports 7..9   0x201000000, one controller for the three
// each plus the socket base (socket << 45). The recovery registers of ports
// 0 and 1 lie at the die-3 base 0x94000000, those of port 4 at the die-0
// system base 0x201000000, plus the socket base.

#pragma once

#include <array>
#include <cstdint>

#include "Host/Devices/I2c/I2cController.h"
#include "Host/Devices/I2c/I2cRecoveryRegisters.h"

namespace host {

class Machine;

class I2cControllers {
 public:
  static constexpr unsigned kSockets = 4;
  static constexpr unsigned kPorts = 10;

  static uint64_t BaseOf(unsigned socket, unsigned port);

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
