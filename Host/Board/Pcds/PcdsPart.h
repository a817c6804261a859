// The platform's dynamic PCDs at the start of every boot: every PCD the
// platform declares (Include/PlatformPcds.json) with its declared default,
// then the board's values. Board section "pcds": a list of
// { "pcd": "<declared name>", "value": v } (a pointer PCD takes data and an
// optional "maxSize" instead of a value), or { "token": n, "type": t,
// "value": v } for a token the platform does not declare. An entry for a
// PCD an earlier entry or base board set replaces it. Report: "pcdsSet",
// the PCDs whose value at the end of the boot differs from its start, with
// that value (a pointer PCD's as hex bytes).

#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "Host/Board/BoardPart.h"
#include "Host/DxeCore/Tables/PcdDatabase.h"

namespace host::board {

class PcdsPart : public BoardPart {
 public:
  PcdsPart();

  std::string_view Name() const override { return "pcds"; }
  std::vector<std::string_view> Sections() const override { return {"pcds"}; }
  void Load(std::string_view key, const Json& value, const Where& where) override;
  void AttachCore(Boot& boot) override;
  void DetachCore(Boot& boot) override;
  void EndBoot(Boot& boot, BootRecord& record) override;

 private:
  struct Pcd {
    dxe::PcdType type = dxe::PcdType::kUint8;
    uint64_t value = 0;          // the numeric types
    std::vector<uint8_t> bytes;  // a pointer PCD
    uint64_t max_size = 0;       // a pointer PCD
  };
  void LoadEntry(const Json& entry, const Where& where);

  std::map<uint64_t, Pcd> pcds_;  // by token
  nlohmann::ordered_json set_ = nlohmann::ordered_json::array();  // of the boot running
};

}  // namespace host::board
