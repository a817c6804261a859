#include "Host/Devices/I2c/I2cControllers.h"

#include <stdexcept>
#include <string>

#include "Host/Machine/Machine.h"

namespace host {
namespace {

constexpr unsigned kSocketShift = 45;
constexpr uint64_t kDie0Base = 0x201000000;
constexpr uint64_t kDie1Base = 0x9C000000;
constexpr uint64_t kDie3Base = 0x94000000;
constexpr uint64_t kPort5LowSocketsBase = 0x202020000;
constexpr unsigned kSharedPort = 7;  // ports 7..9 are one controller

struct PortPlace {
  uint64_t die_base;
  uint64_t offset;
};

constexpr PortPlace kPortPlaces[I2cControllers::kPorts] = {
    {kDie3Base, 0x140000}, {kDie3Base, 0x150000}, {kDie1Base, 0x140000}, {kDie1Base, 0x150000},
    {kDie0Base, 0x160000}, {kDie0Base, 0x20000},  {kDie0Base, 0x170000}, {kDie0Base, 0},
    {kDie0Base, 0},        {kDie0Base, 0},
};

std::string ControllerName(unsigned socket, unsigned port) {
  std::string name = "I2C controller " + std::to_string(socket) + "." + std::to_string(port);
  return port >= kSharedPort ? name + "-9" : name;
}

}  // namespace

uint64_t I2cControllers::BaseOf(unsigned socket, unsigned port) {
  if (socket >= kSockets || port >= kPorts) throw std::out_of_range("no such I2C controller");
  uint64_t socket_base = uint64_t{socket} << kSocketShift;
  if (port == 5 && socket < 2) return kPort5LowSocketsBase + socket_base;
  return kPortPlaces[port].die_base + kPortPlaces[port].offset + socket_base;
}

I2cControllers::I2cControllers(Machine& machine, unsigned socket_mask,
                               I2cController::Timing timing) {
  for (unsigned socket = 0; socket < kSockets; ++socket) {
    if ((socket_mask & (1u << socket)) == 0) continue;
    for (unsigned port = 0; port < kPorts; ++port) {
      if (port > kSharedPort) {
        controllers_[socket][port] = controllers_[socket][kSharedPort];
        continue;
      }
      uint64_t base = BaseOf(socket, port);
      I2cController& controller =
          machine.Add<I2cController>(machine, ControllerName(socket, port), base, timing);
      machine.bus().AddDevice(base, I2cController::kSize, controller);
      controllers_[socket][port] = &controller;
    }
    uint64_t socket_base = uint64_t{socket} << kSocketShift;
    std::string where = " of socket " + std::to_string(socket);
    die3_recovery_[socket] = &machine.Add<I2cRecoveryRegisters>(
        machine, "I2C recovery pins, ports 0 and 1" + where, kDie3Base + socket_base,
        I2cRecoveryRegisters::Die3Layout());
    die0_recovery_[socket] = &machine.Add<I2cRecoveryRegisters>(
        machine, "I2C recovery pins, port 4" + where, kDie0Base + socket_base,
        I2cRecoveryRegisters::Die0Layout());
    for (I2cRecoveryRegisters* recovery : {die3_recovery_[socket], die0_recovery_[socket]}) {
      recovery->Map();
    }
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
