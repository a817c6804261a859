// The platform's slot-table protocol (MbaInstaller.h) on the board:
// installed into every boot's DXE core before the drivers run. Board
// section "mba": "installed" (false: the board has no such protocol),
// "pcieSlots" (the installer's PCIe slots: a list of { "socket", "slot"
// (the 0-based slot id), "rootPort" (0..19), "slotType" (1 by default),
// "busWidth" (0 by default) }, keyed by socket and slot), "callerFrees"
// (false: the installer keeps its lists, callers must not free them; true
// by default) and "faults" (a list of { "member", "socket", "status",
// "skip", "count" }). A later file replaces single values, merges the slots
// by their key and appends faults. Report: per boot the members called and
// their answers, and the members UpdateProtocol found replaced.

#pragma once

#include <memory>

#include "Host/Board/BoardPart.h"
#include "Host/Board/Mba/MbaInstaller.h"

namespace host::board {

class MbaPart : public BoardPart {
 public:
  std::string_view Name() const override { return "mba"; }
  std::vector<std::string_view> Sections() const override { return {"mba"}; }
  void Load(std::string_view key, const Json& value, const Where& where) override;
  void AttachCore(Boot& boot) override;
  void DetachCore(Boot& boot) override;
  void EndBoot(Boot& boot, BootRecord& record) override;

  // The installer of the boot running, from AttachCore until EndBoot; none
  // on a board without the protocol.
  MbaInstaller* installer() const { return installer_.get(); }

 private:
  void LoadSlot(const Json& value, const Where& where);
  void LoadFault(const Json& value, const Where& where);

  bool installed_ = true;
  bool caller_frees_ = true;
  std::vector<MbaInstaller::Slot> slots_;
  std::vector<MbaInstaller::Failure> faults_;
  std::unique_ptr<MbaInstaller> installer_;
};

}  // namespace host::board
