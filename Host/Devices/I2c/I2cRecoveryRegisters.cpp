/*
 * Models the pin, GPIO and reset registers that firmware uses to free a stuck I2C bus by hand.
 * Values live in a register file whose write hook calls Written, where the work happens: it logs
 * the write, counts SCL pulses while a bus's pins are in GPIO mode, reports them to the controller
 * when the pins leave that mode, and drives the controller's reset line. A bus without a connected
 * controller still counts pulses but has nobody to tell.
 */
#include "Host/Devices/I2c/I2cRecoveryRegisters.h"

#include <cstdio>
#include <iterator>
#include <stdexcept>

#include "Host/Devices/I2c/I2cController.h"
#include "Host/Machine/Machine.h"

namespace host {

// Offsets are relative to the die base, which Map adds, so one layout serves every socket.
const I2cRecoveryRegisters::Layout& I2cRecoveryRegisters::Die3Layout() {
  static const Layout layout = {
      {{0, {0x190088, 0x190084}, 1u << 17, 1u << 0}, {1, {0x190090, 0x19008C}, 1u << 19, 1u << 1}},
      0x110000,
      0x110004,
      0xC30,
      0xC34};
  return layout;
}

const I2cRecoveryRegisters::Layout& I2cRecoveryRegisters::Die0Layout() {
  static const Layout layout = {
      {{4, {0x10002C, 0x100028}, 1u << 24, 1u << 0}}, 0x120000, 0x120004, 0x70A98, 0x70A9C};
  return layout;
}

// The base class copies the name before regs_ takes it by move; bases are initialised before
// members, so the order holds.
I2cRecoveryRegisters::I2cRecoveryRegisters(Machine& machine, std::string name, uint64_t die_base,
                                           Layout layout)
    : Device(machine, name),
      die_base_(die_base),
      layout_(std::move(layout)),
      regs_(machine, std::move(name)) {
  std::vector<std::pair<uint64_t, const char*>> registers = {
      {layout_.gpio_data, "GPIO data"},
      {layout_.gpio_direction, "GPIO direction"},
      {layout_.reset_request, "reset request"},
      {layout_.reset_release, "reset release"}};
  for (const Bus& bus : layout_.buses) {
    registers.emplace_back(bus.pin_function[0], "pin function");
    registers.emplace_back(bus.pin_function[1], "pin function");
    // Creates the entry that Connect and pulses look up; a port not in the layout has none, and
    // both throw for it.
    state_[bus.port] = {};
  }
  for (const auto& [offset, what] : registers) {
    RegisterFile::Register& reg = regs_.Define(offset, 4, 0, what);
    // The offset is captured by value because the loop variable is gone when a write arrives.
    reg.on_write = [this, offset](uint64_t written, uint64_t previous) {
      Written(offset, static_cast<uint32_t>(written), static_cast<uint32_t>(previous));
    };
  }
}

AccessRules I2cRecoveryRegisters::Rules() {
  return AccessRules::Only(4, "the recovery registers are accessed as whole 32-bit words");
}

void I2cRecoveryRegisters::Map() {
  std::vector<uint64_t> offsets = {layout_.gpio_data, layout_.gpio_direction,
                                   layout_.reset_request, layout_.reset_release};
  for (const Bus& bus : layout_.buses) {
    offsets.insert(offsets.end(), std::begin(bus.pin_function), std::end(bus.pin_function));
  }
  // The registers lie far apart, so each gets its own 4-byte window. The offset goes along with it
  // because regs_ and Written identify registers by layout offset.
  for (uint64_t offset : offsets) {
    machine().bus().AddDevice(die_base_ + offset, 4, *this, Rules(), DeviceWindow{0, offset});
  }
}

void I2cRecoveryRegisters::Connect(unsigned port, I2cController* controller) {
  auto it = state_.find(port);
  if (it == state_.end()) throw std::logic_error(Name() + ": no recovery pins for that port");
  it->second.controller = controller;
}

unsigned I2cRecoveryRegisters::pulses(unsigned port) const { return state_.at(port).pulses; }

bool I2cRecoveryRegisters::InGpioMode(const Bus& bus) const {
  return regs_.Get(bus.pin_function[0]) == 1 && regs_.Get(bus.pin_function[1]) == 1;
}

uint64_t I2cRecoveryRegisters::Read(uint64_t offset, unsigned width) {
  return regs_.Read(offset, width);
}

void I2cRecoveryRegisters::Write(uint64_t offset, unsigned width, uint64_t value) {
  regs_.Write(offset, width, value);
}

void I2cRecoveryRegisters::Written(uint64_t offset, uint32_t written, uint32_t previous) {
  writes_.push_back({die_base_ + offset, written, machine().clock().Now()});
  for (const Bus& bus : layout_.buses) {
    BusState& state = state_[bus.port];
    if (offset == bus.pin_function[0] || offset == bus.pin_function[1]) {
      // Written relies on regs_ already holding the new value, so the old mode is rebuilt by
      // putting the previous value in for the register just written. If the two pin registers go
      // from 1 and 0 to 1 and 1, was_gpio is false and gpio true.
      auto before = [&](uint64_t pin) {
        return pin == offset ? previous : static_cast<uint32_t>(regs_.Get(pin));
      };
      bool was_gpio = before(bus.pin_function[0]) == 1 && before(bus.pin_function[1]) == 1;
      bool gpio = InGpioMode(bus);
      if (gpio && !was_gpio) state.pulses = 0;
      // Pulses are handed over once, by the first pin register to leave GPIO mode; at the second,
      // was_gpio is already false. The count is kept for pulses() until GPIO mode is entered
      // again.
      if (was_gpio && !gpio && state.controller != nullptr && state.pulses > 0) {
        state.controller->RecoveryClocks(state.pulses);
      }
    }
    if (offset == layout_.gpio_data && InGpioMode(bus)) {
      bool driven = (regs_.Get(layout_.gpio_direction) & bus.scl) != 0;
      // Only a rising edge written to the data register counts, and only while the direction
      // register drives SCL. Writing the SCL bit as 0, 1, 1, 0, 1 makes two pulses.
      if (driven && (previous & bus.scl) == 0 && (written & bus.scl) != 0) ++state.pulses;
    }
    // Only bits written as 1 act, so writing 0 to the request register does not end a reset; that
    // takes a 1 in the release register.
    if (state.controller != nullptr && (written & bus.reset_bit) != 0) {
      if (offset == layout_.reset_request) state.controller->SetHeldInReset(true);
      if (offset == layout_.reset_release) state.controller->SetHeldInReset(false);
    }
  }
}

// Connections and the write log survive a reset; only register values and pulse counts start over.
void I2cRecoveryRegisters::Reset() {
  regs_.Reset();
  for (auto& [port, state] : state_) state.pulses = 0;
}

std::string I2cRecoveryRegisters::Transcript() const {
  std::string text;
  for (const WriteRecord& write : writes_) {
    char line[80];
    // A write of 1 to 0x190088 at 1200 ns prints "+1200ns 0x190088 = 0x00000001". The longest
    // possible line is under 60 characters, so it fits the buffer.
    std::snprintf(line, sizeof(line), "+%lluns 0x%llx = 0x%08x\n",
                  static_cast<unsigned long long>(write.time_ns),
                  static_cast<unsigned long long>(write.address), write.value);
    text += line;
  }
  return text;
}

}  // namespace host
