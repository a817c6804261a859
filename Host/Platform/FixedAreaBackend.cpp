// Fixed RAM-like areas: the machine's RAM regions (aliases followed), or
// memory the firmware was allocated, whose host pointer is its address.

#include <Library/FixedAreaLib.h>

#include "Host/Machine/Machine.h"

VOID *EFIAPI MapFixedArea(IN EFI_PHYSICAL_ADDRESS Address, IN UINTN Length) {
  host::Machine& machine = host::Machine::Current();
  UINTN Size = Length == 0 ? 1 : Length;
  if (uint8_t *p = machine.bus().RamPointer(Address, Size)) return p;
  if (machine.memory().Covers(Address, Size)) return reinterpret_cast<VOID *>(Address);
  host::Fault fault;
  fault.kind = host::FaultKind::kUnmappedFixedArea;
  fault.access.address = Address;
  fault.access.time_ns = machine.clock().Now();
  fault.source = "MapFixedArea";
  fault.detail = std::to_string(Length) + " bytes";
  machine.faults().Record(fault);
  return NULL;
}
