// The L3 tag self-test results the earlier boot stages leave in each
// socket's dies 1 and 3: for each of the eight cluster offsets (0x180000 to
// 0x1F0000), two read-only 32-bit words at memory_map::L3TagBistWords,
// whose set bits are failing tags (the firmware counts bits 0 to 14 of the
// first and 0 to 23 of the second).
//
// One register file per socket, each cluster's two words a window of it.
// A firmware write is a kDevice fault and changes nothing.

#pragma once

#include <cstdint>

#include "Host/Machine/RegisterFile.h"

namespace host {

class L3TagBist {
 public:
  // The register file's offset of one word (0 or 1) of a cluster (0..7) of
  // die 1 or 3.
  static uint64_t Offset(unsigned die, unsigned cluster, unsigned word);
};

// The result words of socket, all 0, on machine, which owns them.
RegisterFile& AddL3TagBist(Machine& machine, unsigned socket);

}  // namespace host
