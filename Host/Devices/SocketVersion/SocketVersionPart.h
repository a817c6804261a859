// Each socket's version register, whose bit 23 selects the newer settings
// set. Board key "socketVersionBits": a list of booleans, one per socket
// (absent sockets read 0); a later file of an extends chain replaces it.

#pragma once

#include <vector>

#include "Host/Board/BoardPart.h"

namespace host {

class SocketVersionPart : public board::BoardPart {
 public:
  std::string_view Name() const override { return "socketVersion"; }
  std::vector<std::string_view> Sections() const override { return {"socketVersionBits"}; }
  void Load(std::string_view key, const board::Json& value, const board::Where& where) override;
  void AttachMachine(board::Boot& boot) override;

 private:
  std::vector<bool> newer_;
};

}  // namespace host
