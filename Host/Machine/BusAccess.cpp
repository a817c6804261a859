/*
 * Formats an access as one line of text, with barriers in a shorter form because they carry no
 * address or value.
 */
#include "Host/Machine/BusAccess.h"

#include <cstdio>

namespace host {

std::string Describe(const BusAccess& access) {
  char text[96];
  if (access.kind == AccessKind::kBarrier) {
    std::snprintf(text, sizeof(text), "DSB SY @ %lluns",
                  static_cast<unsigned long long>(access.time_ns));
    return text;
  }
  // The value is padded to two hex digits per byte, so 0x90 read with width 4 prints as R32 and
  // 0x00000090.
  std::snprintf(text, sizeof(text), "%c%u 0x%llx = 0x%0*llx @ %lluns",
                access.kind == AccessKind::kRead ? 'R' : 'W', access.width * 8u,
                static_cast<unsigned long long>(access.address), access.width * 2,
                static_cast<unsigned long long>(access.value),
                static_cast<unsigned long long>(access.time_ns));
  return text;
}

}  // namespace host
