// One access as the physical address space sees it.

#pragma once

#include <cstdint>
#include <string>

namespace host {

// kBarrier is no bus access: the CPU's data synchronisation barrier (DSB
// SY), which the trace records between the accesses it orders (address,
// width and value 0).
enum class AccessKind : uint8_t { kRead, kWrite, kBarrier };

struct BusAccess {
  uint64_t address = 0;
  uint8_t width = 0;  // bytes: 1, 2, 4 or 8
  AccessKind kind = AccessKind::kRead;
  uint64_t value = 0;  // the value read or written
  uint64_t time_ns = 0;
};

// "R32 0x94080018 = 0x00000090 @ 1200ns" (a barrier: "DSB SY @ 1200ns"), for
// failure messages and dumps.
std::string Describe(const BusAccess& access);

// The value a width-byte access can carry: 0xFF, 0xFFFF, ...
constexpr uint64_t WidthMask(unsigned width) {
  return width >= 8 ? ~uint64_t{0} : (uint64_t{1} << (width * 8)) - 1;
}

}  // namespace host
