// The modelled machine: physical address space, virtual clock, allocated
// memory, fault log, access trace, the devices, the secure firmware's SMC
// entry and the CPU state the firmware can see.
//
// The backends of the machine-facing library classes (Mmio, timer, SMC,
// cache maintenance, interrupt masking, fixed areas) act on the current
// machine. Constructing a Machine makes it current; destroying it makes the
// one before it current again.

#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Host/Machine/AccessTrace.h"
#include "Host/Machine/AddressSpace.h"
#include "Host/Machine/FaultLog.h"
#include "Host/Machine/MemoryRegistry.h"
#include "Host/Machine/MmioDevice.h"
#include "Host/Machine/VirtualClock.h"

namespace host {

// x0..x7 of a secure monitor call: arguments on entry, results in x[0..3].
struct SmcCall {
  uint64_t x[8] = {};
};

// Why the firmware stopped the boot.
enum class BootEndReason : uint8_t {
  kDeadLoop,     // CpuDeadLoop: a driver gave up (a failed stack check ends here too)
  kResetSystem,  // the runtime service ResetSystem
  kHang,         // the model found the boot stuck (see FaultKind::kHang)
};

// Thrown out of firmware frames to end the current boot; the host catches
// it where the boot is driven (the DXE core model, or a test).
struct BootEnded {
  BootEndReason reason;
  std::string detail;
};

class Machine {
 public:
  Machine();
  ~Machine();
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  // The machine the library backends act on; std::logic_error when none.
  static Machine& Current();
  static Machine* CurrentOrNull();

  VirtualClock& clock() { return clock_; }
  FaultLog& faults() { return faults_; }
  AccessTrace& trace() { return trace_; }
  MemoryRegistry& memory() { return memory_; }
  AddressSpace& bus() { return bus_; }

  // Creates a device the machine owns for its whole life; map it with
  // bus().AddDevice.
  template <typename Model, typename... Args>
  Model& Add(Args&&... args) {
    auto device = std::make_unique<Model>(std::forward<Args>(args)...);
    Model& ref = *device;
    devices_.push_back(std::move(device));
    return ref;
  }
  // Every owned device back to its power-on state.
  void ResetDevices();

  // The secure firmware. Without a handler every call answers "unknown
  // function" in x0.
  using SmcHandler = std::function<void(SmcCall&)>;
  void SetSmcHandler(SmcHandler handler) { smc_handler_ = std::move(handler); }
  void CallSmc(SmcCall& call);

  // CPU state visible to firmware.
  bool interrupts_enabled() const { return interrupts_enabled_; }
  void set_interrupts_enabled(bool enabled) { interrupts_enabled_ = enabled; }

  // Cache maintenance operations firmware issued, by kind.
  struct CacheCounts {
    uint64_t clean = 0;
    uint64_t clean_invalidate = 0;
    uint64_t invalidate = 0;
    uint64_t instruction = 0;
  };
  CacheCounts& cache_counts() { return cache_counts_; }

  // Ends the current boot: throws BootEnded out of the firmware.
  [[noreturn]] void EndBoot(BootEndReason reason, std::string detail);

 private:
  VirtualClock clock_;
  FaultLog faults_;
  AccessTrace trace_;
  MemoryRegistry memory_;
  AddressSpace bus_;
  std::vector<std::unique_ptr<MmioDevice>> devices_;
  SmcHandler smc_handler_;
  bool interrupts_enabled_ = true;
  CacheCounts cache_counts_;
  Machine* previous_;
};

}  // namespace host
