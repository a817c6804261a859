// The part of a socket's system controller that resets and clocks that
// socket's two SAS controllers (memory_map::kSasSystemController; the
// controller at the even position of the socket is slot 0, the odd one
// slot 1).
//
// Per slot, at offsets from the block's base:
//   reset assert / de-assert   0xA18 / 0xA1C (slot 0), 0xA40 / 0xA44 (slot 1):
//                              a write of bits asserts / releases those reset lines
//   reset status               0x5A18 / 0x5A40: the asserted lines that report
//                              (0x0593FCFF when all are asserted, 0 when none)
//   clock off / on             0x324 / 0x320, 0x344 / 0x340
//   clock status               0x5320 / 0x5340: 0x08000000 with the clock off,
//                              0x0D93FCFF with it running
//   version-dependent setting  0x3010 / 0x3014, plain storage
// and, for the controllers that have one, the engine's own reset: a reset
// and a de-reset register (a write of bits asserts / releases them), a
// status that shows the asserted lines of the low 19, and a clock enable
// and disable register (plain storage).
//
// A controller is held in reset (its state cleared, SasController) while
// any of its reset lines is asserted. A status register can lag: it shows
// its old reading for a number of reads after each change, or for good
// (StatusLag), so that a firmware poll times out.

#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "Host/Machine/RegisterFile.h"

namespace host {

class SasController;

class SasSystemController : public RegisterFile {
 public:
  static constexpr uint64_t kWindowSize = 0x7000;
  static constexpr unsigned kSlots = 2;
  static constexpr uint32_t kResetLines = 0x07FFFFFF;
  static constexpr uint32_t kReportedResetLines = 0x0593FCFF;
  static constexpr uint32_t kClockGated = 0x08000000;
  static constexpr uint32_t kEngineReportedLines = 0x7FFFF;

  // Offsets of one slot's registers.
  struct SlotLayout {
    uint64_t assert_reset, deassert_reset, reset_status;
    uint64_t clock_off, clock_on, clock_status;
    uint64_t setting;
  };
  static constexpr SlotLayout kSlotLayout[kSlots] = {
      {0xA18, 0xA1C, 0x5A18, 0x324, 0x320, 0x5320, 0x3010},
      {0xA40, 0xA44, 0x5A40, 0x344, 0x340, 0x5340, 0x3014},
  };
  // The engine reset registers of a controller.
  struct EngineResetLayout {
    uint64_t reset, dereset, status, clock_enable, clock_disable;
  };

  // How a status register follows a change: `polls` reads still show the
  // reading before it; `never`: it does not follow at all.
  struct StatusLag {
    uint32_t polls = 0;
    bool never = false;
  };
  struct SlotOptions {
    StatusLag reset_status, clock_status, engine_reset_status;
  };

  SasSystemController(Machine& machine, std::string name);

  static AccessRules Rules();

  // Puts a controller in a slot; with engine set, its engine reset
  // registers are defined there too.
  void Attach(unsigned slot, SasController& controller, std::optional<EngineResetLayout> engine,
              SlotOptions options);
  // Changes how a slot's status registers follow (tests).
  void SetSlotOptions(unsigned slot, SlotOptions options);

 private:
  // A status register that reads `target` once its lag has run out.
  struct LaggingStatus {
    StatusLag lag;
    uint32_t shown = 0;
    uint32_t target = 0;
    uint32_t polls_left = 0;
    void Change(uint32_t value);
    uint32_t Poll();
  };
  struct Slot {
    SasController* controller = nullptr;
    uint32_t asserted = 0;         // system reset lines
    uint32_t gated = 0;            // clock lines switched off
    uint32_t engine_asserted = 0;  // engine reset lines
    LaggingStatus reset_status, clock_status, engine_status;
  };

  void Update(Slot& slot);

  std::array<Slot, kSlots> slots_;
};

}  // namespace host
