#include "Host/Board/DebugGate/DebugGatePart.h"

#include <Library/PlatformSupport/DebugSerialPort.h>

#include "Host/Machine/Machine.h"

namespace host::board {
namespace {

constexpr uint64_t kDebugGatePage = 0x4F000000;

}  // namespace

void DebugGatePart::Load(std::string_view, const Json& value, const Where& where) {
  word_ = Narrow<uint32_t>(value, where);
}

void DebugGatePart::AttachMachine(Boot& boot) {
  RamRegion& page = boot.machine.bus().AddRam(kDebugGatePage, 0x1000, "debug gate page");
  page.Write(DEBUG_GATE_WORD, &word_, sizeof(word_));
}

}  // namespace host::board
