/*
 * Builds the register window of a SAS controller and guards access to it. The constructor defines
 * the global and per-phy registers with their reset values and write rules, then creates the queue
 * engine that works on those same registers. Reads and writes pass to RegisterFile unless the
 * controller is held in reset, in which case they are recorded as misuse. A reset restores the
 * registers first and then drops the engine's pending work.
 */
#include "Host/Devices/Sas/SasController.h"

#include <cstdio>
#include <initializer_list>

#include "Host/Machine/Machine.h"

namespace host {
namespace {

// Pads to four hex digits, so offset 0x20 is named "0x0020".
std::string RegisterName(uint64_t offset) {
  char name[16];
  std::snprintf(name, sizeof name, "0x%04llx", static_cast<unsigned long long>(offset));
  return name;
}

// Global registers that keep what firmware writes: the register test, the
// structure bases, the device table clear request, the values of the
// probe's register table and those the debug dump reads.
constexpr uint64_t kPlainGlobals[] = {
    0x000, 0x008, 0x00C, 0x010, 0x014, 0x018, 0x01C, 0x024, 0x044, 0x058, 0x05C, 0x060,
    0x064, 0x068, 0x084, 0x088, 0x090, 0x094, 0x09C, 0x0A0, 0x0A4, 0x0A8, 0x0AC, 0x0B0,
    0x0BC, 0x0C0, 0x0D4, 0x0D8, 0x154, 0x19C, 0x1A0, 0x1A4, 0x1A8, 0x1AC, 0x1B4, 0x1B8,
    0x1BC, 0x1C4, 0x1C8, 0x1CC, 0x1D0, 0x1D4, 0x1D8, 0x1E8, 0x1EC, 0x238, 0x248, 0xC80,
    0xC84, 0xC88, 0xE04, 0x1000, 0x1004, 0x1040, 0x1070};

// Per-phy registers (offsets for phy 0) that keep what firmware writes.
constexpr uint64_t kPlainPhyRegisters[] = {
    0x2000, 0x2004, 0x2008, 0x2014, 0x201C, 0x2084, 0x2090, 0x2094, 0x2098, 0x209C, 0x20A0,
    0x20A4, 0x20A8, 0x20AC, 0x20B0, 0x20B4, 0x20B8, 0x20FC, 0x2120, 0x2124, 0x2130, 0x2134,
    0x2138, 0x213C, 0x21B8, 0x21BC, 0x21C0, 0x21C4, 0x21C8, 0x21CC, 0x21D0, 0x22A4, 0x22B0,
    0x22B4, 0x22B8, 0x22BC, 0x22C0, 0x22C4, 0x22D0, 0x22E8, 0x2304, 0x2350, 0x2354, 0x2358,
    0x235C, 0x2364, 0x2368, 0x236C, 0x2380, 0x2384, 0x2390, 0x2394, 0x2398};

// The identify frame received from the attached device: six words.
constexpr uint64_t kReceivedIdentify = 0x20C4;

}  // namespace

SasController::SasController(Machine& machine, std::string name, Options options)
    : RegisterFile(machine, std::move(name)) {
  // Registers are defined before the queue engine exists, because its constructor puts hooks on
  // queue pointers and the completion status by offset.
  DefineGlobalRegisters(options);
  DefinePhyRegisters(options);
  queues_ = std::make_unique<SasQueueEngine>(machine, *this);
}

void SasController::Reset() {
  RegisterFile::Reset();
  // The pointer is null until the constructor's last statement, hence the test.
  if (queues_) queues_->Reset();
}

AccessRules SasController::Rules() {
  return AccessRules::Only(4, "SAS controller registers are 32 bits wide and word aligned");
}

void SasController::DefineGlobalRegisters(const Options& options) {
  for (uint64_t offset : kPlainGlobals) Define(offset, 4, 0, RegisterName(offset));
  // A zero writable mask keeps firmware writes from changing the value; the model itself can still
  // move such a register, as SasQueueEngine does with Set for its queue pointers.
  auto read_only = [this](uint64_t offset, uint32_t value) {
    Define(offset, 4, value, RegisterName(offset)).writable = 0;
  };
  read_only(0x020, 0);           // SATA device directly attached, a bit per phy
  read_only(0x028, 0xFFFFFFFF);  // phy-to-port map: every phy without a port
  read_only(0x030, 0);           // negotiated link rates
  read_only(0x148, 0);           // phy interrupt summary
  read_only(kProcessorStatus, options.busy ? kProcessorBusy : 0);
  read_only(kAxiMasterStatus, options.busy ? 1 : 0);
  // The polarity differs between these registers: AXI status is nonzero when idle and 0 when busy,
  // while the two above are 0 when idle.
  read_only(kAxiStatus, options.busy ? 0 : kAxiIdle);
  Define(kCompletionStatus, 4, 0, RegisterName(kCompletionStatus)).write_one_clear = 0xFFFFFFFF;
  Define(kItctClearStatus, 4, 0, RegisterName(kItctClearStatus)).write_one_clear = 0xFFFFFFFF;
  // The two pointers of a ring have opposite owners. Firmware writes the DQ write pointer (+0xC)
  // and the CQ read pointer (+0x10); the other two are read only. For queue 1, dq is 0x274 and cq
  // is 0x4F4, so the DQ read pointer is at 0x284.
  for (unsigned q = 0; q < kQueues; ++q) {
    uint64_t dq = kDqBase + kQueueStride * q;
    uint64_t cq = kCqBase + kQueueStride * q;
    for (uint64_t offset : {dq, dq + 4, dq + 8, dq + 0xC, cq, cq + 4, cq + 8, cq + 0x10}) {
      Define(offset, 4, 0, RegisterName(offset));
    }
    read_only(dq + 0x10, 0);  // the controller's DQ read pointer
    read_only(cq + 0xC, 0);   // the controller's CQ write pointer
    Define(kDqWord + 4 * q, 4, 0, RegisterName(kDqWord + 4 * q));
  }
}

void SasController::DefinePhyRegisters(const Options& options) {
  for (unsigned phy = 0; phy < kPhys; ++phy) {
    auto define = [this, phy](uint64_t offset, uint32_t value) -> Register& {
      // Offsets are given for phy 0 and moved by 0x400 per phy: 0x2200 for phy 2 becomes 0x2A00.
      uint64_t at = PhyRegister(phy, offset);
      return Define(at, 4, value, RegisterName(at));
    };
    for (uint64_t offset : kPlainPhyRegisters) define(offset, 0);
    for (unsigned word = 0; word < 6; ++word) define(kReceivedIdentify + 4 * word, 0).writable = 0;
    define(kPhyInterruptStatus, 0).write_one_clear = 0xFFFFFFFF;
    // Both DMA idle readings are nonzero bits, so a busy controller reads 0 here.
    define(kDmaTxStatus, options.busy ? 0 : kDmaTxIdle).writable = 0;
    define(kDmaRxStatus, options.busy ? 0 : kDmaRxIdle).writable = 0;
  }
}

void SasController::SetHeldInReset(bool held) {
  // State is cleared on entry into reset, and repeating the hold does nothing more. Release needs
  // no second clear, since writes are refused while held.
  if (held && !held_in_reset_) Reset();
  held_in_reset_ = held;
}

std::unique_ptr<TraceCapture> SasController::StartJournal(uint64_t base, bool all) {
  // The filter's end address is inclusive, hence the - 1. Its empty kind matches reads and writes
  // alike until it is narrowed to writes.
  TraceFilter filter{base, base + kWindowSize - 1, {}};
  if (!all) filter.kind = AccessKind::kWrite;
  return machine().trace().Start(filter);
}

uint64_t SasController::Read(uint64_t offset, unsigned width) {
  if (held_in_reset_) {
    Misuse(offset, width, false, 0, "the controller is held in reset");
    // Gives all ones in the access width: for width 4 the shift is 32 and the result 0xFFFFFFFF.
    // Width must be 1 to 8 for the shift to be defined.
    return ~uint64_t{0} >> (64 - 8 * width);
  }
  return RegisterFile::Read(offset, width);
}

void SasController::Write(uint64_t offset, unsigned width, uint64_t value) {
  // Returning before RegisterFile::Write also keeps the queue engine's hooks from running, so a
  // doorbell written during reset starts no command.
  if (held_in_reset_) {
    Misuse(offset, width, true, value, "the controller is held in reset");
    return;
  }
  RegisterFile::Write(offset, width, value);
}

}  // namespace host
