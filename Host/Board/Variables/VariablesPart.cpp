#include "Host/Board/Variables/VariablesPart.h"

#include "Host/Board/Board.h"

namespace host::board {
namespace {

// The failure statuses a variable service can give.
EFI_STATUS VariableStatus(const Json& value, const Where& where) {
  static const std::pair<const char*, EFI_STATUS> kStatuses[] = {
      {"deviceError", EFI_DEVICE_ERROR},       {"outOfResources", EFI_OUT_OF_RESOURCES},
      {"writeProtected", EFI_WRITE_PROTECTED}, {"notFound", EFI_NOT_FOUND},
      {"securityViolation", EFI_SECURITY_VIOLATION}};
  if (value.is_string()) {
    for (const auto& [name, status] : kStatuses) {
      if (value.get_ref<const std::string&>() == name) return status;
    }
  }
  where.Fail("must be deviceError, outOfResources, writeProtected, notFound or "
             "securityViolation");
}

std::u16string NameOf(const Json& entry, const Where& where) {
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
    CheckDataKeys(v, at, {"name", "guid", "attributes"});
    Variable variable;
    variable.name = NameOf(v, at);
    variable.guid = Guid(v.value("guid", Json()), at.At("guid"));
    variable.attributes = static_cast<uint32_t>(Number(v.value("attributes", Json(7)), at.At("attributes")));
    variable.data = Data(v, at);
    variables_.push_back(std::move(variable));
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
  store_ = &board.variables();
  for (const Variable& v : variables_) store_->Put(v.name, v.guid, v.attributes, v.data);
  for (const Fault& f : faults_) {
    store_->FailNext(f.name, f.guid, f.access, f.status,
                     f.count == 0 ? dxe::VariableStore::kEveryTime : f.count);
  }
}

void VariablesPart::BeginBoot(ResetKind) { store_->BeginBoot(); }

void VariablesPart::EndBoot(Boot&, BootRecord& record) {
  record.files.Add("variables.txt", store_->Dump());
  record.files.Add("variables.bin", store_->Serialize());
}

}  // namespace host::board
