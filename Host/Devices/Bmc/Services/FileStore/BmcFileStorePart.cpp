/*
 * Reads the file store's board settings and applies them when the service is created. Load gathers
 * them first, and AddTo, being const, can then set up a model from them without using them up.
 */
#include "Host/Devices/Bmc/Services/FileStore/BmcFileStorePart.h"

#include "Host/Devices/Bmc/Services/FileStore/BmcFileStore.h"

namespace host {

using board::Json;
using board::Where;

void BmcFileStorePart::Load(std::string_view key, const Json& value, const Where& where) {
  if (!value.is_array()) where.Fail("must be a list");
  if (key == "removeAfterRead") {
    std::vector<uint8_t> files;
    for (size_t i = 0; i < value.size(); ++i) files.push_back(board::Narrow<uint8_t>(value[i], where.At(i)));
    // Replaces the list from an earlier Load, whereas "files" below appends.
    remove_after_read_ = std::move(files);
    return;
  }
  for (size_t i = 0; i < value.size(); ++i) {
    Where at = where.At(i);
    board::CheckDataKeys(value[i], at, {"file"});
    uint8_t file = board::Narrow<uint8_t>(value[i].value("file", Json()), at.At("file"));
    files_.emplace_back(file, board::Data(value[i], at, BmcFileStore::kMaxFileBytes));
  }
}

void BmcFileStorePart::AddTo(BmcModel& bmc) const {
  BmcFileStore& store = bmc.AddService<BmcFileStore>();
  // Applied in list order, so a later entry for the same file number wins.
  for (const auto& [file, content] : files_) store.SetFile(file, content);
  // Unset means the board gave no list and the store's default stands. An empty list is set, and
  // clears it.
  if (remove_after_read_) {
    // The counter is unsigned because a uint8_t would wrap from 255 to 0 and the loop would not
    // end.
    for (unsigned file = 0; file <= 0xFF; ++file) store.SetRemoveAfterRead(static_cast<uint8_t>(file), false);
    for (uint8_t file : *remove_after_read_) store.SetRemoveAfterRead(file, true);
  }
}

}  // namespace host
