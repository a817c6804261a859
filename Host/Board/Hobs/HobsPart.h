// GUID extension HOBs the earlier boot stages leave in the HOB list. Board
// section "hobs": a list of { "guid": "...", data } (data optional); an
// extends chain appends.

#pragma once

#include <vector>

#include "Host/Board/BoardPart.h"

namespace host::board {

class HobsPart : public BoardPart {
 public:
  std::string_view Name() const override { return "hobs"; }
  std::vector<std::string_view> Sections() const override { return {"hobs"}; }
  void Load(std::string_view key, const Json& value, const Where& where) override;
  void AttachCore(Boot& boot) override;

 private:
  struct Hob {
    EFI_GUID name;
    std::vector<uint8_t> data;
  };
  std::vector<Hob> hobs_;
};

}  // namespace host::board
