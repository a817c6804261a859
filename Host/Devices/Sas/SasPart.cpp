/*
 * Turns the board's "sas" section into controllers on the machine's bus. Load checks the list and
 * stores one entry per row; AttachMachine builds a controller for each stored row at boot, with
 * one system controller shared by the two rows of a socket. The lookup methods serve tests while
 * that boot runs, and EndBoot drops the pointers but keeps the entries for the next boot.
 */
#include "Host/Devices/Sas/SasPart.h"

#include <stdexcept>
#include <string>

#include "Host/Machine/Machine.h"

namespace host {
namespace {

using board::Json;
using board::Where;

// Where the engine reset registers of each controller lie in its socket's
// system controller block; controller 3 has none.
constexpr std::optional<SasSystemController::EngineResetLayout> kEngineReset[] = {
    SasSystemController::EngineResetLayout{0x1478, 0x147C, 0x6448, 0xD50, 0xD54},
    SasSystemController::EngineResetLayout{0x1458, 0x145C, 0x644C, 0xD58, 0xD5C},
    SasSystemController::EngineResetLayout{0x14F8, 0x14FC, 0x6488, 0xDC0, 0xDC4},
    std::nullopt,
};

// The pair is a poll count and a flag for a status that is not to become ready. The string "never"
// sets the flag, and other values must narrow to a 32-bit count.
SasSystemController::StatusLag Lag(const Json& value, const Where& where) {
  if (value.is_string() && value.get<std::string>() == "never") return {0, true};
  return {board::Narrow<uint32_t>(value, where), false};
}

}  // namespace

void SasPart::Load(std::string_view, const Json& value, const Where& where) {
  if (!value.is_array()) where.Fail("must be a list of controllers");
  for (size_t i = 0; i < value.size(); ++i) {
    Where at = where.At(i);
    const Json& e = value[i];
    board::CheckKeys(e, at, {"row", "busy", "resetReadyAfterPolls", "clockReadyAfterPolls",
                             "engineResetReadyAfterPolls"});
    if (!e.contains("row")) at.At("row").Fail("names the controller's row");
    unsigned row = board::Narrow<uint8_t>(e["row"], at.At("row"));
    // The row later indexes controllers_ and kEngineReset without another check, so it has to be
    // bounded here.
    if (row >= memory_map::kSasControllers) {
      at.At("row").Fail("must be 0 to 3: rows 4 and 5 have no controller on this SoC");
    }
    // Starts from the defaults, so a key left out keeps its default value.
    Entry entry;
    if (e.contains("busy")) entry.controller.busy = board::Bool(e["busy"], at.At("busy"));
    if (e.contains("resetReadyAfterPolls")) {
      entry.reset.reset_status = Lag(e["resetReadyAfterPolls"], at.At("resetReadyAfterPolls"));
    }
    if (e.contains("clockReadyAfterPolls")) {
      entry.reset.clock_status = Lag(e["clockReadyAfterPolls"], at.At("clockReadyAfterPolls"));
    }
    if (e.contains("engineResetReadyAfterPolls")) {
      entry.reset.engine_reset_status =
          Lag(e["engineResetReadyAfterPolls"], at.At("engineResetReadyAfterPolls"));
    }
    // The whole entry is replaced, not merged. If row 1 was busy and a later entry gives just the
    // row, row 1 is no longer busy.
    entries_[row] = entry;
  }
}

void SasPart::AttachMachine(board::Boot& boot) {
  Machine& machine = boot.machine;
  for (const auto& [row, entry] : entries_) {
    // Rows 0 and 1 belong to socket 0, rows 2 and 3 to socket 1.
    unsigned socket = row / 2;
    // The first row found on a socket creates its system controller and the second reuses it. This
    // relies on EndBoot having cleared the pointers; a stale one would tie new controllers to the
    // earlier boot's device.
    if (system_[socket] == nullptr) {
      memory_map::Window window = memory_map::InSocket(memory_map::kSasSystemController, socket);
      system_[socket] = &machine.Add<SasSystemController>(
          machine, "SAS system controller " + std::to_string(socket));
      machine.bus().AddDevice(window.base, window.size, *system_[socket],
                              SasSystemController::Rules());
    }
    memory_map::Window window = memory_map::SasControllerWindow(row);
    auto& controller = machine.Add<SasController>(machine, "SAS controller " + std::to_string(row),
                                                  entry.controller);
    machine.bus().AddDevice(window.base, window.size, controller, SasController::Rules());
    // The slot is the row's position within its socket: row 3 takes slot 1 of socket 1 and passes
    // no engine reset layout.
    system_[socket]->Attach(row % 2, controller, kEngineReset[row], entry.reset);
    controllers_[row] = &controller;
  }
}

void SasPart::EndBoot(board::Boot&, board::BootRecord&) {
  // These are plain pointers to devices added to the boot's machine, so they must not be used
  // after it ends.
  controllers_.fill(nullptr);
  system_.fill(nullptr);
}

// Throws for a row out of range, for one the board lacks, and also outside a boot, when the
// pointers are null.
SasController& SasPart::controller(unsigned row) const {
  if (row >= controllers_.size() || controllers_[row] == nullptr) {
    throw std::logic_error("the board has no SAS controller in row " + std::to_string(row));
  }
  return *controllers_[row];
}

SasSystemController& SasPart::systemController(unsigned socket) const {
  if (socket >= system_.size() || system_[socket] == nullptr) {
    throw std::logic_error("the board has no SAS controller on socket " + std::to_string(socket));
  }
  return *system_[socket];
}

}  // namespace host
