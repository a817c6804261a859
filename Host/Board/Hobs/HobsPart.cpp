/*
 * Collects GUID-named data from the board file and adds it to the HOB list of each boot's DXE
 * core.
 */
#include "Host/Board/Hobs/HobsPart.h"

#include "Host/DxeCore/DxeCore.h"

namespace host::board {

void HobsPart::Load(std::string_view, const Json& value, const Where& where) {
  if (!value.is_array()) where.Fail("must be a list");
  for (size_t i = 0; i < value.size(); ++i) {
    Where at = where.At(i);
    const Json& entry = value[i];
    CheckDataKeys(entry, at, {"guid"});
    // A missing "guid" becomes a null value, which Guid refuses with the key in its message.
    Hob hob{Guid(entry.value("guid", Json()), at.At("guid")), {}};
    // A HOB's length is 16 bits, its header and name included.
    if (HasData(entry)) hob.data = Data(entry, at, 0xFFFF - 24);
    hobs_.push_back(std::move(hob));
  }
}

void HobsPart::AttachCore(Boot& boot) {
  // hobs_ is left intact, because the next boot's core needs the same entries again.
  for (const Hob& hob : hobs_) boot.core->hobs().AddGuidHob(hob.name, hob.data);
}

}  // namespace host::board
