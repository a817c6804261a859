/*
 * Turns writes to the reset and clock registers of two controller slots into line masks, and the
 * masks into status readings and a held-in-reset state. Attach defines a slot's registers and
 * installs their handlers. A write sets or clears bits in one of the slot's masks, then Update
 * derives the three status targets and tells the controller whether it is held. A status read goes
 * through Poll, where the lag is counted. The handlers keep references to the slot and its status
 * members, so those must stay in place as long as the registers exist.
 */
#include "Host/Devices/Sas/SasSystemController.h"

#include <cstdio>

#include "Host/Devices/Sas/SasController.h"

namespace host {
namespace {

std::string RegisterName(const char* what, unsigned slot) {
  char name[48];
  std::snprintf(name, sizeof name, "%s %u", what, slot);
  return name;
}

}  // namespace

// An unchanged value returns early, so repeating a write does not restart a lag that is running
// down. A new value starts the full count again, even if it arrives before the last one was shown.
void SasSystemController::LaggingStatus::Change(uint32_t value) {
  if (value == target) return;
  target = value;
  polls_left = lag.polls;
}

// Reading has a side effect: each lagging read uses up one poll. With polls = 2, two reads after a
// change show the old value and the third shows the target.
uint32_t SasSystemController::LaggingStatus::Poll() {
  if (lag.never) return shown;
  if (polls_left > 0) {
    --polls_left;
    return shown;
  }
  shown = target;
  return shown;
}

SasSystemController::SasSystemController(Machine& machine, std::string name)
    : RegisterFile(machine, std::move(name)) {}

AccessRules SasSystemController::Rules() {
  return AccessRules::Only(4, "system controller registers are 32 bits wide and word aligned");
}

void SasSystemController::Attach(unsigned slot_index, SasController& controller,
                                 std::optional<EngineResetLayout> engine, SlotOptions options) {
  Slot& slot = slots_.at(slot_index);
  slot.controller = &controller;
  // As the earlier boot stages leave it: out of reset, clock running.
  slot.reset_status.lag = options.reset_status;
  slot.clock_status.lag = options.clock_status;
  slot.engine_status.lag = options.engine_reset_status;
  // Both fields are set so that the first read does not lag. The value, 0x0593FCFF | 0x08000000 =
  // 0x0D93FCFF, is what Update computes with no line gated, so a first reset write does not count
  // as a clock change.
  slot.clock_status.shown = slot.clock_status.target = kReportedResetLines | kClockGated;

  const SlotLayout& at = kSlotLayout[slot_index];
  auto lines = [this, &slot](uint64_t offset, const char* name, uint32_t Slot::*field, bool set) {
    Register& reg = Define(offset, 4, 0, name);
    reg.on_write = [this, &slot, field, set](uint64_t written, uint64_t) {
      uint32_t bits = static_cast<uint32_t>(written) & kResetLines;
      // The set and clear registers share one mask, so zero bits in a write leave their lines
      // alone.
      slot.*field = set ? (slot.*field | bits) : (slot.*field & ~bits);
      Update(slot);
    };
  };
  auto status = [this](uint64_t offset, const char* name, LaggingStatus& lagging) {
    Register& reg = Define(offset, 4, 0, name);
    reg.writable = 0;
    reg.on_read = [&lagging](uint64_t) { return lagging.Poll(); };
  };
  lines(at.assert_reset, "reset assert", &Slot::asserted, true);
  lines(at.deassert_reset, "reset de-assert", &Slot::asserted, false);
  status(at.reset_status, "reset status", slot.reset_status);
  lines(at.clock_off, "clock off", &Slot::gated, true);
  lines(at.clock_on, "clock on", &Slot::gated, false);
  status(at.clock_status, "clock status", slot.clock_status);
  Define(at.setting, 4, 0, RegisterName("setting", slot_index));
  if (engine) {
    lines(engine->reset, "engine reset", &Slot::engine_asserted, true);
    lines(engine->dereset, "engine de-reset", &Slot::engine_asserted, false);
    status(engine->status, "engine reset status", slot.engine_status);
    Define(engine->clock_enable, 4, 0, "engine clock enable");
    Define(engine->clock_disable, 4, 0, "engine clock disable");
  }
}

// A count already running down is kept: a new poll count applies from the next change, while never
// takes effect at the next read.
void SasSystemController::SetSlotOptions(unsigned slot_index, SlotOptions options) {
  Slot& slot = slots_.at(slot_index);
  slot.reset_status.lag = options.reset_status;
  slot.clock_status.lag = options.clock_status;
  slot.engine_status.lag = options.engine_reset_status;
}

// The controller follows the masks at once, whatever the status lag. Any asserted line holds it,
// even an unreported one: 0x100 alone leaves the reset status at 0.
void SasSystemController::Update(Slot& slot) {
  slot.reset_status.Change(slot.asserted & kReportedResetLines);
  slot.clock_status.Change((~slot.gated & kReportedResetLines) | kClockGated);
  slot.engine_status.Change(slot.engine_asserted & kEngineReportedLines);
  slot.controller->SetHeldInReset(slot.asserted != 0 || slot.engine_asserted != 0);
}

}  // namespace host
