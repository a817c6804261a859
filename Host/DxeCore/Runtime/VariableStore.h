// The machine's variable storage. It outlives one boot: the boot simulator
// keeps the same store across resets, and BeginBoot drops what a reset
// loses (the variables without EFI_VARIABLE_NON_VOLATILE).
//
// The store only keeps variables, counts their size against a limit and
// serves injected failures; the rules of the variable services (attribute
// checks, visibility after ExitBootServices, APPEND_WRITE) live in
// RuntimeServices.
//
// Variables are kept in a stable order: by vendor GUID (Data1, Data2,
// Data3, then the Data4 bytes, the order of the canonical text form), then
// by name code unit by code unit. GetNextVariableName, the dump and the
// serialisation all follow it.

#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <Uefi.h>

namespace host::dxe {

// A store image or a host request the store cannot take.
class VariableStoreError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct StoredVariable {
  std::u16string name;
  EFI_GUID guid{};
  uint32_t attributes = 0;  // never EFI_VARIABLE_APPEND_WRITE
  std::vector<uint8_t> data;
};

// "8BE4DF61-93CA-11D2-AA0D-00E098032B8C"
std::string GuidText(const EFI_GUID& guid);

// "NV,BS,RT": the letters of each attribute bit, "-" for none.
std::string AttributeLetters(uint32_t attributes);

class VariableStore {
 public:
  static constexpr uint64_t kDefaultSizeLimit = 256 * 1024;
  // A failure count that never runs out.
  static constexpr int kEveryTime = -1;

  enum class Access : uint8_t { kRead, kWrite };

  // A new boot: the volatile variables are gone.
  void BeginBoot();

  // What a variable costs against the limit: its name in UCS-2 with the
  // terminating NUL, and its data.
  static uint64_t Footprint(size_t name_length, size_t data_size) {
    return (static_cast<uint64_t>(name_length) + 1) * sizeof(CHAR16) + data_size;
  }
  uint64_t size_limit() const { return size_limit_; }
  void set_size_limit(uint64_t bytes) { size_limit_ = bytes; }
  uint64_t used_bytes() const { return used_bytes_; }
  // True when the variable, created or replaced with data_size bytes of
  // data, keeps the store within its limit.
  bool Fits(std::u16string_view name, const EFI_GUID& guid, size_t data_size) const;

  // Host access (board files, tests, the boot simulator). Put creates or
  // replaces a variable whatever its earlier attributes; it throws
  // VariableStoreError for an empty name, empty data, an attribute with
  // APPEND_WRITE, or a store over its limit.
  void Put(std::u16string name, const EFI_GUID& guid, uint32_t attributes,
           std::vector<uint8_t> data);
  const StoredVariable* Find(std::u16string_view name, const EFI_GUID& guid) const;
  bool Erase(std::u16string_view name, const EFI_GUID& guid);
  void Clear();
  size_t size() const { return variables_.size(); }
  // Every variable in the store's order.
  std::vector<const StoredVariable*> List() const;
  // The first variable after (name, guid) in the store's order, whether or
  // not that one is in the store; the first of all for an empty name.
  const StoredVariable* After(std::u16string_view name, const EFI_GUID& guid) const;

  // Failure injection: the next count reads (GetVariable) or writes
  // (SetVariable, deletes included) of the variable fail with status;
  // kEveryTime makes every one fail. The variable need not exist. A new
  // injection for the same variable and access replaces the old one.
  void FailNext(std::u16string_view name, const EFI_GUID& guid, Access access,
                EFI_STATUS status, int count = 1);
  void ClearFailures() { failures_.clear(); }
  // The status an injected failure gives this access, counting it down.
  std::optional<EFI_STATUS> TakeFailure(std::u16string_view name, const EFI_GUID& guid,
                                        Access access);

  // A readable listing: a summary line, then per variable its name, GUID,
  // attributes as letters and in hex, size, and the data as hex bytes with
  // their ASCII form, 16 to a line.
  std::string Dump() const;

  // The raw image of the store (see the format below) and its reader.
  // Load replaces every variable; the limit and the injected failures
  // stay. A malformed image throws VariableStoreError and leaves the store
  // as it was.
  //
  // Format, all fields little-endian, no padding:
  //   header   8 bytes   magic "VARSTORE"
  //            4 bytes   format version, 1
  //            4 bytes   number of records
  //   records, in the store's order:
  //            16 bytes  vendor GUID in its memory layout (Data1, Data2,
  //                      Data3 little-endian, then Data4)
  //            4 bytes   attributes
  //            4 bytes   name size in bytes, the terminating NUL included
  //            4 bytes   data size in bytes
  //            name      UCS-2, NUL-terminated, no NUL before the end
  //            data
  //   trailer  4 bytes   CRC-32 of every byte before it
  std::vector<uint8_t> Serialize() const;
  void Load(std::span<const uint8_t> image);

 private:
  struct Key {
    EFI_GUID guid;
    std::u16string name;
    bool operator<(const Key& other) const;
  };
  struct Failure {
    EFI_STATUS status;
    int remaining;  // kEveryTime: never runs out
  };
  using FailureKey = std::pair<Key, Access>;
  struct FailureKeyLess {
    bool operator()(const FailureKey& a, const FailureKey& b) const {
      if (a.first < b.first) return true;
      if (b.first < a.first) return false;
      return a.second < b.second;
    }
  };

  static Key MakeKey(std::u16string_view name, const EFI_GUID& guid) {
    return Key{guid, std::u16string(name)};
  }
  static uint64_t Footprint(const StoredVariable& variable) {
    return Footprint(variable.name.size(), variable.data.size());
  }

  std::map<Key, StoredVariable> variables_;
  std::map<FailureKey, Failure, FailureKeyLess> failures_;
  uint64_t size_limit_ = kDefaultSizeLimit;
  uint64_t used_bytes_ = 0;
};

}  // namespace host::dxe
