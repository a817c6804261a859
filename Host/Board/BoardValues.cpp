/*
 * Turns the JSON values of a board file into checked C++ values. The readers return no error
 * codes: a value that cannot be used ends in Where::Fail, which throws, so a reader that returns
 * has given a usable result. The larger readers are built on the smaller ones (Data on Text,
 * HexBytes and Number, for example) and pass down a Where extended with At, so the message names
 * the innermost key. No call leaves state behind for the next.
 */
#include "Host/Board/BoardValues.h"

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "Host/Machine/MemoryMap.h"

namespace host::board {

// The key is empty for the document as a whole, and then its part of the message is left out with
// its colon.
void Where::Fail(const std::string& problem) const {
  throw BoardError(file + ": " + (key.empty() ? "" : key + ": ") + problem);
}

// A fraction such as 1.5 is neither kind of integer nor a string, so it reaches the last Fail.
uint64_t Number(const Json& value, const Where& where) {
  // Unsigned is asked first because is_number_integer is true for both kinds, and a value above
  // the int64_t range must not pass through the signed branch.
  if (value.is_number_unsigned()) return value.get<uint64_t>();
  if (value.is_number_integer()) {
    int64_t v = value.get<int64_t>();
    if (v < 0) where.Fail("must not be negative");
    return static_cast<uint64_t>(v);
  }
  if (value.is_string()) {
    const std::string& text = value.get_ref<const std::string&>();
    // stoull would skip leading spaces and take a sign, turning "-1" into the largest 64-bit
    // value, so the text has to start with a digit.
    if (text.empty() || !std::isdigit(static_cast<unsigned char>(text[0]))) {
      where.Fail("\"" + text + "\" is not a number");
    }
    size_t used = 0;
    try {
      // Base 0 lets the prefix choose: "0x1F" is 31, "31" is 31 and "010" is octal 8. A text with
      // a tail, such as "12ab", stops at used == 2 and is refused, and one beyond 64 bits throws
      // out_of_range. Both end at the Fail after the try block, where its BoardError is not
      // swallowed by the catch.
      uint64_t v = std::stoull(text, &used, 0);
      if (used == text.size()) return v;
    } catch (const std::exception&) {
    }
    where.Fail("\"" + text + "\" is not a number");
  }
  where.Fail("must be a number");
}

uint64_t Duration(const Json& value, const Where& where, uint64_t unit_ns) {
  uint64_t count = Number(value, where);
  // Dividing the limit tests the product before it can wrap: with a unit of 1000 the largest count
  // let through is 18446744073709551. unit_ns must not be zero.
  if (count > std::numeric_limits<uint64_t>::max() / unit_ns) where.Fail("is too long a time");
  return count * unit_ns;
}

bool Bool(const Json& value, const Where& where) {
  if (!value.is_boolean()) where.Fail("must be true or false");
  return value.get<bool>();
}

std::string Text(const Json& value, const Where& where) {
  if (!value.is_string()) where.Fail("must be a text");
  return value.get<std::string>();
}

std::vector<uint8_t> HexBytes(const Json& value, const Where& where) {
  if (!value.is_string()) where.Fail("must be a string of hex bytes");
  std::string digits;
  for (char c : value.get_ref<const std::string&>()) {
    // Separators are dropped before the digits are paired, so "5 5A A" gives the same two bytes as
    // "55 AA". A text of separators alone gives no bytes and no error.
    if (c == ' ' || c == '\n' || c == '\t' || c == ':' || c == '-') continue;
    if (!std::isxdigit(static_cast<unsigned char>(c))) where.Fail("not a hex digit: " + std::string(1, c));
    digits += c;
  }
  if (digits.size() % 2 != 0) where.Fail("odd number of hex digits");
  std::vector<uint8_t> bytes;
  for (size_t i = 0; i < digits.size(); i += 2) {
    bytes.push_back(static_cast<uint8_t>(std::stoul(digits.substr(i, 2), nullptr, 16)));
  }
  return bytes;
}

std::vector<uint8_t> ByteList(const Json& value, const Where& where) {
  if (!value.is_array()) where.Fail("must be a list of bytes");
  std::vector<uint8_t> bytes;
  // Each element has its own Where, so an error names the index, and a value above 255 is refused
  // rather than cut.
  for (size_t i = 0; i < value.size(); ++i) bytes.push_back(Narrow<uint8_t>(value[i], where.At(i)));
  return bytes;
}

std::vector<unsigned> SocketList(const Json& value, const Where& where) {
  if (!value.is_array() || value.empty()) where.Fail("must be a list of sockets");
  std::vector<unsigned> sockets;
  for (size_t i = 0; i < value.size(); ++i) {
    unsigned socket = Narrow<uint8_t>(value[i], where.At(i));
    // The range check and the search for repeats together keep the result to at most kSockets
    // entries, in the order listed.
    if (socket >= memory_map::kSockets) where.At(i).Fail("is a socket 0-3");
    for (unsigned listed : sockets) {
      if (listed == socket) where.At(i).Fail("is listed twice");
    }
    sockets.push_back(socket);
  }
  bool has_socket0 = false;
  for (unsigned socket : sockets) has_socket0 = has_socket0 || socket == 0;
  if (!has_socket0) where.Fail("must hold socket 0");
  return sockets;
}

EFI_GUID Guid(const Json& value, const Where& where) {
  if (!value.is_string()) where.Fail("must be a GUID string");
  const std::string& text = value.get_ref<const std::string&>();
  unsigned long long d1 = 0;
  unsigned d2 = 0, d3 = 0, b[8] = {};
  int end = 0;
  // The widths in the format are upper limits, so 11 conversions alone would also accept shorter
  // fields. %n stores how far the match got and is not counted as a conversion; it must be 36,
  // which is 32 digits and 4 hyphens. The size test refuses text after that.
  if (std::sscanf(text.c_str(), "%8llx-%4x-%4x-%2x%2x-%2x%2x%2x%2x%2x%2x%n", &d1, &d2, &d3, &b[0],
                  &b[1], &b[2], &b[3], &b[4], &b[5], &b[6], &b[7], &end) != 11 ||
      end != 36 || text.size() != 36) {
    where.Fail("\"" + text + "\" is not a GUID (xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx)");
  }
  EFI_GUID guid{static_cast<UINT32>(d1), static_cast<UINT16>(d2), static_cast<UINT16>(d3), {}};
  // Data4 is an array of bytes and takes the pairs in text order; the first three fields are
  // numbers.
  for (int i = 0; i < 8; ++i) guid.Data4[i] = static_cast<UINT8>(b[i]);
  return guid;
}

namespace {

// Key and width in bytes of the typed forms, shared by HasData and Data.
constexpr std::pair<const char*, int> kTypedForms[] = {{"u8", 1}, {"u16", 2}, {"u32", 4}, {"u64", 8}};

}  // namespace

// Tells only that a form is present, not that its value is usable: {"hex": 5} gives true here and
// throws in Data.
bool HasData(const Json& entry) {
  if (!entry.is_object()) return false;
  for (const char* key : {"hex", "ascii", "path"}) {
    if (entry.contains(key)) return true;
  }
  for (const auto& [key, width] : kTypedForms) {
    if (entry.contains(key)) return true;
  }
  return false;
}

// Each form present is read and counted, and the count is judged at the end. A bad value is
// therefore reported before a surplus or missing form.
std::vector<uint8_t> Data(const Json& entry, const Where& where, uint64_t max_bytes) {
  if (!entry.is_object()) where.Fail("must be an object");
  int forms = 0;
  std::vector<uint8_t> bytes;
  if (entry.contains("path")) {
    std::string name = Text(entry["path"], where.At("path"));
    // The name is taken relative to the board file's folder; an absolute name replaces that
    // folder, as the path operator does.
    std::filesystem::path path = std::filesystem::path(where.file).parent_path() / name;
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) {
      where.At("path").Fail(path.string() + " is not a file that can be read");
    }
    // The error_code overloads do not throw, so a file system failure also comes out as a
    // BoardError with the key.
    uint64_t size = std::filesystem::file_size(path, error);
    if (error || size > max_bytes) {
      where.At("path").Fail(path.string() + " holds more than the " + std::to_string(max_bytes) +
                            " bytes it fills");
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) where.At("path").Fail("cannot read " + path.string());
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    ++forms;
  }
  if (entry.contains("hex")) {
    bytes = HexBytes(entry["hex"], where.At("hex"));
    ++forms;
  }
  if (entry.contains("ascii")) {
    std::string text = Text(entry["ascii"], where.At("ascii"));
    bytes.assign(text.begin(), text.end());
    ++forms;
  }
  for (const auto& [key, width] : kTypedForms) {
    if (!entry.contains(key)) continue;
    uint64_t v = Number(entry[key], where.At(key));
    // A 64-bit value cannot be too wide, and shifting it by 64 would be undefined, so the width is
    // tested first. For u8, 255 >> 8 is 0 and fits, while 256 >> 8 is 1 and is refused.
    if (width < 8 && v >> (width * 8)) where.At(key).Fail("does not fit in " + std::string(key));
    bytes.clear();
    // Lowest byte first: a u16 of 0x1234 becomes 34 12.
    for (int i = 0; i < width; ++i) bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
    ++forms;
  }
  if (forms != 1) where.Fail("needs exactly one of hex, ascii, path, u8, u16, u32, u64");
  // The path form was measured before reading; this is the limit for the other forms.
  if (bytes.size() > max_bytes) {
    where.Fail(std::to_string(bytes.size()) + " bytes are more than the " + std::to_string(max_bytes) +
               " it fills");
  }
  return bytes;
}

std::vector<uint8_t> SomeData(const Json& entry, const Where& where, uint64_t max_bytes) {
  std::vector<uint8_t> bytes = Data(entry, where, max_bytes);
  // Empty data comes from "hex": "", "ascii": "" or a file of zero length.
  if (bytes.empty()) where.Fail("gives no bytes");
  return bytes;
}

const Json& List(const Json& object, const char* key, const Where& where) {
  // Static because a reference to it is returned; a local array would be gone by then. Otherwise
  // the result points into object and lives no longer than it does.
  static const Json kEmpty = Json::array();
  if (!object.contains(key)) return kEmpty;
  if (!object[key].is_array()) where.At(key).Fail("must be a list");
  return object[key];
}

// Refusing unknown keys makes a misspelt optional key an error instead of a setting silently left
// at its default. Only this level is checked; nested objects need their own call.
void CheckKeys(const Json& object, const Where& where, std::initializer_list<const char*> keys) {
  if (!object.is_object()) where.Fail("must be an object");
  for (const auto& [key, value] : object.items()) {
    bool known = key == "comment";
    for (const char* k : keys) known = known || key == k;
    if (!known) where.At(key).Fail("unknown key");
  }
}

void CheckDataKeys(const Json& object, const Where& where, std::initializer_list<const char*> keys) {
  if (!object.is_object()) where.Fail("must be an object");
  // These names must match the forms Data reads, kTypedForms among them: a form added there but
  // not here is refused as an unknown key.
  static constexpr const char* kDataForms[] = {"hex", "ascii", "path", "u8", "u16", "u32", "u64"};
  for (const auto& [key, value] : object.items()) {
    bool known = key == "comment";
    for (const char* k : keys) known = known || key == k;
    for (const char* k : kDataForms) known = known || key == k;
    if (!known) where.At(key).Fail("unknown key");
  }
}

std::u16string VariableName(const Json& value, const Where& where) {
  if (!value.is_string()) where.Fail("must be a variable name");
  const std::string& text = value.get_ref<const std::string&>();
  if (text.empty()) where.Fail("is empty: a variable needs a name");
  std::u16string name;
  for (size_t i = 0; i < text.size();) {
    unsigned char lead = static_cast<unsigned char>(text[i]);
    // The top bits of the lead byte give the sequence length. Zero covers stray continuation bytes
    // (0x80 to 0xBF) and leads of four-byte sequences, whose characters do not fit one 16-bit
    // unit.
    size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : 0;
    if (length == 0) where.Fail("is not UTF-8, or holds a character beyond UCS-2");
    if (i + length > text.size()) where.Fail("is not UTF-8");
    // The lead keeps its payload bits and each following byte adds six: C3 A9 starts as 3 and
    // becomes (3 << 6) | 0x29 = 0xE9.
    uint32_t code = length == 1 ? lead : length == 2 ? lead & 0x1F : lead & 0x0F;
    for (size_t k = 1; k < length; ++k) {
      unsigned char next = static_cast<unsigned char>(text[i + k]);
      if ((next >> 6) != 0x2) where.Fail("is not UTF-8");
      code = (code << 6) | (next & 0x3F);
    }
    // An overlong form spells a character in more bytes than it needs, such as C1 81 for 0x41.
    // Surrogate values are halves of UTF-16 pairs and no characters of their own.
    bool overlong = (length == 2 && code < 0x80) || (length == 3 && code < 0x800);
    if (overlong || (code >= 0xD800 && code <= 0xDFFF)) where.Fail("is not UTF-8");
    if (code == 0) where.Fail("holds a NUL character");
    name.push_back(static_cast<char16_t>(code));
    i += length;
  }
  return name;
}

}  // namespace host::board
