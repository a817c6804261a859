// Where a PCI function sits on its segment: bus, device and function.

#pragma once

#include <compare>
#include <cstdint>
#include <cstdio>
#include <string>

namespace host::pci {

inline constexpr unsigned kDevicesPerBus = 32;
inline constexpr unsigned kFunctionsPerDevice = 8;

struct PciLocation {
  uint8_t bus = 0;
  uint8_t device = 0;    // 0 - 31
  uint8_t function = 0;  // 0 - 7

  auto operator<=>(const PciLocation&) const = default;

  // "BB:DD.F", as lspci names a function.
  std::string Text() const {
    char text[16];
    std::snprintf(text, sizeof(text), "%02x:%02x.%x", bus, device, function);
    return text;
  }
};

}  // namespace host::pci
