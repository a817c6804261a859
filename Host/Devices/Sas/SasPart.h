// The on-chip SAS controllers as a board part. Board section "sas": a list
// of the controllers the board has, by row of the firmware's controller
// table (0..3: controller n sits at position n % 2 of socket n / 2), each
// { "row": n, "busy": bool, "resetReadyAfterPolls": n | "never",
//   "clockReadyAfterPolls": n | "never", "engineResetReadyAfterPolls": n | "never" }
// (docs/board-profiles.md). In an extends chain an entry replaces the
// base's entry of the same row.
//
// Each boot gets fresh controllers, as the earlier boot stages leave them:
// out of reset, clocks running, registers at their reset values. Nothing
// survives a reset.

#pragma once

#include <array>
#include <map>
#include <optional>

#include "Host/Board/BoardPart.h"
#include "Host/Devices/Sas/SasController.h"
#include "Host/Devices/Sas/SasSystemController.h"
#include "Host/Machine/MemoryMap.h"

namespace host {

class SasPart : public board::BoardPart {
 public:
  std::string_view Name() const override { return "sas"; }
  std::vector<std::string_view> Sections() const override { return {"sas"}; }
  void Load(std::string_view key, const board::Json& value, const board::Where& where) override;
  void AttachMachine(board::Boot& boot) override;
  void EndBoot(board::Boot& boot, board::BootRecord& record) override;

  // The controller of a row and the system controller of a socket in the
  // boot running; std::logic_error when the board has none.
  SasController& controller(unsigned row) const;
  SasSystemController& systemController(unsigned socket) const;

 private:
  struct Entry {
    SasController::Options controller;
    SasSystemController::SlotOptions reset;
  };
  std::map<unsigned, Entry> entries_;  // by row

  std::array<SasController*, memory_map::kSasControllers> controllers_{};
  std::array<SasSystemController*, memory_map::kSasControllers / 2> system_{};
};

}  // namespace host
