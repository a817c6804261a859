// The machine of a board profile: the memory and devices the drivers find
// at boot, filled as the earlier boot stages leave them.

#pragma once

#include <cstdint>
#include <map>
#include <memory>

#include "Host/Devices/Bmc/BmcModel.h"
#include "Host/Devices/Cpld/Cpld.h"
#include "Host/Devices/Flash/FlashImage.h"
#include "Host/Devices/I2c/I2cControllers.h"
#include "Host/Devices/I2c/I2cTarget.h"
#include "Host/Devices/Lpc/BtInterface.h"
#include "Host/Devices/Lpc/LpcController.h"
#include "Host/Devices/Pl011Uart/Pl011Uart.h"
#include "Host/Devices/SecureFirmware/SecureFirmware.h"
#include "Host/Devices/Trng/Trng.h"
#include "Host/DxeSim/BoardProfile.h"
#include "Host/Machine/Machine.h"

namespace host::sim {

// What a boot carries over from the one before: the CPLD's registers and
// the clock channel its mailbox keeps.
struct CpldState {
  std::map<unsigned, uint64_t> registers;
  std::optional<uint8_t> rtc_channel_state;
};

// The devices on the board's I2C buses: they keep their contents across
// boots, so they live outside the machine and are attached to each boot's
// controllers.
struct I2cDevice {
  unsigned socket;
  unsigned port;
  uint8_t address;
  std::unique_ptr<I2cTarget> target;
  I2cEeprom* eeprom;  // when it is one
};
std::vector<I2cDevice> MakeI2cDevices(const BoardProfile& board);

struct BoardDevices {
  Pl011Uart* uart = nullptr;
  Cpld* cpld = nullptr;
  Trng* trng = nullptr;
  LpcController* lpc = nullptr;
  BtInterface* bt = nullptr;
  std::unique_ptr<I2cControllers> i2c;
  // The flash is programmed from the board at every boot: nothing in DXE
  // writes it.
  FlashImage* flash = nullptr;
  // Not a bus device: it answers SMC calls while it lives, and must go
  // before the machine.
  std::unique_ptr<SecureFirmware> secure_firmware;
};

// Maps the board's RAM regions and devices into a fresh machine, fills the
// boot configuration block and the debug gate word from the board, and puts
// the BMC (which outlives the machine) behind the LPC controller.
BoardDevices BuildBoardMachine(Machine& machine, const BoardProfile& board, BmcModel& bmc,
                               const CpldState& cpld_state, std::vector<I2cDevice>& i2c_devices);

// The CPLD registers to carry into the next boot.
CpldState SaveCpldState(const Cpld& cpld);

// Applies the board's BMC settings (files, flags, faults) to a new BMC.
void ConfigureBmc(BmcModel& bmc, const BoardProfile& board);

}  // namespace host::sim
