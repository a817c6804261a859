// Mmio primitives: every access goes through the machine's address space.

#include <Library/IoLib.h>

#include "Host/Machine/Machine.h"

namespace {

// The machine is looked up on every call, so an access reaches whichever machine is current at
// that moment.
host::AddressSpace& Bus() { return host::Machine::Current().bus(); }

}  // namespace

// The second bus argument is the access width in bytes.
UINT8 EFIAPI MmioRead8(IN UINTN Address) { return static_cast<UINT8>(Bus().Read(Address, 1)); }
UINT16 EFIAPI MmioRead16(IN UINTN Address) { return static_cast<UINT16>(Bus().Read(Address, 2)); }
UINT32 EFIAPI MmioRead32(IN UINTN Address) { return static_cast<UINT32>(Bus().Read(Address, 4)); }
UINT64 EFIAPI MmioRead64(IN UINTN Address) { return Bus().Read(Address, 8); }

// The write functions return the value they were given and do not read it back, so one call is one
// bus access.
UINT8 EFIAPI MmioWrite8(IN UINTN Address, IN UINT8 Value) {
  Bus().Write(Address, 1, Value);
  return Value;
}

UINT16 EFIAPI MmioWrite16(IN UINTN Address, IN UINT16 Value) {
  Bus().Write(Address, 2, Value);
  return Value;
}

UINT32 EFIAPI MmioWrite32(IN UINTN Address, IN UINT32 Value) {
  Bus().Write(Address, 4, Value);
  return Value;
}

UINT64 EFIAPI MmioWrite64(IN UINTN Address, IN UINT64 Value) {
  Bus().Write(Address, 8, Value);
  return Value;
}
