// The L3 tag self-test results as a board part. Board section "l3TagBist":
// a list of { "socket": 0-3, "die": 1 or 3, "cluster": "0x180000" to
// "0x1F0000", "register": "0x4F0" or "0x4F4", "value": n }; every word not
// listed reads 0. A later entry for the same word, in this file or one that
// extends it, replaces the earlier one.
//
// The earlier boot stages run the test at every boot: each boot reads the
// board's values, and nothing the firmware did survives a reset.

#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <tuple>

#include "Host/Board/BoardPart.h"
#include "Host/Machine/MemoryMap.h"

namespace host {

class RegisterFile;

class L3TagBistPart : public board::BoardPart {
 public:
  std::string_view Name() const override { return "l3TagBist"; }
  std::vector<std::string_view> Sections() const override { return {"l3TagBist"}; }
  void Load(std::string_view key, const board::Json& value, const board::Where& where) override;
  void AttachMachine(board::Boot& boot) override;
  void EndBoot(board::Boot&, board::BootRecord&) override { sockets_ = {}; }

  // The result words of a socket in the boot running (L3TagBist::Offset).
  RegisterFile& socket(unsigned socket) const { return *sockets_.at(socket); }

 private:
  // (socket, die, cluster, word) -> value.
  std::map<std::tuple<unsigned, unsigned, unsigned, unsigned>, uint32_t> values_;
  std::array<RegisterFile*, memory_map::kSockets> sockets_{};
};

}  // namespace host
