// The file store's keys of the board's "bmc" section: "files" (a list of
// { "file": n, data }, the files the BMC holds at power-on; an extends chain
// appends) and "removeAfterRead" (the files the BMC removes once firmware
// has read them through; [43], the certificate request, unless the board
// gives the list).

#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "Host/Devices/Bmc/BmcServicePart.h"

namespace host {

class BmcFileStorePart : public BmcServicePart {
 public:
  std::vector<std::string_view> Keys() const override { return {"files", "removeAfterRead"}; }
  void Load(std::string_view key, const board::Json& value, const board::Where& where) override;
  void AddTo(BmcModel& bmc) const override;

 private:
  std::vector<std::pair<uint8_t, std::vector<uint8_t>>> files_;
  std::optional<std::vector<uint8_t>> remove_after_read_;
};

}  // namespace host
