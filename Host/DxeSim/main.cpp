// dxe-sim --board <name or file> --out <dir> [--boots N] [--shuffle SEED]
//         [--images <dir>] [--boards <dir>] [--strict] [--quiet]
//
// Boots the board's driver images on its modelled machine and writes what
// the boot produced under <dir>.

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

#include "Host/DxeSim/Report.h"
#include "Host/DxeSim/Simulator.h"

namespace {

constexpr const char kUsage[] =
    "usage: dxe-sim --board <name or file> --out <dir> [--boots N] [--shuffle SEED]\n"
    "               [--images <dir>] [--boards <dir>] [--strict] [--quiet]\n"
    "  --board    a board of the boards folder by name, a driver's scenario as\n"
    "             <Deliverable>/<board>, or a board file\n"
    "  --out      the folder for report.json and the files the board's parts produce\n"
    "  --boots    boots to run at most: a reset starts the next one (default 1)\n"
    "  --shuffle  dispatch the drivers in an order shuffled from SEED\n"
    "  --images   the folder of the driver images (default: this build's)\n"
    "  --boards   the boards folder (default: the source tree's Boards/)\n"
    "  --strict   exit with status 3 when a fault was recorded or a driver failed\n"
    "  --quiet    print no summary\n";

[[noreturn]] void Usage(const std::string& problem) {
  std::cerr << "dxe-sim: " << problem << "\n" << kUsage;
  std::exit(1);
}

uint64_t ParseNumber(const std::string& option, const std::string& text) {
  try {
    size_t used = 0;
    uint64_t value = std::stoull(text, &used, 0);
    if (used == text.size()) return value;
  } catch (const std::exception&) {
  }
  Usage(option + " wants a number, not \"" + text + "\"");
}

}  // namespace

int main(int argc, char** argv) {
  host::sim::SimOptions options;
  options.image_dir = FW_IMAGE_DIR;
  options.boards_dir = FW_BOARDS_DIR;
  options.drivers_dir = FW_DRIVERS_DIR;
  bool strict = false;
  bool quiet = false;
  bool have_out = false;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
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
      std::cout << kUsage;
      return 0;
    } else {
      Usage("unknown option " + arg);
    }
  }
  if (!have_out) Usage("--out is required");

  try {
    host::sim::Simulator simulator(options);
    simulator.Run();
    host::sim::WriteOutputs(simulator, options.out_dir);
    if (!quiet) {
      std::cout << host::sim::Summary(simulator) << "wrote " << options.out_dir.string() << "\n";
    }
    return strict && host::sim::AnyFailure(simulator) ? 3 : 0;
  } catch (const host::sim::BoardError& e) {
    std::cerr << "dxe-sim: " << e.what() << "\n";
    return 1;
  } catch (const std::exception& e) {
    std::cerr << "dxe-sim: " << e.what() << "\n";
    return 2;
  }
}
