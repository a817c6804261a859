// The register window of one on-chip SAS controller: 32 KiB of 32-bit
// registers at the controller's BAR (memory_map::SasControllerWindow).
// Global registers lie below 0x2000; phy n (0..7) has a window of 0x400
// bytes at 0x2000 + 0x400 n.
//
// Every register the firmware uses is defined, so a stray offset is a
// recorded fault. Status registers that only the hardware writes are read
// only; the interrupt status registers are write-1-to-clear. At power-on
// (and after every reset) the DMA, internal processor and AXI status
// registers read idle, or busy when the board says the controller is busy.
//
// While the system controller holds the controller in reset
// (SasSystemController) its state is cleared and every access is a fault.
//
// The delivery and completion queues are SasQueueEngine's, on the same
// registers (queues()); the phys and the device table's clear come later.
// Tests watch the firmware's writes with an AccessTrace capture over the
// window (StartJournal).

#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "Host/Devices/Sas/SasQueueEngine.h"
#include "Host/Machine/AccessTrace.h"
#include "Host/Machine/RegisterFile.h"

namespace host {

class Machine;

class SasController : public RegisterFile {
 public:
  static constexpr uint64_t kWindowSize = 0x8000;
  static constexpr unsigned kPhys = 8;
  static constexpr unsigned kQueues = 16;
  static constexpr uint64_t kPhyBase = 0x2000;
  static constexpr uint64_t kPhyStride = 0x400;

  // Registers named by their offsets (phy registers for phy 0).
  static constexpr uint64_t kTest = 0x000;
  static constexpr uint64_t kProcessorStatus = 0x104;
  static constexpr uint64_t kCompletionStatus = 0x1B0;
  static constexpr uint64_t kItctClearStatus = 0x1C0;
  static constexpr uint64_t kDqBase = 0x260;  // + 0x14 q: low, high, depth, write, read
  static constexpr uint64_t kCqBase = 0x4E0;  // + 0x14 q: low, high, depth, write, read
  static constexpr uint64_t kQueueStride = 0x14;
  static constexpr uint64_t kDqWord = 0xC90;  // + 4 q
  static constexpr uint64_t kAxiMasterStatus = 0x5100;
  static constexpr uint64_t kAxiStatus = 0x5150;
  static constexpr uint64_t kPhyConfig = 0x2000;
  static constexpr uint64_t kPhyInterruptStatus = 0x21B4;
  static constexpr uint64_t kDmaTxStatus = 0x2200;
  static constexpr uint64_t kDmaRxStatus = 0x2224;

  // Idle and busy readings of the status registers.
  static constexpr uint32_t kDmaTxIdle = 1u << 22;
  static constexpr uint32_t kDmaRxIdle = 3u << 26;
  static constexpr uint32_t kProcessorBusy = 0x80000;
  static constexpr uint32_t kAxiIdle = 3;

  static constexpr uint64_t PhyRegister(unsigned phy, uint64_t offset) {
    return offset + kPhyStride * phy;
  }

  struct Options {
    bool busy = false;  // DMA, internal processor and AXI read busy
  };

  SasController(Machine& machine, std::string name, Options options);

  // The window's access rules: aligned 32-bit accesses.
  static AccessRules Rules();

  // Held in reset by the system controller: state cleared while held.
  void SetHeldInReset(bool held);
  bool HeldInReset() const { return held_in_reset_; }

  // Records the firmware's accesses to the window mapped at base from now
  // on (writes only unless all is set).
  std::unique_ptr<TraceCapture> StartJournal(uint64_t base, bool all = false);

  // The delivery and completion queues: targets, faults, options.
  SasQueueEngine& queues() { return *queues_; }

  uint64_t Read(uint64_t offset, unsigned width) override;
  void Write(uint64_t offset, unsigned width, uint64_t value) override;
  void Reset() override;

 private:
  void DefineGlobalRegisters(const Options& options);
  void DefinePhyRegisters(const Options& options);

  bool held_in_reset_ = false;
  std::unique_ptr<SasQueueEngine> queues_;
};

}  // namespace host
