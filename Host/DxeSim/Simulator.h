// dxe-sim: boots the driver images of a board on its modelled machine,
// once or over several boots, and keeps what each boot produced.

#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Host/Devices/Bmc/BmcModel.h"
#include "Host/DxeCore/Runtime/RealTimeClock.h"
#include "Host/DxeCore/Runtime/VariableStore.h"
#include "Host/DxeSim/BoardMachine.h"
#include "Host/DxeSim/BoardProfile.h"
#include "Host/Machine/FaultLog.h"

namespace host::sim {

struct SimOptions {
  std::string board = "default";
  std::filesystem::path out_dir;
  int boots = 1;  // a reset starts the next boot while boots remain
  std::optional<uint64_t> shuffle_seed;
  std::filesystem::path image_dir;
  std::filesystem::path boards_dir;
};

// What one driver image did in one boot.
struct ImageOutcome {
  std::string name;
  bool present = false;  // false: the image is not built
  std::string state;     // "started", "unloaded", "ended the boot", ...
  EFI_STATUS entry_status = EFI_NOT_STARTED;
  uint64_t entry_ns = 0;
  struct Protocol {
    EFI_GUID guid;
    std::string name;
  };
  std::vector<Protocol> protocols;  // installed by it and still there at the end
  std::vector<Fault> faults;
  struct Holding {
    uint64_t address;
    uint64_t size;
    uint32_t type;
    bool pages;
  };
  std::vector<Holding> held_at_exit;  // pool and pages it held at ExitBootServices
};

// Everything one boot produced.
struct BootOutcome {
  int number = 1;
  std::vector<std::string> order;  // the dispatch order used
  std::vector<ImageOutcome> images;
  std::vector<Fault> core_faults;  // faults outside every image
  // How it ended: "ExitBootServices", "ResetSystem", "dead loop", "hang".
  std::string end;
  std::string end_detail;
  std::string end_image;  // the image running when it ended, if any
  std::optional<std::string> reset_type;
  uint64_t virtual_ns = 0;
  // What the boot wrote out.
  std::string serial;
  std::string console;
  std::vector<std::pair<std::string, std::vector<uint8_t>>> acpi_tables;  // signature, bytes
  std::vector<uint8_t> smbios;
  std::string variables_text;
  std::vector<uint8_t> variables_raw;
  size_t ipmi_exchanges = 0;
  size_t smc_calls = 0;
  std::string cpld;  // the CPLD's write transcript and register dump
  std::string smc;   // the secure firmware's call transcript
  std::vector<uint8_t> flash;  // the SPI flash image at the end of the boot
};

class Simulator {
 public:
  // Reads the board; BoardError when it cannot be used.
  explicit Simulator(SimOptions options);
  ~Simulator();

  // Runs the boots: the first, then one more after each reset while
  // options.boots allows.
  void Run();

  const BoardProfile& board() const { return board_; }
  const SimOptions& options() const { return options_; }
  const std::vector<BootOutcome>& boots() const { return boots_; }
  dxe::VariableStore& variables() { return variables_; }
  const BmcModel& bmc() const { return bmc_; }
  const std::vector<I2cDevice>& i2c_devices() const { return i2c_devices_; }

 private:
  BootOutcome RunBoot(int number);
  std::vector<std::string> DispatchOrder() const;

  SimOptions options_;
  BoardProfile board_;
  dxe::VariableStore variables_;
  std::unique_ptr<dxe::RealTimeClock> rtc_;
  // The BMC and the CPLD's registers outlive a boot. ConfigureBmc gives
  // the BMC its standard services.
  BmcModel bmc_;
  CpldState cpld_state_;
  std::vector<I2cDevice> i2c_devices_;
  std::vector<BootOutcome> boots_;
  std::filesystem::path scratch_root_;
};

}  // namespace host::sim
