/*
 * Reads the board's list of NIC devices and their FRU identifiers and hands it to the inventory
 * service when that is added to a model.
 */
#include "Host/Devices/Bmc/Services/NicInventory/BmcNicInventoryPart.h"

#include "Host/Devices/Bmc/Services/NicInventory/BmcNicInventory.h"

namespace host {

using board::Json;
using board::Where;

// The key goes unused because Keys() names only one.
void BmcNicInventoryPart::Load(std::string_view, const Json& value, const Where& where) {
  if (!value.is_array()) where.Fail("must be a list");
  for (size_t i = 0; i < value.size(); ++i) {
    Where at = where.At(i);
    board::CheckKeys(value[i], at, {"device", "fruId"});
    uint8_t device = board::Narrow<uint8_t>(value[i].value("device", Json()), at.At("device"));
    uint8_t fru_id = board::Narrow<uint8_t>(value[i].value("fruId", Json()), at.At("fruId"));
    fru_ids_.emplace_back(device, fru_id);
  }
}

void BmcNicInventoryPart::AddTo(BmcModel& bmc) const {
  BmcNicInventory& service = bmc.AddService<BmcNicInventory>();
  // Duplicates are kept in the list until here, where SetFruId overwrites: device 2 given 0x10 and
  // then 0x17 answers 0x17.
  for (const auto& [device, fru_id] : fru_ids_) service.SetFruId(device, fru_id);
}

}  // namespace host
