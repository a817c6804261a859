/*
 * Holds one 32-bit word from the board file and writes it into a new RAM page on each boot's
 * machine, so a boot's changes to the page do not carry over.
 */
#include "Host/Board/DebugGate/DebugGatePart.h"

#include "Host/Machine/Machine.h"
#include "Host/Machine/MemoryMap.h"

namespace host::board {

void DebugGatePart::Load(std::string_view, const Json& value, const Where& where) {
  word_ = Narrow<uint32_t>(value, where);
}

void DebugGatePart::AttachMachine(Boot& boot) {
  RamRegion& page = boot.machine.bus().AddRam(memory_map::kDebugGatePage.base,
                                              memory_map::kDebugGatePage.size, "debug gate page");
  page.Write(memory_map::kDebugGateWord, &word_, sizeof(word_));
}

}  // namespace host::board
