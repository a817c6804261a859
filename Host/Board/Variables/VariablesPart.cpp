/*
 * Reads a board's variables and variable faults, then plays them into the board's variable store
 * as the boots go by. Loading only collects checked entries, and Finish checks their total size
 * once replacements are settled. PowerOn takes the store and arms the faults, so it must come
 * before the boot hooks, which use the store pointer. On a power-on boot plain data goes in at
 * BeginBoot and the built-in defaults follow at AttachMachine; on other resets the store keeps
 * what it holds. EndBoot writes the store out.
 */
#include "Host/Board/Variables/VariablesPart.h"

#include "Host/Board/Board.h"
#include "Host/Board/Variables/SetupDefaults.h"
#include "Host/Board/Variables/SignatureLists.h"

#include <cstring>

namespace host::board {
namespace {

// The failure statuses a variable service can give.
EFI_STATUS VariableStatus(const Json& value, const Where& where) {
  static const std::pair<const char*, EFI_STATUS> kStatuses[] = {
      {"deviceError", EFI_DEVICE_ERROR},       {"outOfResources", EFI_OUT_OF_RESOURCES},
      {"writeProtected", EFI_WRITE_PROTECTED}, {"notFound", EFI_NOT_FOUND},
      {"securityViolation", EFI_SECURITY_VIOLATION}};
  // A value that is no string, or none of these words, falls through to Fail, after which there is
  // no status to return.
  if (value.is_string()) {
    for (const auto& [name, status] : kStatuses) {
      if (value.get_ref<const std::string&>() == name) return status;
    }
  }
  where.Fail("must be deviceError, outOfResources, writeProtected, notFound or "
             "securityViolation");
}

std::u16string NameOf(const Json& entry, const Where& where) {
  // The order matters: the const operator[] may not be used on a key that is absent, so contains
  // is asked first.
  if (!entry.is_object() || !entry.contains("name") || !entry["name"].is_string()) {
    where.Fail("needs a name");
  }
  return VariableName(entry["name"], where.At("name"));
}

}  // namespace

void VariablesPart::Load(std::string_view key, const Json& value, const Where& where) {
  if (!value.is_array()) where.Fail("must be a list");
  if (key == "variables") {
    LoadVariables(value, where);
  } else {
    LoadFaults(value, where);
  }
}

void VariablesPart::LoadVariables(const Json& value, const Where& where) {
  for (size_t i = 0; i < value.size(); ++i) {
    Where at = where.At(i);
    const Json& v = value[i];
    CheckDataKeys(v, at, {"name", "guid", "attributes", "builtInDefaults", "certificates"});
    Variable variable;
    variable.name = NameOf(v, at);
    // An absent guid is passed on as a null value, so Guid judges it under the "guid" key like any
    // other value.
    variable.guid = Guid(v.value("guid", Json()), at.At("guid"));
    // 7 is non-volatile, boot service access and runtime access together.
    variable.attributes = Narrow<uint32_t>(v.value("attributes", Json(7)), at.At("attributes"));
    if ((variable.attributes & EFI_VARIABLE_APPEND_WRITE) != 0) {
      at.At("attributes").Fail("APPEND_WRITE is not an attribute a stored variable has");
    }
    if (v.contains("builtInDefaults")) {
      // An explicit false is refused rather than read as absent.
      if (!Bool(v["builtInDefaults"], at.At("builtInDefaults"))) at.At("builtInDefaults").Fail("is true or absent");
      if (HasData(v)) at.Fail("gives data or asks for the built-in defaults, not both");
      // Only the existence is asked here, as there is no machine yet to fill the image on.
      // AttachMachine relies on this check.
      if (!HasBuiltInSetupDefaults(variable.name, variable.guid)) {
        at.At("builtInDefaults").Fail("the firmware has built-in defaults only for OemConfig and OemConfig1");
      }
      variable.built_in_defaults = true;
    } else if (v.contains("certificates")) {
      if (HasData(v)) at.Fail("gives data or certificates, not both");
      variable.data = CertificateLists(v["certificates"], at.At("certificates"), dxe::VariableStore::kDefaultSizeLimit);
    } else {
      variable.data = SomeData(v, at, dxe::VariableStore::kDefaultSizeLimit);
    }
    // Kept so that Finish can still name the entry in a refusal.
    variable.where = at;
    // A later entry for the same variable replaces an earlier one.
    bool replaced = false;
    for (Variable& earlier : variables_) {
      if (earlier.name == variable.name && std::memcmp(&earlier.guid, &variable.guid, sizeof(EFI_GUID)) == 0) {
        // The new entry takes the old one's place in the list, so a variable is held once and the
        // loop finds at most one match.
        earlier = variable;
        replaced = true;
      }
    }
    if (!replaced) variables_.push_back(std::move(variable));
  }
}

// SomeData and CertificateLists limit one entry at a time, so two entries may each fit and still
// be too much together. The sum is taken here, after replacements, so that a replaced entry does
// not count; the refusal names the entry that crosses the limit.
void VariablesPart::Finish() {
  uint64_t used = 0;
  for (const Variable& v : variables_) {
    // The built-in images are the OEM setup records, at most 1024 bytes.
    used += dxe::VariableStore::Footprint(v.name.size(), v.built_in_defaults ? 1024 : v.data.size());
    if (used > dxe::VariableStore::kDefaultSizeLimit) {
      v.where.Fail("the board's variables take more than the store's " +
                   std::to_string(dxe::VariableStore::kDefaultSizeLimit) + " bytes");
    }
  }
}

void VariablesPart::LoadFaults(const Json& value, const Where& where) {
  for (size_t i = 0; i < value.size(); ++i) {
    Where at = where.At(i);
    const Json& f = value[i];
    CheckKeys(f, at, {"name", "guid", "access", "status", "count"});
    Fault fault;
    fault.name = NameOf(f, at);
    fault.guid = Guid(f.value("guid", Json()), at.At("guid"));
    // Without "access" the fault is on writes, the default of Fault as well.
    std::string access = f.contains("access") ? Text(f["access"], at.At("access")) : "write";
    if (access != "read" && access != "write") at.At("access").Fail("must be read or write");
    fault.access = access == "write" ? dxe::VariableStore::Access::kWrite
                                     : dxe::VariableStore::Access::kRead;
    if (f.contains("status")) fault.status = VariableStatus(f["status"], at.At("status"));
    if (f.contains("count")) fault.count = Narrow<int>(f["count"], at.At("count"));
    faults_.push_back(std::move(fault));
  }
}

void VariablesPart::PowerOn(Board& board) {
  // The store belongs to the board; the part only points to it.
  store_ = &board.variables();
  for (const Fault& f : faults_) {
    // In the board file 0 means every access, which the store knows as kEveryTime; other counts
    // pass unchanged.
    store_->FailNext(f.name, f.guid, f.access, f.status,
                     f.count == 0 ? dxe::VariableStore::kEveryTime : f.count);
  }
}

void VariablesPart::BeginBoot(ResetKind reset) {
  store_->BeginBoot();
  // After the drop of the volatile ones: a board variable without the
  // non-volatile attribute is there for the first boot.
  if (reset == ResetKind::kPowerOn) {
    for (const Variable& v : variables_) {
      // Built-in entries have no data yet, and putting them here would store an empty variable.
      if (!v.built_in_defaults) store_->Put(v.name, v.guid, v.attributes, v.data);
    }
  }
}

void VariablesPart::AttachMachine(Boot& boot) {
  // The built-in defaults depend on the board: they are filled once its
  // boot configuration block and CPLD are on the first boot's machine.
  if (boot.reset != ResetKind::kPowerOn) return;
  for (const Variable& v : variables_) {
    // The optional is dereferenced without a check: LoadVariables set the flag only after
    // HasBuiltInSetupDefaults accepted the same name and GUID.
    if (v.built_in_defaults) store_->Put(v.name, v.guid, v.attributes, *BuiltInSetupDefaults(v.name, v.guid));
  }
}

void VariablesPart::EndBoot(Boot&, BootRecord& record) {
  record.files.Add("variables.txt", store_->Dump());
  record.files.Add("variables.bin", store_->Serialize());
}

}  // namespace host::board
