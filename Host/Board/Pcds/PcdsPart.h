// The platform's dynamic PCDs and their values at the start of every boot.
// Board section "pcds": a list of { "token": n, "type": t, "value": v }
// (a pointer PCD takes data and "maxSize" instead of a value); an extends
// chain appends.

#pragma once

#include <cstdint>
#include <vector>

#include "Host/Board/BoardPart.h"
#include "Host/DxeCore/Tables/PcdDatabase.h"

namespace host::board {

class PcdsPart : public BoardPart {
 public:
  std::string_view Name() const override { return "pcds"; }
  std::vector<std::string_view> Sections() const override { return {"pcds"}; }
  void Load(std::string_view key, const Json& value, const Where& where) override;
  void AttachCore(Boot& boot) override;

 private:
  struct Pcd {
    uint64_t token = 0;
    dxe::PcdType type = dxe::PcdType::kUint8;
    uint64_t value = 0;          // the numeric types
    std::vector<uint8_t> bytes;  // a pointer PCD
    uint64_t max_size = 0;       // a pointer PCD
  };
  std::vector<Pcd> pcds_;
};

}  // namespace host::board
