// The CPU-level functions of BaseLib and the AArch64 barriers.

#include <Library/ArmLib.h>
#include <Library/BaseLib.h>

#include "Host/Machine/Machine.h"

// A driver that gives up stops here; on the host that ends the boot.
VOID EFIAPI CpuDeadLoop(VOID) {
  host::Machine& machine = host::Machine::Current();
  host::Fault fault;
  fault.kind = host::FaultKind::kDeadLoop;
  fault.source = "cpu";
  fault.detail = "firmware entered CpuDeadLoop";
  fault.access.time_ns = machine.clock().Now();
  machine.faults().Record(fault);
  machine.EndBoot(host::BootEndReason::kDeadLoop, fault.detail);
}

// A spin-wait hint: costs a few nanoseconds so spinning loops see time pass.
VOID EFIAPI CpuPause(VOID) { host::Machine::Current().clock().Advance(10); }

VOID EFIAPI MemoryFence(VOID) {}

VOID EFIAPI EnableInterrupts(VOID) { host::Machine::Current().set_interrupts_enabled(true); }

VOID EFIAPI DisableInterrupts(VOID) { host::Machine::Current().set_interrupts_enabled(false); }

BOOLEAN EFIAPI GetInterruptState(VOID) {
  return host::Machine::Current().interrupts_enabled() ? TRUE : FALSE;
}

VOID EFIAPI ArmDataMemoryBarrier(VOID) {}
// The host has no write buffers to drain; the barrier shows in the access
// trace, so a test sees what it orders.
VOID EFIAPI ArmDataSynchronizationBarrier(VOID) {
  host::Machine& machine = host::Machine::Current();
  if (machine.trace().Active()) machine.trace().RecordBarrier(machine.clock().Now());
}
VOID EFIAPI ArmInstructionSynchronizationBarrier(VOID) {}
