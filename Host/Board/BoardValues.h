// Reading the values of a board file: where a value sits (for the error
// message), numbers, booleans, texts, GUIDs and byte data in the forms
// docs/board-profiles.md lists. Every reader throws BoardError naming the
// file and the key when the value cannot be used.

#pragma once

#include <cstdint>
#include <initializer_list>
#include <limits>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include <Uefi.h>

namespace host::board {

using Json = nlohmann::json;

// A board file that cannot be used; the message names the file and key.
class BoardError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Where in which file a value sits: "board.json: cpld.registers[2].register".
struct Where {
  std::string file;
  std::string key;

  [[noreturn]] void Fail(const std::string& problem) const;
  Where At(const std::string& sub) const { return {file, key.empty() ? sub : key + "." + sub}; }
  Where At(size_t index) const { return {file, key + "[" + std::to_string(index) + "]"}; }
};

// A number written as a JSON number or as a string in C notation ("0x1F",
// "31"). Negative numbers are refused.
uint64_t Number(const Json& value, const Where& where);

// A time given in a unit of unit_ns nanoseconds ("responseTimeUs": 1000),
// in nanoseconds; refused when it does not fit 64 bits.
uint64_t Duration(const Json& value, const Where& where, uint64_t unit_ns);

// A number that must fit T.
template <typename T>
T Narrow(const Json& value, const Where& where) {
  uint64_t v = Number(value, where);
  if (v > std::numeric_limits<T>::max()) where.Fail("is too large");
  return static_cast<T>(v);
}

bool Bool(const Json& value, const Where& where);

// One of the named values: "kind": "memory64". Refused with the names.
template <typename T>
T Choice(const Json& value, const Where& where,
         std::initializer_list<std::pair<const char*, T>> choices) {
  if (value.is_string()) {
    for (const auto& [name, choice] : choices) {
      if (value.get_ref<const std::string&>() == name) return choice;
    }
  }
  std::string names;
  size_t index = 0;
  for (const auto& choice : choices) {
    names += index == 0 ? "" : index + 1 == choices.size() ? " or " : ", ";
    names += choice.first;
    ++index;
  }
  where.Fail("must be " + names);
}
std::string Text(const Json& value, const Where& where);

// Bytes written as hex pairs; spaces, tabs, new lines, ':' and '-' are
// ignored: "55 AA 0102".
std::vector<uint8_t> HexBytes(const Json& value, const Where& where);

// A list of byte values: [1, "0x20"].
std::vector<uint8_t> ByteList(const Json& value, const Where& where);

// The sockets a family exists on: a list of sockets 0 to 3, each once,
// socket 0 among them ("sockets": [0, 1]).
std::vector<unsigned> SocketList(const Json& value, const Where& where);

// "xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx".
EFI_GUID Guid(const Json& value, const Where& where);

// The byte data of an entry, given by exactly one of "hex", "ascii" (no NUL
// added), "path" (a file beside the board file) or a typed little-endian
// value "u8", "u16", "u32" or "u64". At most max_bytes, the size of what the
// data fills (a file longer than that, or what is not a plain file, such as
// a folder or a device, is refused without being read).
std::vector<uint8_t> Data(const Json& entry, const Where& where, uint64_t max_bytes);
// The same, refusing empty data.
std::vector<uint8_t> SomeData(const Json& entry, const Where& where, uint64_t max_bytes);
// True when the entry gives data in any of the forms.
bool HasData(const Json& entry);

// The list under key, or an empty one when the key is absent.
const Json& List(const Json& object, const char* key, const Where& where);

// Refuses a value that is not an object, or one with a key not in keys
// ("comment" is always allowed).
void CheckKeys(const Json& object, const Where& where, std::initializer_list<const char*> keys);

// CheckKeys for an entry that gives data: keys, and the data forms.
void CheckDataKeys(const Json& object, const Where& where, std::initializer_list<const char*> keys);

// A variable name as the firmware sees it: the UTF-8 text in UCS-2; empty,
// NUL-holding or characters beyond UCS-2 refused.
std::u16string VariableName(const Json& value, const Where& where);

}  // namespace host::board
