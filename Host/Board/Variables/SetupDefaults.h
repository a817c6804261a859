// The OEM setup variables as a machine that has been through its first
// setup holds them: the firmware's own built-in defaults images
// (InitOemConfigDefault, InitOemConfig1Default), filled on the machine of
// the boot running, whose boot configuration block and CPLD decide the
// board-dependent bytes.

#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <Uefi.h>

namespace host::board {

// The built-in defaults image of the variable of that name and GUID, or
// nothing when the firmware has none for it.
std::optional<std::vector<uint8_t>> BuiltInSetupDefaults(const std::u16string& name, const EFI_GUID& guid);
// Whether the firmware has built-in defaults for it (without filling them).
bool HasBuiltInSetupDefaults(const std::u16string& name, const EFI_GUID& guid);

}  // namespace host::board
