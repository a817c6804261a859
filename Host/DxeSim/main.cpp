// dxe-sim [--board <name or file>] --out <dir> [--boots N] [--shuffle SEED]
//         [--images <dir>] [--boards <dir>] [--strict] [--quiet]
//
// Boots the board's driver images on its modelled machine and writes what
// the boot produced under <dir>.

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>

#include "Host/DxeSim/OutputFolder.h"
#include "Host/DxeSim/Report.h"
#include "Host/DxeSim/Simulator.h"

namespace {

constexpr const char kUsage[] =
    "usage: dxe-sim [--board <name or file>] --out <dir> [--boots N] [--shuffle SEED]\n"
    "               [--images <dir>] [--boards <dir>] [--strict] [--quiet]\n"
    "  --board    a board of the boards folder by name (default: default), a driver's\n"
    "             scenario as <Deliverable>/<board>, or a board file\n"
    "  --out      the folder for report.json and the files the board's parts produce;\n"
    "             it must be new, empty, or hold an earlier run, which is replaced\n"
    "  --boots    boots to run at most: a reset starts the next one (1 to 1000, default 1)\n"
    "  --shuffle  dispatch the drivers in an order shuffled from SEED\n"
    "  --images   the folder of the driver images (default: this build's)\n"
    "  --boards   the boards folder (default: the source tree's Boards/)\n"
    "  --strict   exit with status 3 when a fault was recorded or a driver failed\n"
    "  --quiet    print no summary\n"
    "exit status: 0 the run completed; 1 a bad command line, board file or output\n"
    "folder (the message names the file and the key, or the path); 2 the simulator\n"
    "itself failed (nothing is written); 3 with --strict, a fault or a failed driver;\n"
    "4 stopped by a signal (nothing is written)\n";

// Never returning is what lets ParseNumber and the value lambda end in a call to this without a
// result of their own.
[[noreturn]] void Usage(const std::string& problem) {
  std::cerr << "dxe-sim: " << problem << "\n" << kUsage;
  std::exit(1);
}

uint64_t ParseNumber(const std::string& option, const std::string& text) {
  try {
    size_t used = 0;
    // A leading minus is refused here because stoull would accept it and wrap -1 to the largest
    // value.
    if (!text.empty() && text[0] != '-') {
      // Base 0 reads the prefix: 0x10 is 16 and 010 is 8. Text with no digits or a value too large
      // throws, and then ends in Usage below.
      uint64_t value = std::stoull(text, &used, 0);
      // Trailing characters leave used short of the size, so "12x" is refused instead of read as
      // 12.
      if (used == text.size()) return value;
    }
  } catch (const std::exception&) {
  }
  Usage(option + " wants a number, not \"" + text + "\"");
}

// The handler may only touch an object of this kind; the run polls it through the second callback
// given to Run.
volatile std::sig_atomic_t g_stop = 0;

// The run stops after the boot in flight; a second signal ends it at once.
extern "C" void OnStopSignal(int signal) {
  // The flag is shared by both signals, so SIGTERM after SIGINT counts as the second. Restoring
  // the default action before raising keeps this handler from being entered again.
  if (g_stop != 0) {
    std::signal(signal, SIG_DFL);
    std::raise(signal);
  }
  g_stop = 1;
}

}  // namespace

int main(int argc, char** argv) {
  host::sim::SimOptions options;
  // The build supplies these folders; --images and --boards replace the first two.
  options.image_dir = FW_IMAGE_DIR;
  options.boards_dir = FW_BOARDS_DIR;
  options.drivers_dir = FW_DRIVERS_DIR;
  bool strict = false;
  bool quiet = false;
  bool have_out = false;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    // Advances the loop's own index, so the loop does not see the value as an option. The next
    // argument is taken whatever it looks like, even one that starts with dashes.
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) Usage(arg + " wants a value");
      return argv[++i];
    };
    if (arg == "--board") {
      options.board = value();
    } else if (arg == "--out") {
      options.out_dir = value();
      have_out = true;
    } else if (arg == "--boots") {
      uint64_t boots = ParseNumber(arg, value());
      // The range is checked on the 64-bit value, before the cast to int could change a huge
      // number into an accepted one.
      if (boots < 1 || boots > 1000) Usage("--boots wants 1 to 1000");
      options.boots = static_cast<int>(boots);
    } else if (arg == "--shuffle") {
      options.shuffle_seed = ParseNumber(arg, value());
    } else if (arg == "--images") {
      options.image_dir = value();
    } else if (arg == "--boards") {
      options.boards_dir = value();
    } else if (arg == "--strict") {
      strict = true;
    } else if (arg == "--quiet") {
      quiet = true;
    } else if (arg == "--help" || arg == "-h") {
      // Help ends the program where it is met, before later arguments are read or --out is
      // required.
      std::cout << kUsage;
      return 0;
    } else {
      Usage("unknown option " + arg);
    }
  }
  if (!have_out) Usage("--out is required");
  if (!std::filesystem::is_directory(options.image_dir)) {
    Usage("--images: " + options.image_dir.string() + " is not a folder");
  }

  // Declared outside the try block because the run and the summary below use them too.
  std::unique_ptr<host::sim::Simulator> simulator;
  std::unique_ptr<host::sim::OutputFolder> out;
  try {
    // The simulator comes first, so a board it refuses ends the program before the output folder
    // is opened.
    simulator = std::make_unique<host::sim::Simulator>(options);
    out = std::make_unique<host::sim::OutputFolder>(options.out_dir);
  } catch (const host::sim::BoardError& e) {
    std::cerr << "dxe-sim: " << e.what() << "\n";
    return 1;
  } catch (const host::sim::OutputError& e) {
    std::cerr << "dxe-sim: --out: " << e.what() << "\n";
    return 1;
  }

  // Until here a signal has its default effect; from here the first one only sets the flag, so
  // that the run can be abandoned in order.
  std::signal(SIGINT, OnStopSignal);
  std::signal(SIGTERM, OnStopSignal);
  try {
    // Files are handed to the output folder boot by boot, while the report waits for Finish after
    // the last one.
    simulator->Run([&](const host::sim::BootOutcome& boot) { out->WriteBoot(boot.number, boot.files); },
                   [] { return g_stop != 0; });
    if (simulator->stopped()) {
      out->Abandon();
      std::cerr << "dxe-sim: stopped by a signal after boot " << simulator->boots().size()
                << "; nothing written to " << options.out_dir.string() << "\n";
      return 4;
    }
    // The report text is built before Finish is entered, so an exception while building it still
    // leads to Abandon below.
    out->Finish(simulator->run_files(), host::sim::ReportJson(*simulator));
  } catch (const host::sim::BoardError& e) {
    // A setting only a boot could tell was unusable.
    out->Abandon();
    std::cerr << "dxe-sim: " << e.what() << "\n";
    return 1;
  } catch (const std::exception& e) {
    out->Abandon();
    std::cerr << "dxe-sim: " << e.what() << "; nothing written to " << options.out_dir.string()
              << "\n";
    return 2;
  }
  if (!quiet) {
    std::cout << host::sim::Summary(*simulator) << "wrote " << options.out_dir.string() << "\n";
  }
  // The output is already finished here, so --strict changes only the exit status and the message.
  // --quiet does not silence that message.
  if (!strict) return 0;
  std::vector<std::string> failures = host::sim::StrictFailures(*simulator);
  if (failures.empty()) return 0;
  std::string reasons;
  for (const std::string& failure : failures) reasons += (reasons.empty() ? "" : "; ") + failure;
  std::cerr << "dxe-sim: --strict: exit 3: " << reasons << "\n";
  return 3;
}
