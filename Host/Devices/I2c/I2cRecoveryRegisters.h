// The registers that the bus recovery of I2C controllers 0 and 1 (on die 3
// of a socket) or 4 (on die 0) drives: two pin-function registers per bus
// (1: the pins are GPIOs, 0: they belong to the controller), the GPIO data
// and direction registers, and a reset request and release pair. Plain
// 32-bit registers that read back what was written; every firmware write is
// recorded, so a test can check the sequence.
//
// They act on the controllers as the board wires them: with both pin
// registers of a bus at 1 and its SCL bit driven (direction set), each
// rising edge of SCL in the data register is a clock pulse on that bus; the
// pulses reach the controller (I2cController::RecoveryClocks) when the pins
// return to it. A bus's bit written to the reset request register holds its
// controller in reset until the same bit is written to the release
// register.
//
// Each register is a window of its own (other devices lie between them);
// all of them show the device's offsets from the die base. An access that
// is not one whole 32-bit register is a kDevice fault (Rules()).

#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "Host/Machine/Device.h"
#include "Host/Machine/RegisterFile.h"

namespace host {

class I2cController;

class I2cRecoveryRegisters : public Device {
 public:
  // Offsets from the die base.
  struct Bus {
    unsigned port = 0;
    uint64_t pin_function[2] = {};
    uint32_t scl = 0;
    uint32_t reset_bit = 0;
  };
  struct Layout {
    std::vector<Bus> buses;
    uint64_t gpio_data = 0;
    uint64_t gpio_direction = 0;
    uint64_t reset_request = 0;
    uint64_t reset_release = 0;
  };
  // Ports 0 and 1, at the die-3 base of a socket.
  static const Layout& Die3Layout();
  // Port 4, at the die-0 system base of a socket.
  static const Layout& Die0Layout();

  struct WriteRecord {
    uint64_t address = 0;
    uint32_t value = 0;
    uint64_t time_ns = 0;
  };

  I2cRecoveryRegisters(Machine& machine, std::string name, uint64_t die_base, Layout layout);

  // The accesses each register's window allows.
  static AccessRules Rules();

  // Maps each register on the machine's bus, at the die base plus its
  // offset.
  void Map();
  // The controller of port (not owned; null disconnects).
  void Connect(unsigned port, I2cController* controller);

  uint64_t die_base() const { return die_base_; }
  const std::vector<WriteRecord>& Writes() const { return writes_; }
  void ClearWrites() { writes_.clear(); }
  // One write a line: "+10020ns 0x94190088 = 0x00000001".
  std::string Transcript() const;
  // Model-side access by offset from the die base.
  uint32_t Get(uint64_t offset) const { return static_cast<uint32_t>(regs_.Get(offset)); }
  // Pulses counted on port's SCL since its pins last became GPIOs.
  unsigned pulses(unsigned port) const;

  uint64_t Read(uint64_t offset, unsigned width) override;
  void Write(uint64_t offset, unsigned width, uint64_t value) override;
  void Reset() override;

 private:
  struct BusState {
    I2cController* controller = nullptr;
    unsigned pulses = 0;
  };

  bool InGpioMode(const Bus& bus) const;
  void Written(uint64_t offset, uint32_t written, uint32_t previous);

  uint64_t die_base_;
  Layout layout_;
  RegisterFile regs_;
  std::map<unsigned, BusState> state_;
  std::vector<WriteRecord> writes_;
};

}  // namespace host
