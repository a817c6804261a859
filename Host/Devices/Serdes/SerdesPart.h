// The SerDes macros and the bridge to the other sockets as a board part.
// Board section "serdes" (docs/board-profiles.md): "sockets", the sockets
// whose macros exist ([0] when absent), "bridge", the bridge on socket 0's
// I2C controller 4 with the registers the earlier boot stages leave on
// that controller and its faults; no bridge when absent, and "faults",
// the macros' own (SerdesBehaviour.h), by socket, macro and kind. A later
// file of an extends chain replaces what it gives; faults append.
//
// Each boot gets fresh macros (what the earlier stages leave in them is
// not modelled: every word reads 0 until written) and a fresh bridge. It
// needs the i2c part, which owns the controllers, before it in the table.
// File: serdes.txt, the bridge's transcript and every macro's written
// words at the end of the boot.

#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Host/Board/BoardPart.h"

namespace host {

class SerdesBridge;
class SerdesMacros;

class SerdesPart : public board::BoardPart {
 public:
  SerdesPart();
  ~SerdesPart() override;

  std::string_view Name() const override { return "serdes"; }
  std::vector<std::string_view> Sections() const override { return {"serdes"}; }
  void Load(std::string_view key, const board::Json& value, const board::Where& where) override;
  void Finish() override;
  void PowerOn(board::Board& board) override { board_ = &board; }
  void AttachMachine(board::Boot& boot) override;
  void EndBoot(board::Boot& boot, board::BootRecord& record) override;

  // The boot running's macros, and its bridge (nullptr on a board without one).
  SerdesMacros& macros() const { return *macros_; }
  SerdesBridge* bridge() const { return bridge_.get(); }

 private:
  struct Bridge {
    uint8_t address = 0x40;
    unsigned socket = 1;
    std::optional<uint32_t> ic_tar;  // the bridge's address when not given
    uint32_t ic_con = 0x63;          // standard-speed master, restarts on
    uint32_t ss_scl_hcnt = 0x493;
    uint32_t ss_scl_lcnt = 0x4FE;
    bool no_stop = false;
    bool go_stuck = false;
    std::optional<uint64_t> acknowledge_bytes;
  };
  void LoadBridge(const board::Json& value, const board::Where& where);
  // One of a macro's faults, as the board gives it.
  struct MacroFault {
    unsigned socket = 0;
    unsigned macro = 0;
    std::string kind;
    unsigned lane = 0;
    uint64_t count = 0;
    uint64_t first = 1;
    uint64_t index = 0;
    bool keeps = true;
    board::Where where;
  };
  void LoadMacroFaults(const board::Json& value, const board::Where& where);
  void InjectMacroFaults();

  board::Board* board_ = nullptr;
  std::vector<unsigned> sockets_{0};
  std::optional<Bridge> bridge_config_;
  std::optional<board::Where> bridge_where_;
  std::vector<MacroFault> macro_faults_;

  std::unique_ptr<SerdesMacros> macros_;
  std::unique_ptr<SerdesBridge> bridge_;
};

}  // namespace host
