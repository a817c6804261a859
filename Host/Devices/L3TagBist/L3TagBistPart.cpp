/*
 * Keeps the board's self-test words and puts them into fresh register files at each boot. Load
 * checks the entries and stores them by position; AttachMachine then creates a register file for
 * each socket and writes the stored words over its zeros. The stored words outlive a boot, while
 * the register file pointers are cleared at its end.
 */
#include "Host/Devices/L3TagBist/L3TagBistPart.h"

#include "Host/Devices/L3TagBist/L3TagBist.h"
#include "Host/Machine/Machine.h"
#include "Host/Machine/MemoryMap.h"

namespace host {

using board::Json;
using board::Where;

void L3TagBistPart::Load(std::string_view, const Json& value, const Where& where) {
  if (!value.is_array()) where.Fail("must be a list");
  for (size_t i = 0; i < value.size(); ++i) {
    Where at = where.At(i);
    const Json& entry = value[i];
    board::CheckKeys(entry, at, {"socket", "die", "cluster", "register", "value"});
    for (const char* key : {"socket", "die", "cluster", "register", "value"}) {
      if (!entry.contains(key)) at.At(key).Fail("is required");
    }
    unsigned socket = board::Narrow<uint8_t>(entry["socket"], at.At("socket"));
    if (socket >= memory_map::kSockets) at.At("socket").Fail("must be 0 to 3");
    unsigned die = board::Narrow<uint8_t>(entry["die"], at.At("die"));
    if (die != 1 && die != 3) at.At("die").Fail("must be 1 or 3");
    uint64_t offset = board::Number(entry["cluster"], at.At("cluster"));
    uint64_t first = memory_map::kL3TagBistFirstCluster;
    uint64_t stride = memory_map::kL3TagBistClusterStride;
    // The lower bound is tested first, since the unsigned subtraction would wrap below it. With
    // offset 0x1A0000 the difference is 0x20000, two strides, so it is cluster 2.
    if (offset < first || (offset - first) % stride != 0 ||
        (offset - first) / stride >= memory_map::kL3TagBistClusters) {
      at.At("cluster").Fail("must be one of the cluster offsets 0x180000, 0x190000, ... 0x1F0000");
    }
    uint64_t reg = board::Number(entry["register"], at.At("register"));
    if (reg != memory_map::kL3TagBistFirstWord && reg != memory_map::kL3TagBistFirstWord + 4) {
      at.At("register").Fail("must be 0x4F0 or 0x4F4");
    }
    unsigned cluster = static_cast<unsigned>((offset - first) / stride);
    unsigned word = static_cast<unsigned>((reg - memory_map::kL3TagBistFirstWord) / 4);
    // Assignment, not insert, makes a later entry for the same word win.
    values_[{socket, die, cluster, word}] = board::Narrow<uint32_t>(entry["value"], at.At("value"));
  }
}

void L3TagBistPart::AttachMachine(board::Boot& boot) {
  for (unsigned socket = 0; socket < memory_map::kSockets; ++socket) {
    sockets_[socket] = &AddL3TagBist(boot.machine, socket);
  }
  for (const auto& [where, value] : values_) {
    const auto& [socket, die, cluster, word] = where;
    RegisterFile::Register& reg = sockets_[socket]->At(L3TagBist::Offset(die, cluster, word));
    // Both fields are set, so the reset value is the board's value as well, not 0.
    reg.value = reg.reset_value = value;
  }
}

}  // namespace host
