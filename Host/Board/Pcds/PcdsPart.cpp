#include "Host/Board/Pcds/PcdsPart.h"

#include "Host/DxeCore/DxeCore.h"

namespace host::board {
namespace {

dxe::PcdType Type(const Json& value, const Where& where) {
  static const std::pair<const char*, dxe::PcdType> kTypes[] = {
      {"uint8", dxe::PcdType::kUint8},   {"uint16", dxe::PcdType::kUint16},
      {"uint32", dxe::PcdType::kUint32}, {"uint64", dxe::PcdType::kUint64},
      {"bool", dxe::PcdType::kBool},     {"pointer", dxe::PcdType::kPointer}};
  if (value.is_string()) {
    for (const auto& [name, type] : kTypes) {
      if (value.get_ref<const std::string&>() == name) return type;
    }
  }
  where.Fail("must be one of uint8, uint16, uint32, uint64, bool, pointer");
}

}  // namespace

void PcdsPart::Load(std::string_view, const Json& value, const Where& where) {
  if (!value.is_array()) where.Fail("must be a list");
  for (size_t i = 0; i < value.size(); ++i) {
    Where at = where.At(i);
    const Json& p = value[i];
    if (!p.is_object()) at.Fail("must be an object");
    Pcd pcd;
    pcd.token = Number(p.value("token", Json()), at.At("token"));
    pcd.type = Type(p.value("type", Json()), at.At("type"));
    if (pcd.type == dxe::PcdType::kPointer) {
      if (HasData(p)) pcd.bytes = Data(p, at);
      pcd.max_size = p.contains("maxSize") ? Number(p["maxSize"], at.At("maxSize")) : pcd.bytes.size();
      if (pcd.bytes.size() > pcd.max_size) at.Fail("value is longer than maxSize");
    } else if (p.contains("value")) {
      pcd.value = p["value"].is_boolean() ? p["value"].get<bool>() : Number(p["value"], at.At("value"));
    }
    pcds_.push_back(std::move(pcd));
  }
}

void PcdsPart::AttachCore(Boot& boot) {
  dxe::PcdDatabase& database = boot.core->pcds();
  for (const Pcd& pcd : pcds_) {
    if (pcd.type == dxe::PcdType::kPointer) {
      database.DefinePointer(pcd.token, pcd.max_size, pcd.bytes);
    } else {
      database.Define(pcd.token, pcd.type, pcd.value);
    }
  }
}

}  // namespace host::board
