/*
 * Holds UEFI variables in a map ordered by vendor GUID and then name, together with a running
 * total of the bytes they take. Put is the way in for single variables and for the records of an
 * image alike, so its checks and the size limit apply to both. Code that adds or removes entries
 * has to adjust used_bytes_ in the same step, because Fits relies on that total without
 * recounting. Serialize and Load turn the map into a CRC-protected little-endian image and back,
 * while Dump renders it as text. Planned failures live in a table of their own, which changes to
 * the variables leave alone.
 */
#include "Host/DxeCore/Runtime/VariableStore.h"

#include <Library/BaseLib.h>

#include <algorithm>
#include <cstdio>
#include <tuple>

namespace host::dxe {
namespace {

// Spelled out as single characters so that the array has no terminating NUL and std::end stops
// after exactly eight bytes.
constexpr char kMagic[8] = {'V', 'A', 'R', 'S', 'T', 'O', 'R', 'E'};
constexpr uint32_t kFormatVersion = 1;
// Eight bytes of magic, four of version and four of record count.
constexpr size_t kHeaderSize = 16;
// GUID 16, attributes 4, name size 4 and data size 4; the name and the data follow.
constexpr size_t kRecordHeaderSize = 28;

// Has to match the table in AttributeLetters: a bit listed here but not there would be dropped
// from the text, and one listed there but not here would also print a question mark.
constexpr uint32_t kKnownAttributes =
    EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS |
    EFI_VARIABLE_HARDWARE_ERROR_RECORD | EFI_VARIABLE_AUTHENTICATED_WRITE_ACCESS |
    EFI_VARIABLE_TIME_BASED_AUTHENTICATED_WRITE_ACCESS | EFI_VARIABLE_APPEND_WRITE |
    EFI_VARIABLE_ENHANCED_AUTHENTICATED_ACCESS;

// The tuple holds references into g, so it must not outlive it. Comparing field by field gives the
// order in which a GUID is printed, which a plain memory compare would not on a little-endian
// host.
auto GuidTuple(const EFI_GUID& g) {
  return std::tie(g.Data1, g.Data2, g.Data3, g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3],
                  g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
}

// Writes the lowest byte first whatever the host's byte order, and drops whatever lies above the
// requested width. The value 0x0102 in two bytes becomes 02 01.
void PutLe(std::vector<uint8_t>& out, uint64_t value, size_t bytes) {
  for (size_t i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// Does no bounds check, so the caller has to prove that offset + bytes lies within the span. The
// cast comes before the shift because a promoted int is too narrow for the upper bytes.
uint64_t GetLe(std::span<const uint8_t> in, size_t offset, size_t bytes) {
  uint64_t value = 0;
  for (size_t i = 0; i < bytes; ++i) value |= static_cast<uint64_t>(in[offset + i]) << (8 * i);
  return value;
}

// The first three fields go out little-endian and Data4 in array order, 16 bytes in all. A Data1
// of 8BE4DF61 is stored as 61 DF E4 8B.
void PutGuid(std::vector<uint8_t>& out, const EFI_GUID& guid) {
  PutLe(out, guid.Data1, 4);
  PutLe(out, guid.Data2, 2);
  PutLe(out, guid.Data3, 2);
  for (uint8_t byte : guid.Data4) out.push_back(byte);
}

EFI_GUID GetGuid(std::span<const uint8_t> in, size_t offset) {
  EFI_GUID guid{};
  guid.Data1 = static_cast<UINT32>(GetLe(in, offset, 4));
  guid.Data2 = static_cast<UINT16>(GetLe(in, offset + 4, 2));
  guid.Data3 = static_cast<UINT16>(GetLe(in, offset + 6, 2));
  for (size_t i = 0; i < 8; ++i) guid.Data4[i] = in[offset + 8 + i];
  return guid;
}

// The name with anything outside printable ASCII as \uXXXX.
std::string NameText(std::u16string_view name) {
  std::string text;
  for (char16_t unit : name) {
    if (unit >= 0x20 && unit < 0x7F && unit != '\\') {
      text += static_cast<char>(unit);
    } else {
      char escape[8];
      std::snprintf(escape, sizeof(escape), "\\u%04X", static_cast<unsigned>(unit));
      text += escape;
    }
  }
  return text;
}

}  // namespace

std::string GuidText(const EFI_GUID& guid) {
  // The text is 36 characters plus the NUL.
  char text[40];
  std::snprintf(text, sizeof(text), "%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X",
                static_cast<unsigned>(guid.Data1), guid.Data2, guid.Data3, guid.Data4[0],
                guid.Data4[1], guid.Data4[2], guid.Data4[3], guid.Data4[4], guid.Data4[5],
                guid.Data4[6], guid.Data4[7]);
  return text;
}

std::string AttributeLetters(uint32_t attributes) {
  static constexpr struct {
    uint32_t bit;
    const char* letters;
  } kNames[] = {
      {EFI_VARIABLE_NON_VOLATILE, "NV"},
      {EFI_VARIABLE_BOOTSERVICE_ACCESS, "BS"},
      {EFI_VARIABLE_RUNTIME_ACCESS, "RT"},
      {EFI_VARIABLE_HARDWARE_ERROR_RECORD, "HR"},
      {EFI_VARIABLE_AUTHENTICATED_WRITE_ACCESS, "AW"},
      {EFI_VARIABLE_TIME_BASED_AUTHENTICATED_WRITE_ACCESS, "AT"},
      {EFI_VARIABLE_APPEND_WRITE, "AP"},
      {EFI_VARIABLE_ENHANCED_AUTHENTICATED_ACCESS, "EA"},
  };
  std::string text;
  for (const auto& name : kNames) {
    if ((attributes & name.bit) == 0) continue;
    if (!text.empty()) text += ',';
    text += name.letters;
  }
  // However many unknown bits are set, they share one question mark: BS with 0x1000 gives "BS,?".
  if ((attributes & ~kKnownAttributes) != 0) {
    if (!text.empty()) text += ',';
    text += '?';
  }
  return text.empty() ? "-" : text;
}

// This order decides the sequence of List, After, Dump and Serialize. Variables of one vendor stay
// together, with their names compared by code unit.
bool VariableStore::Key::operator<(const Key& other) const {
  auto mine = GuidTuple(guid);
  auto theirs = GuidTuple(other.guid);
  if (mine != theirs) return mine < theirs;
  return name < other.name;
}

// Drops the variables without the NON_VOLATILE attribute, as a restart would. The footprint is
// taken off before the erase destroys the entry, and erase supplies the next valid iterator.
void VariableStore::BeginBoot() {
  for (auto it = variables_.begin(); it != variables_.end();) {
    if ((it->second.attributes & EFI_VARIABLE_NON_VOLATILE) == 0) {
      used_bytes_ -= Footprint(it->second);
      it = variables_.erase(it);
    } else {
      ++it;
    }
  }
}

bool VariableStore::Fits(std::u16string_view name, const EFI_GUID& guid,
                         size_t data_size) const {
  uint64_t used = used_bytes_;
  // A variable of the same name and GUID would be replaced, so its bytes count as free. With a
  // limit of 12 and a 12-byte variable stored, an equally large replacement gives 12 - 12 + 12 and
  // fits.
  if (const StoredVariable* old = Find(name, guid)) used -= Footprint(*old);
  return used + Footprint(name.size(), data_size) <= size_limit_;
}

// Makes all its checks before it touches the map, so a refused variable leaves the store,
// including an older value under the same key, as it was.
void VariableStore::Put(std::u16string name, const EFI_GUID& guid, uint32_t attributes,
                        std::vector<uint8_t> data) {
  if (name.empty() || name.find(u'\0') != std::u16string::npos) {
    throw VariableStoreError("a variable needs a name without NUL characters");
  }
  std::string what = NameText(name) + " " + GuidText(guid);
  if (data.empty()) throw VariableStoreError("variable " + what + " has no data");
  // Appending describes how a single write is done and is no property of the stored variable.
  if ((attributes & EFI_VARIABLE_APPEND_WRITE) != 0) {
    throw VariableStoreError("variable " + what + ": APPEND_WRITE is not a stored attribute");
  }
  if (!Fits(name, guid, data.size())) {
    throw VariableStoreError("variable " + what + " does not fit in the store's " +
                             std::to_string(size_limit_) + " bytes");
  }
  // Built before name is moved into the variable further down.
  Key key = MakeKey(name, guid);
  auto it = variables_.find(key);
  // The old entry has to go first, because emplace does not overwrite an existing key. Pointers to
  // it from Find, List or After are invalid from here on.
  if (it != variables_.end()) {
    used_bytes_ -= Footprint(it->second);
    variables_.erase(it);
  }
  StoredVariable variable{std::move(name), guid, attributes, std::move(data)};
  used_bytes_ += Footprint(variable);
  variables_.emplace(std::move(key), std::move(variable));
}

// Returns null when there is no such variable. The pointer refers to the entry inside the map, so
// it lasts until that variable is replaced or removed.
const StoredVariable* VariableStore::Find(std::u16string_view name,
                                          const EFI_GUID& guid) const {
  auto it = variables_.find(MakeKey(name, guid));
  return it != variables_.end() ? &it->second : nullptr;
}

bool VariableStore::Erase(std::u16string_view name, const EFI_GUID& guid) {
  auto it = variables_.find(MakeKey(name, guid));
  if (it == variables_.end()) return false;
  used_bytes_ -= Footprint(it->second);
  variables_.erase(it);
  return true;
}

void VariableStore::Clear() {
  variables_.clear();
  used_bytes_ = 0;
}

// The pointers are borrowed from the map and come in key order.
std::vector<const StoredVariable*> VariableStore::List() const {
  std::vector<const StoredVariable*> list;
  list.reserve(variables_.size());
  for (const auto& [key, variable] : variables_) list.push_back(&variable);
  return list;
}

const StoredVariable* VariableStore::After(std::u16string_view name,
                                           const EFI_GUID& guid) const {
  // An empty name starts the walk at the first variable, and the GUID is then ignored. Otherwise
  // upper_bound finds the next greater key, so a walk can go on even if the variable it last
  // returned has been erased.
  auto it = name.empty() ? variables_.begin() : variables_.upper_bound(MakeKey(name, guid));
  return it != variables_.end() ? &it->second : nullptr;
}

// Plans a status for one variable and one kind of access, replacing an earlier plan for the same
// pair. A count of 0 cancels the plan, and a negative one keeps it in force for every access. The
// variable need not exist.
void VariableStore::FailNext(std::u16string_view name, const EFI_GUID& guid, Access access,
                             EFI_STATUS status, int count) {
  FailureKey key{MakeKey(name, guid), access};
  if (count == 0) {
    failures_.erase(key);
    return;
  }
  failures_[key] = Failure{status, count < 0 ? kEveryTime : count};
}

std::optional<EFI_STATUS> VariableStore::TakeFailure(std::u16string_view name,
                                                     const EFI_GUID& guid, Access access) {
  auto it = failures_.find(FailureKey{MakeKey(name, guid), access});
  if (it == failures_.end()) return std::nullopt;
  EFI_STATUS status = it->second.status;
  // The test for kEveryTime comes first so that the marker is not counted down. With a count of 2,
  // the first call leaves 1, the second reaches 0 and removes the entry, and the third finds
  // nothing. The status was copied above because the erase destroys it.
  if (it->second.remaining != kEveryTime && --it->second.remaining == 0) failures_.erase(it);
  return status;
}

std::string VariableStore::Dump() const {
  std::string text = "variable store: " + std::to_string(variables_.size()) + " variable" +
                     (variables_.size() == 1 ? "" : "s") + ", " + std::to_string(used_bytes_) +
                     " of " + std::to_string(size_limit_) + " bytes used\n";
  for (const auto& [key, variable] : variables_) {
    char attributes[16];
    std::snprintf(attributes, sizeof(attributes), "0x%08X", variable.attributes);
    text += "\n" + NameText(variable.name) + "  " + GuidText(variable.guid) + "  " +
            AttributeLetters(variable.attributes) + " (" + attributes + ")  " +
            std::to_string(variable.data.size()) + " byte" +
            (variable.data.size() == 1 ? "" : "s") + "\n";
    for (size_t line = 0; line < variable.data.size(); line += 16) {
      char offset[24];
      std::snprintf(offset, sizeof(offset), "  %04zX:", line);
      std::string hex = offset;
      std::string ascii;
      // Runs over all 16 columns even on a short last line, and pads the missing bytes with three
      // blanks each so that the text column stays aligned.
      for (size_t i = line; i < line + 16; ++i) {
        if (i < variable.data.size()) {
          char byte[4];
          std::snprintf(byte, sizeof(byte), " %02X", variable.data[i]);
          hex += byte;
          uint8_t c = variable.data[i];
          ascii += (c >= 0x20 && c < 0x7F) ? static_cast<char>(c) : '.';
        } else {
          hex += "   ";
        }
      }
      text += hex + "  " + ascii + "\n";
    }
  }
  return text;
}

std::vector<uint8_t> VariableStore::Serialize() const {
  std::vector<uint8_t> image(std::begin(kMagic), std::end(kMagic));
  PutLe(image, kFormatVersion, 4);
  PutLe(image, variables_.size(), 4);
  for (const auto& [key, variable] : variables_) {
    PutGuid(image, variable.guid);
    PutLe(image, variable.attributes, 4);
    // The size is in bytes and includes the terminator written below: "Auth" gives (4 + 1) * 2 =
    // 10.
    PutLe(image, (variable.name.size() + 1) * sizeof(CHAR16), 4);
    PutLe(image, variable.data.size(), 4);
    for (char16_t unit : variable.name) PutLe(image, unit, 2);
    PutLe(image, 0, 2);
    image.insert(image.end(), variable.data.begin(), variable.data.end());
  }
  // The CRC is computed before PutLe appends to the image, so it covers everything except itself.
  PutLe(image, CalculateCrc32(image.data(), image.size()), 4);
  return image;
}

// Reads the whole image into a second store and takes over its contents at the very end, so an
// exception at any point leaves this store unchanged.
void VariableStore::Load(std::span<const uint8_t> image) {
  auto bad = [](const std::string& why) {
    return VariableStoreError("variable store image: " + why);
  };
  // Has to come first: the reads of magic, version, count and CRC below rely on these 20 bytes.
  if (image.size() < kHeaderSize + 4) throw bad("too short for a header");
  if (!std::equal(std::begin(kMagic), std::end(kMagic), image.begin())) {
    throw bad("no VARSTORE magic");
  }
  uint32_t version = static_cast<uint32_t>(GetLe(image, 8, 4));
  // Checked ahead of the CRC, so an image of another format version is reported as that and not as
  // damaged.
  if (version != kFormatVersion) throw bad("format version " + std::to_string(version));
  size_t body = image.size() - 4;
  if (GetLe(image, body, 4) != CalculateCrc32(image.data(), body)) throw bad("CRC mismatch");

  uint64_t count = GetLe(image, 12, 4);
  VariableStore loaded;
  // Carried over so that Put holds the image to this store's own limit.
  loaded.size_limit_ = size_limit_;
  size_t offset = kHeaderSize;
  // A count that is too high cannot keep the loop going, since each record uses up at least 28
  // bytes and the first one missing throws.
  for (uint64_t record = 0; record < count; ++record) {
    std::string where = "record " + std::to_string(record);
    // The subtraction cannot wrap, because offset starts at 16 with body at least 16, and moves on
    // only after a check like this one.
    if (body - offset < kRecordHeaderSize) throw bad(where + " runs past the end");
    EFI_GUID guid = GetGuid(image, offset);
    uint32_t attributes = static_cast<uint32_t>(GetLe(image, offset + 16, 4));
    uint64_t name_size = GetLe(image, offset + 20, 4);
    uint64_t data_size = GetLe(image, offset + 24, 4);
    offset += kRecordHeaderSize;
    // The smallest name is one character and its terminator, 4 bytes. This also keeps name_size -
    // 2 below from wrapping.
    if (name_size < 2 * sizeof(CHAR16) || name_size % sizeof(CHAR16) != 0) {
      throw bad(where + " has a name size of " + std::to_string(name_size));
    }
    // Both sizes come from 32-bit fields but are held in 64 bits, so their sum cannot wrap round
    // and slip past this check.
    if (body - offset < name_size + data_size) throw bad(where + " runs past the end");
    std::u16string name;
    // Stops short of the terminator: a size of 10 reads units at 0, 2, 4 and 6.
    for (size_t i = 0; i + sizeof(CHAR16) < name_size; i += sizeof(CHAR16)) {
      name += static_cast<char16_t>(GetLe(image, offset + i, 2));
    }
    if (GetLe(image, offset + name_size - 2, 2) != 0) throw bad(where + ": name not terminated");
    offset += name_size;
    std::vector<uint8_t> data(image.begin() + static_cast<ptrdiff_t>(offset),
                              image.begin() + static_cast<ptrdiff_t>(offset + data_size));
    offset += data_size;
    // Put would quietly replace the earlier record, so a repeated key has to be caught here.
    if (loaded.Find(name, guid) != nullptr) {
      throw bad(where + " repeats " + NameText(name) + " " + GuidText(guid));
    }
    // Put refuses a NUL inside the name, empty data, APPEND_WRITE and anything over the limit; the
    // catch adds which record it was.
    try {
      loaded.Put(std::move(name), guid, attributes, std::move(data));
    } catch (const VariableStoreError& error) {
      throw bad(where + ": " + error.what());
    }
  }
  if (offset != body) throw bad(std::to_string(body - offset) + " bytes after the last record");
  // The total moves together with the map it describes. The size limit and the planned failures of
  // this store stay as they are.
  variables_ = std::move(loaded.variables_);
  used_bytes_ = loaded.used_bytes_;
}

}  // namespace host::dxe
