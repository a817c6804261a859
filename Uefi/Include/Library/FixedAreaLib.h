// Pointers to fixed RAM-like areas at known physical addresses (the boot
// configuration block in on-chip SRAM, reserved tables, shared hand-off
// areas).
//
// Firmware never casts a physical address to a pointer: it asks here. On
// the target the mapping is the identity; on the host the machine model
// returns where it keeps the area.

#pragma once

#include <Uefi/UefiBaseType.h>

// A pointer through which Length bytes from Address can be read and
// written, or NULL when no RAM-like area covers the whole range.
VOID *EFIAPI MapFixedArea(IN EFI_PHYSICAL_ADDRESS Address, IN UINTN Length);
