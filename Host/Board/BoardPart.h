// A board part: everything about one family of the modelled board in one
// place. It reads its own sections of the board file, keeps the family's
// state that outlives a boot (an EEPROM's contents, the flash array, the
// BMC), wires a fresh front end onto each boot's machine (registers, FIFOs,
// transfers in flight), installs what it provides into the boot's DXE
// core, and hands over its output files. The boot simulator and the test
// fixtures assemble boards from the same parts (Host/Board/Board.h); the
// table of every part is Host/Board/PartsTable.cpp.
//
// A boot goes through the parts in table order:
//   PowerOn        once, before the first boot: the run's state from the board
//   BeginBoot      every boot, with the kind of reset that started it
//   AttachMachine  the front end on the fresh machine
//   AttachCore     into the DXE core built on that machine
//   ... the drivers run ...
//   DetachCore     let go of what lives in the core, before the core goes
//   EndBoot        the boot's files and report fields; let go of the front end
//   EndRun         once, after the last boot: the run's own files

#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "Host/Board/BoardValues.h"
#include "Host/Board/OutputFiles.h"

namespace host {
class Machine;
namespace dxe {
class DxeCore;
}
}  // namespace host

namespace host::board {

class Board;

// What started a boot, and so what survived from the one before.
enum class ResetKind : uint8_t {
  kPowerOn,    // the first boot of a run: everything as the board file says
  kCold,       // a cold reset (or a shutdown with standby power kept)
  kWarm,       // a warm reset
  kPowerLoss,  // all power was lost: only what a battery or non-volatile storage keeps survives
};
const char* ResetKindName(ResetKind kind);

// The boot being built and run.
struct Boot {
  int number = 1;
  ResetKind reset = ResetKind::kPowerOn;
  Machine& machine;
  dxe::DxeCore* core = nullptr;  // from AttachCore until DetachCore
};

// What the parts hand over at the end of a boot.
struct BootRecord {
  OutputFiles files;
  // Fields of the boot's entry in report.json, in the order added.
  nlohmann::ordered_json report = nlohmann::ordered_json::object();
};

class BoardPart {
 public:
  virtual ~BoardPart() = default;

  // The part's name in the parts table and in test fixtures ("cpld").
  virtual std::string_view Name() const = 0;
  // The top-level board-file keys this part reads.
  virtual std::vector<std::string_view> Sections() const { return {}; }
  // One of its sections in one board file. For a board that extends
  // another it is called for every file of the chain that has the key, the
  // base first; how a later file merges with an earlier one is the part's
  // rule (docs/board-profiles.md).
  virtual void Load(std::string_view /*key*/, const Json& /*value*/, const Where& /*where*/) {}
  // The whole board is read: checks that need every file of the chain.
  virtual void Finish() {}

  virtual void PowerOn(Board& /*board*/) {}
  virtual void BeginBoot(ResetKind /*reset*/) {}
  virtual void AttachMachine(Boot& /*boot*/) {}
  virtual void AttachCore(Boot& /*boot*/) {}
  virtual void DetachCore(Boot& /*boot*/) {}
  virtual void EndBoot(Boot& /*boot*/, BootRecord& /*record*/) {}
  virtual void EndRun(OutputFiles& /*files*/) {}
};

}  // namespace host::board
