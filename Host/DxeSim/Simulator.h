// dxe-sim: boots the driver images of a board on its modelled machine,
// once or over several boots, and keeps what each boot produced.

#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Host/Board/Board.h"
#include "Host/Machine/FaultLog.h"

namespace host::sim {

using board::BoardError;

struct SimOptions {
  std::string board = "default";
  std::filesystem::path out_dir;
  int boots = 1;  // a reset starts the next boot while boots remain
  std::optional<uint64_t> shuffle_seed;
  std::filesystem::path image_dir;
  std::filesystem::path boards_dir;
  std::filesystem::path drivers_dir;  // where each driver's Scenarios/ folder is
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

// One Start or Stop of a driver binding in a boot.
struct BindingCallOutcome {
  std::string call;    // "Start" or "Stop"
  std::string driver;  // the image that installed the binding
  // The controller as it was then: its device path as text, or, for a
  // handle with none, the names of its protocols.
  std::string device_path;
  std::vector<std::string> protocols;
  size_t children = 0;  // Stop: the children it was asked to destroy
  EFI_STATUS status = EFI_NOT_STARTED;
};

// Everything one boot produced.
struct BootOutcome {
  int number = 1;
  std::vector<std::string> order;  // the dispatch order used
  std::vector<ImageOutcome> images;
  std::vector<Fault> core_faults;  // faults outside every image
  std::vector<BindingCallOutcome> binding_calls;  // in the order they were made
  size_t controllers_connected = 0;  // controllers a driver started on
  // How it ended: "ExitBootServices", "ResetSystem", "dead loop", "hang".
  std::string end;
  std::string end_detail;
  std::string end_image;  // the image running when it ended, if any
  std::optional<std::string> reset_type;
  board::ResetKind next_reset = board::ResetKind::kCold;  // what a reset would start next
  uint64_t virtual_ns = 0;
  std::vector<std::pair<std::string, size_t>> acpi_tables;  // signature, length
  size_t smbios_bytes = 0;
  // The boot's files: the DXE core's (console, ACPI tables, SMBIOS) and
  // every part's.
  board::OutputFiles files;
  // The parts' fields of the boot's entry in report.json.
  nlohmann::ordered_json report;
};

class Simulator {
 public:
  // Reads the board; BoardError when it cannot be used.
  explicit Simulator(SimOptions options);
  ~Simulator();

  // Runs the boots: the first, then one more after each reset while
  // options.boots allows, or until stop() says so. Each boot's outcome goes
  // to after_boot with its files, which are dropped after it.
  void Run(const std::function<void(const BootOutcome&)>& after_boot = {},
           const std::function<bool()>& stop = {});

  const board::BoardInfo& board() const { return board_.info(); }
  const SimOptions& options() const { return options_; }
  const std::vector<BootOutcome>& boots() const { return boots_; }
  // The run's own files (the BMC's, the I2C devices'), after Run.
  const board::OutputFiles& run_files() const { return run_files_; }
  // The run was told to stop before its boots were over.
  bool stopped() const { return stopped_; }

 private:
  void CheckDrivers() const;
  BootOutcome RunBoot(int number, board::ResetKind reset);
  std::vector<std::string> DispatchOrder() const;

  SimOptions options_;
  board::Board board_;
  std::vector<BootOutcome> boots_;
  board::OutputFiles run_files_;
  bool stopped_ = false;
  std::filesystem::path scratch_root_;
};

}  // namespace host::sim
