/*
 * Keeps a table of starting PCD values by token and compares each boot's end state with it. The
 * constructor fills the table from the declarations and Load replaces entries; boots only read it,
 * so each one starts from the same values. AttachCore defines the table in the core's database.
 * DetachCore must run while that core still exists: it gathers the differences in set_, which
 * EndBoot then moves into the report.
 */
#include "Host/Board/Pcds/PcdsPart.h"

#include <PlatformPcdTable.h>

#include <limits>

#include "Host/DxeCore/DxeCore.h"

namespace host::board {
namespace {

// The type names a board file may use, matched exactly, including case.
const std::pair<const char*, dxe::PcdType> kTypes[] = {
    {"uint8", dxe::PcdType::kUint8},   {"uint16", dxe::PcdType::kUint16},
    {"uint32", dxe::PcdType::kUint32}, {"uint64", dxe::PcdType::kUint64},
    {"bool", dxe::PcdType::kBool},     {"pointer", dxe::PcdType::kPointer}};

// A value that is not a string and an unknown name end in the same failure. Nothing is returned
// after Fail, so it must not come back.
dxe::PcdType TypeOf(const Json& value, const Where& where) {
  if (value.is_string()) {
    for (const auto& [name, type] : kTypes) {
      if (value.get_ref<const std::string&>() == name) return type;
    }
  }
  where.Fail("must be one of uint8, uint16, uint32, uint64, bool, pointer");
}

dxe::PcdType TypeOf(pcd::PlatformPcdType type) {
  switch (type) {
    case pcd::PlatformPcdType::kUint8: return dxe::PcdType::kUint8;
    case pcd::PlatformPcdType::kUint16: return dxe::PcdType::kUint16;
    case pcd::PlatformPcdType::kUint32: return dxe::PcdType::kUint32;
    case pcd::PlatformPcdType::kUint64: return dxe::PcdType::kUint64;
    case pcd::PlatformPcdType::kBool: return dxe::PcdType::kBool;
    case pcd::PlatformPcdType::kPointer: return dxe::PcdType::kPointer;
  }
  // Reached only by a value that none of the cases names.
  return dxe::PcdType::kUint8;
}

// The largest value each numeric type can hold. A bool stops at 1, so the number 2 is refused for
// it.
uint64_t Largest(dxe::PcdType type) {
  switch (type) {
    case dxe::PcdType::kUint8: return std::numeric_limits<uint8_t>::max();
    case dxe::PcdType::kUint16: return std::numeric_limits<uint16_t>::max();
    case dxe::PcdType::kUint32: return std::numeric_limits<uint32_t>::max();
    case dxe::PcdType::kBool: return 1;
    default: return std::numeric_limits<uint64_t>::max();
  }
}

}  // namespace

PcdsPart::PcdsPart() {
  for (const pcd::PlatformPcd& declared : pcd::kPlatformPcds) {
    Pcd& pcd = pcds_[declared.token];
    pcd.type = TypeOf(declared.type);
    pcd.value = declared.default_value;
    pcd.bytes.assign(declared.default_bytes.begin(), declared.default_bytes.end());
    pcd.max_size = declared.max_size;
  }
}

// Entries are taken in list order, which lets a later one for the same token win.
void PcdsPart::Load(std::string_view, const Json& value, const Where& where) {
  if (!value.is_array()) where.Fail("must be a list");
  for (size_t i = 0; i < value.size(); ++i) LoadEntry(value[i], where.At(i));
}

// Builds a new Pcd and stores it whole at the end, so nothing of an earlier entry is merged in.
// Only the type and the maximum size come from the declaration.
void PcdsPart::LoadEntry(const Json& p, const Where& at) {
  CheckKeys(p, at, {"pcd", "token", "type", "value", "maxSize", "hex", "ascii", "path", "u8", "u16",
                    "u32", "u64"});
  const pcd::PlatformPcd* declared = nullptr;
  uint64_t token = 0;
  if (p.contains("pcd")) {
    if (p.contains("token")) at.Fail("names the PCD by \"pcd\" or by \"token\", not both");
    std::string name = Text(p["pcd"], at.At("pcd"));
    declared = pcd::FindPlatformPcdByName(name);
    if (declared == nullptr) at.At("pcd").Fail("\"" + name + "\" is not a declared PCD");
    token = declared->token;
  } else {
    token = Number(p.value("token", Json()), at.At("token"));
    // A declared PCD may also be given by its token; its declared type then applies just as if it
    // had been named.
    declared = pcd::FindPlatformPcdByToken(token);
  }
  Pcd pcd;
  if (declared != nullptr) {
    pcd.type = TypeOf(declared->type);
    pcd.max_size = declared->max_size;
    // Repeating the type of a declared PCD is allowed as long as it agrees.
    if (p.contains("type") && TypeOf(p["type"], at.At("type")) != pcd.type) {
      at.At("type").Fail("PCD " + std::string(declared->name) + " is declared with another type");
    }
  } else {
    if (!p.contains("type")) at.Fail("token " + std::to_string(token) + " is not declared: give its type");
    pcd.type = TypeOf(p["type"], at.At("type"));
  }
  if (pcd.type == dxe::PcdType::kPointer) {
    if (p.contains("value")) at.At("value").Fail("a pointer PCD takes data, not a value");
    if (p.contains("maxSize")) pcd.max_size = Narrow<uint32_t>(p["maxSize"], at.At("maxSize"));
    // The bound is "maxSize" if given, else the declared size, else 0xFFFF. An undeclared pointer
    // PCD with 20 bytes and no "maxSize" passes and gets 20 as its maximum size.
    uint64_t limit = declared != nullptr || p.contains("maxSize") ? pcd.max_size : uint64_t{0xFFFF};
    if (HasData(p)) pcd.bytes = Data(p, at, ~uint64_t{0});
    if (declared == nullptr && !p.contains("maxSize")) pcd.max_size = pcd.bytes.size();
    if (pcd.bytes.size() > limit) at.Fail("value is longer than maxSize");
  } else {
    if (HasData(p) || p.contains("maxSize")) at.Fail("a numeric PCD takes a value, not data");
    if (p.contains("value")) {
      const Json& v = p["value"];
      if (v.is_boolean() && pcd.type != dxe::PcdType::kBool) at.At("value").Fail("must be a number");
      // true and false become 1 and 0; a bool PCD also takes those numbers.
      pcd.value = v.is_boolean() ? v.get<bool>() : Number(v, at.At("value"));
      if (pcd.value > Largest(pcd.type)) at.At("value").Fail("does not fit the PCD's type");
    }
  }
  pcds_[token] = std::move(pcd);
}

void PcdsPart::DetachCore(Boot& boot) {
  const dxe::PcdDatabase& database = boot.core->pcds();
  set_ = nlohmann::ordered_json::array();
  for (const auto& [token, pcd] : pcds_) {
    nlohmann::ordered_json entry;
    const pcd::PlatformPcd* declared = pcd::FindPlatformPcdByToken(token);
    // A token without a declaration is reported with a null name, so the token below identifies
    // it.
    entry["pcd"] = declared != nullptr ? nlohmann::ordered_json(std::string(declared->name)) : nlohmann::ordered_json();
    entry["token"] = token;
    if (pcd.type == dxe::PcdType::kPointer) {
      std::vector<uint8_t> bytes = database.Bytes(token);
      // Only the end value counts: a PCD that was changed and then set back is left out.
      if (bytes == pcd.bytes) continue;
      std::string hex;
      for (uint8_t b : bytes) {
        static const char kDigits[] = "0123456789ABCDEF";
        if (!hex.empty()) hex += ' ';
        // High digit first, with a space between bytes: 0x0A and 0xFF give "0A FF".
        hex += kDigits[b >> 4];
        hex += kDigits[b & 0xF];
      }
      entry["value"] = hex;
    } else {
      uint64_t value = database.Value(token);
      if (value == pcd.value) continue;
      if (pcd.type == dxe::PcdType::kBool) {
        entry["value"] = value != 0;
      } else {
        entry["value"] = value;
      }
    }
    set_.push_back(std::move(entry));
  }
}

void PcdsPart::EndBoot(Boot&, BootRecord& record) {
  record.report["pcdsSet"] = set_;
  // Emptied so that the next report cannot repeat this boot's list.
  set_ = nlohmann::ordered_json::array();
}

void PcdsPart::AttachCore(Boot& boot) {
  dxe::PcdDatabase& database = boot.core->pcds();
  for (const auto& [token, pcd] : pcds_) {
    if (pcd.type == dxe::PcdType::kPointer) {
      database.DefinePointer(token, pcd.max_size, pcd.bytes);
    } else {
      database.Define(token, pcd.type, pcd.value);
    }
  }
}

}  // namespace host::board
