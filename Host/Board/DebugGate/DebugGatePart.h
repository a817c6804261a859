// The page the earlier boot stages leave the debug gate word in. Board key
// "debugGateWord": the word (0x55, together with the memory-map HOB, opens
// the debug output gate); 0 when absent. A later file of an extends chain
// replaces it.

#pragma once

#include <cstdint>

#include "Host/Board/BoardPart.h"

namespace host::board {

class DebugGatePart : public BoardPart {
 public:
  std::string_view Name() const override { return "debugGate"; }
  std::vector<std::string_view> Sections() const override { return {"debugGateWord"}; }
  void Load(std::string_view key, const Json& value, const Where& where) override;
  void AttachMachine(Boot& boot) override;

 private:
  uint32_t word_ = 0;
};

}  // namespace host::board
