// The I2C buses as a board part: every socket's controllers and bus-recovery
// registers on each boot's machine, the board's devices on them, and
// controller faults. Board section "i2c": "timing" ("standard", about
// 100 kHz on virtual time, or "instant"), "targets" (EEPROMs and clocks,
// see docs/board-profiles.md) and "faults"; lists of an extends chain
// append, the timing replaces.
//
// The devices keep their contents for the whole run, across every reset
// and power loss; a new boot drops what belonged to the last one's bus.
// Files: i2c/<socket>.<port>.<address>.bin, each EEPROM's contents at the
// end of the run.

#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Host/Board/BoardPart.h"

namespace host {

class I2cControllers;
class I2cEeprom;
class I2cTarget;

class I2cPart : public board::BoardPart {
 public:
  I2cPart();
  ~I2cPart() override;

  std::string_view Name() const override { return "i2c"; }
  std::vector<std::string_view> Sections() const override { return {"i2c"}; }
  void Load(std::string_view key, const board::Json& value, const board::Where& where) override;
  void PowerOn(board::Board& board) override;
  void AttachMachine(board::Boot& boot) override;
  void EndBoot(board::Boot& boot, board::BootRecord& record) override;
  void EndRun(board::OutputFiles& files) override;

  // The controllers of the boot running.
  I2cControllers& controllers() const { return *controllers_; }

  // A register of a controller of the boot running as the earlier boot
  // stages leave it (a target address, the speed and SCL counts they set
  // up), for a part whose device hangs on that bus; call from
  // AttachMachine. Only registers that hold a value (IC_CON, IC_TAR, the
  // SCL counts, ...).
  void LeaveRegister(unsigned socket, unsigned port, uint64_t offset, uint32_t value) const;

  // A board device, with where it sits.
  struct Device {
    unsigned socket;
    unsigned port;
    uint8_t address;
    std::unique_ptr<I2cTarget> target;
    I2cEeprom* eeprom;  // when it is one
  };
  const std::vector<Device>& devices() const { return devices_; }

 private:
  struct Target {
    unsigned socket = 0;
    unsigned port = 0;
    uint8_t address = 0;
    std::string kind;  // eeprom, rtc
    uint64_t size = 256;
    unsigned offset_bytes = 1;
    uint64_t page_size = 64;
    uint64_t write_cycle_ns = 0;
    uint8_t fill = 0xFF;
    std::vector<std::pair<uint64_t, std::vector<uint8_t>>> contents;  // offset, bytes
    std::optional<uint64_t> stop_acknowledging_after;                 // bytes
  };
  struct ControllerFault {
    unsigned socket = 0;
    unsigned port = 0;
    bool never_enables = false;  // else the bus is held
    bool forever = false;        // a held bus stays held after a recovery
  };
  void LoadTarget(const board::Json& t, const board::Where& where);
  void LoadFault(const board::Json& f, const board::Where& where);

  bool instant_ = false;
  std::vector<Target> targets_;
  std::vector<ControllerFault> faults_;

  std::vector<Device> devices_;
  std::unique_ptr<I2cControllers> controllers_;
};

}  // namespace host
