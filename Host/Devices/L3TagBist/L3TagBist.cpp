/*
 * Builds the register file of one socket's L3 tag self-test words and maps it on the machine's
 * bus. One offset formula is used both to define the registers and to place each cluster's window,
 * so the two agree.
 */
#include "Host/Devices/L3TagBist/L3TagBist.h"

#include <stdexcept>
#include <string>

#include "Host/Machine/Machine.h"
#include "Host/Machine/MemoryMap.h"

namespace host {

uint64_t L3TagBist::Offset(unsigned die, unsigned cluster, unsigned word) {
  if ((die != 1 && die != 3) || cluster >= memory_map::kL3TagBistClusters ||
      word >= memory_map::kL3TagBistWords) {
    throw std::out_of_range("no such L3 tag self-test word");
  }
  unsigned die_index = die == 1 ? 0 : 1;
  // Packs die, cluster and word densely, four bytes a word: die 3, cluster 2, word 1 gives ((8 +
  // 2) * 2 + 1) * 4 = 0x54.
  return ((die_index * memory_map::kL3TagBistClusters + cluster) * memory_map::kL3TagBistWords +
          word) * 4;
}

RegisterFile& AddL3TagBist(Machine& machine, unsigned socket) {
  auto& regs = machine.Add<RegisterFile>(machine, "socket " + std::to_string(socket) + " L3 tag BIST");
  for (unsigned die : {1u, 3u}) {
    for (unsigned cluster = 0; cluster < memory_map::kL3TagBistClusters; ++cluster) {
      for (unsigned word = 0; word < memory_map::kL3TagBistWords; ++word) {
        uint64_t offset = L3TagBist::Offset(die, cluster, word);
        RegisterFile::Register& reg = regs.Define(offset, 4);
        reg.writable = 0;
        // The offset is captured by value, as the loop moves on, and regs by reference, as the
        // machine owns it.
        reg.on_write = [&regs, offset](uint64_t written, uint64_t) {
          regs.Misuse(offset, 4, true, written, "the L3 tag self-test results are read-only");
        };
      }
      memory_map::Window window = memory_map::L3TagBistWords(socket, die, cluster);
      machine.bus().AddDevice(window.base, window.size, regs,
                              AccessRules::Only(4, "the results are read as aligned 32-bit words"),
                              DeviceWindow{0, L3TagBist::Offset(die, cluster, 0)});
    }
  }
  return regs;
}

}  // namespace host
