// Failures of the platform's SPI flash protocol that a board sets: the
// board file's "flash.faults", read by the flash part (the flash's
// section), acted on by the protocol model. A rule fails calls of one
// member with its status, after `skip` matching calls, `count` of them
// (0: every one from then on). Calls are counted across the run, so a rule
// that fails the first write of a run leaves the next boot's writes alone.

#pragma once

#include <Uefi.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "Host/Board/BoardValues.h"

namespace host::board {

enum class SpiFlashCall : uint8_t { kErase, kWrite, kRead };
const char* SpiFlashCallName(SpiFlashCall call);

struct SpiFlashFault {
  SpiFlashCall call = SpiFlashCall::kWrite;
  EFI_STATUS status = EFI_DEVICE_ERROR;
  uint32_t skip = 0;
  uint32_t count = 1;
};

// The list under "faults": { "call": "erase", "write" or "read", "status":
// "deviceError" (the default), "timeout", "writeProtected" or "notReady",
// "skip": n, "count": n }.
std::vector<SpiFlashFault> ReadSpiFlashFaults(const Json& list, const Where& where);

// The rules with the calls each has seen.
class SpiFlashFaults {
 public:
  SpiFlashFaults() = default;
  explicit SpiFlashFaults(std::vector<SpiFlashFault> rules);

  // The status this call fails with, if a rule is due; counts the call.
  std::optional<EFI_STATUS> Next(SpiFlashCall call);

 private:
  std::vector<SpiFlashFault> rules_;
  std::vector<uint32_t> seen_;  // matching calls, per rule
};

}  // namespace host::board
