// The password hand-over's key of the board's "bmc" section:
// "passwordChanges", a list of changes the operator left on the BMC, served
// in order, each until firmware reports a result: { "old": "...", "new":
// "..." } (the passwords as ASCII text, at most 255 bytes each), or the
// query's reply after the enterprise number as data ({ "hex": "..." } and
// the other data forms), to give a malformed reply. None by default: the
// query is answered 0/0. An extends chain appends.

#pragma once

#include <cstdint>
#include <vector>

#include "Host/Devices/Bmc/BmcServicePart.h"

namespace host {

class BmcAdminPasswordPart : public BmcServicePart {
 public:
  std::vector<std::string_view> Keys() const override { return {"passwordChanges"}; }
  void Load(std::string_view key, const board::Json& value, const board::Where& where) override;
  void AddTo(BmcModel& bmc) const override;

 private:
  std::vector<std::vector<uint8_t>> replies_;
};

}  // namespace host
