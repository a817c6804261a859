/*
 * Reads a board's JSON file, and the chain of files it extends, into one BoardProfile. LoadBoard
 * sets the defaults and calls LoadInto, which finds and parses the file, loads its parent first,
 * and then has Apply write this file's keys over the result. Single values therefore replace the
 * parent's, while entries of lists such as variables are added after the parent's. The parsers
 * share a Where that carries the file and key path, and a value that fails a check ends the load
 * with a BoardError naming both.
 */
#include "Host/DxeSim/BoardProfile.h"

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>

#include <nlohmann/json.hpp>

namespace host::sim {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;

// Where in which file a value sits, for error messages.
struct Where {
  // The resolved path of the board file. Besides naming the file in errors, it gives Data the
  // folder in which to look for files named by "path".
  std::string file;
  // The path from the root, such as "i2c.targets[2].address"; empty at the root itself.
  std::string key;
  // Being noreturn, it can end a function that returns a value, and code after a failed check may
  // rely on the check having passed.
  [[noreturn]] void Fail(const std::string& problem) const {
    throw BoardError(file + ": " + key + ": " + problem);
  }
  // The root's empty key adds no dot, so "bmc" and then "files" gives "bmc.files".
  Where At(const std::string& sub) const { return {file, key.empty() ? sub : key + "." + sub}; }
  Where At(size_t index) const { return {file, key + "[" + std::to_string(index) + "]"}; }
};

// A number written as a JSON number or as a string ("0x1F", "31").
uint64_t Number(const json& value, const Where& where) {
  if (value.is_number_unsigned()) return value.get<uint64_t>();
  // The JSON parser stores non-negative integers as unsigned, so from a file this branch sees
  // negatives. Defaults built in code, such as json(7), are signed and pass through here too.
  if (value.is_number_integer()) {
    int64_t v = value.get<int64_t>();
    if (v < 0) where.Fail("must not be negative");
    return static_cast<uint64_t>(v);
  }
  if (value.is_string()) {
    const std::string& text = value.get_ref<const std::string&>();
    size_t used = 0;
    try {
      // Base 0 lets the prefix choose: "0x1F" is 31, "31" is decimal, and "010" is octal 8.
      uint64_t v = std::stoull(text, &used, 0);
      // In "12k" the conversion stops after two characters, so used is 2 against a size of 3 and
      // the text is refused. Text without digits, or too large for 64 bits, throws instead and
      // reaches the same message.
      if (used == text.size()) return v;
    } catch (const std::exception&) {
    }
    where.Fail("\"" + text + "\" is not a number");
  }
  where.Fail("must be a number");
}

// Bytes written as hex pairs, spaces allowed: "55 AA 0102".
std::vector<uint8_t> HexBytes(const json& value, const Where& where) {
  if (!value.is_string()) where.Fail("must be a string of hex bytes");
  std::string digits;
  for (char c : value.get<std::string>()) {
    // Separators may stand anywhere, since pairs are formed only after they have been dropped.
    if (c == ' ' || c == '\n' || c == '\t' || c == ':' || c == '-') continue;
    // The cast matters because isxdigit is undefined for negative values, which a plain char can
    // hold for non-ASCII text.
    if (!std::isxdigit(static_cast<unsigned char>(c))) where.Fail("not a hex digit: " + std::string(1, c));
    digits += c;
  }
  if (digits.size() % 2 != 0) where.Fail("odd number of hex digits");
  std::vector<uint8_t> bytes;
  for (size_t i = 0; i < digits.size(); i += 2) {
    // "55 AA 0102" has become "55AA0102" by now and gives the four bytes 0x55, 0xAA, 0x01, 0x02. A
    // string without digits gives no bytes.
    bytes.push_back(static_cast<uint8_t>(std::stoul(digits.substr(i, 2), nullptr, 16)));
  }
  return bytes;
}

EFI_GUID Guid(const json& value, const Where& where) {
  if (!value.is_string()) where.Fail("must be a GUID string");
  std::string text = value.get<std::string>();
  unsigned long long d1 = 0;
  unsigned d2 = 0, d3 = 0, b[8] = {};
  int end = 0;
  // The widths in the format are upper limits, so a group with too few digits would still convert.
  // The final %n, which does not count among the 11 conversions, records how far the match got;
  // requiring 36 there and for the whole text refuses both short groups and trailing characters.
  if (std::sscanf(text.c_str(), "%8llx-%4x-%4x-%2x%2x-%2x%2x%2x%2x%2x%2x%n", &d1, &d2, &d3, &b[0],
                  &b[1], &b[2], &b[3], &b[4], &b[5], &b[6], &b[7], &end) != 11 ||
      end != 36 || text.size() != 36) {
    where.Fail("\"" + text + "\" is not a GUID (xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx)");
  }
  EFI_GUID guid{static_cast<UINT32>(d1), static_cast<UINT16>(d2), static_cast<UINT16>(d3), {}};
  // The last eight bytes keep their order in the text, while the first three groups are stored as
  // whole numbers.
  for (int i = 0; i < 8; ++i) guid.Data4[i] = static_cast<UINT8>(b[i]);
  return guid;
}

// Bytes given as {"hex": "..."}, {"ascii": "..."} (no NUL added), a file
// {"path": "..."} (beside the board file), or a typed little-endian value
// {"u8"|"u16"|"u32"|"u64": n}.
std::vector<uint8_t> Data(const json& entry, const Where& where) {
  // Counts the forms found instead of returning at the first one, so that an entry giving both
  // "hex" and "u8" is refused rather than silently losing one.
  int forms = 0;
  std::vector<uint8_t> bytes;
  if (entry.contains("path")) {
    if (!entry["path"].is_string()) where.At("path").Fail("must be a file name");
    // Relative to the board file holding the entry, not the working directory, so a parent's data
    // files are still found when a child in another folder extends it. An absolute path replaces
    // the folder altogether.
    fs::path path = fs::path(where.file).parent_path() / entry["path"].get<std::string>();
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
    if (!entry["ascii"].is_string()) where.At("ascii").Fail("must be a string");
    std::string text = entry["ascii"].get<std::string>();
    bytes.assign(text.begin(), text.end());
    ++forms;
  }
  for (auto [key, width] : {std::pair{"u8", 1}, {"u16", 2}, {"u32", 4}, {"u64", 8}}) {
    if (!entry.contains(key)) continue;
    uint64_t v = Number(entry[key], where.At(key));
    // For u8, 0x1FF >> 8 leaves 1 and is refused. The u64 form skips the test because it takes the
    // full range and shifting a 64-bit value by 64 is undefined.
    if (width < 8 && v >> (width * 8)) where.At(key).Fail("does not fit in " + std::string(key));
    bytes.clear();
    // Lowest byte first: 0x1234 as u16 becomes 34 12.
    for (int i = 0; i < width; ++i) bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
    ++forms;
  }
  // An entry that is not an object contains none of the keys, so it ends here as well.
  if (forms != 1) where.Fail("needs exactly one of hex, ascii, path, u8, u16, u32, u64");
  return bytes;
}

// Gives a missing key as an empty list, so callers can loop without asking whether it is there.
// The empty list is static because a reference is returned. A caller for whom missing and empty
// differ has to check contains first, as "drivers" and "removeAfterRead" do.
const json& Array(const json& doc, const char* key, const Where& where) {
  static const json kEmpty = json::array();
  if (!doc.contains(key)) return kEmpty;
  if (!doc[key].is_array()) where.At(key).Fail("must be a list");
  return doc[key];
}

// An entry without a type arrives here as null and fails with the list of allowed words.
PcdKind ParsePcdKind(const json& value, const Where& where) {
  static const std::pair<const char*, PcdKind> kKinds[] = {
      {"uint8", PcdKind::kUint8},   {"uint16", PcdKind::kUint16}, {"uint32", PcdKind::kUint32},
      {"uint64", PcdKind::kUint64}, {"bool", PcdKind::kBool},     {"pointer", PcdKind::kPointer}};
  if (value.is_string()) {
    for (auto [name, kind] : kKinds) {
      if (value.get<std::string>() == name) return kind;
    }
  }
  where.Fail("must be one of uint8, uint16, uint32, uint64, bool, pointer");
}

// Turns a misspelt key into an error instead of a setting that quietly has no effect. A new
// setting must be added to its caller's list as well as read, or files using it are refused.
// Callers list "comment" so that a file can carry notes, which are not read.
void CheckKeys(const json& object, const Where& where, std::initializer_list<const char*> keys) {
  if (!object.is_object()) where.Fail("must be an object");
  for (const auto& [key, value] : object.items()) {
    bool known = false;
    // key is a std::string, so this compares the text and not the pointers.
    for (const char* k : keys) known = known || key == k;
    if (!known) where.At(key).Fail("unknown key");
  }
}

// Refuses a value beyond T's range instead of cutting it: 256 for a uint8_t fails here, where a
// bare cast would give 0.
template <typename T>
T Narrow(const json& value, const Where& where) {
  uint64_t v = Number(value, where);
  if (v > std::numeric_limits<T>::max()) where.Fail("is too large");
  return static_cast<T>(v);
}

bool Bool(const json& value, const Where& where) {
  if (!value.is_boolean()) where.Fail("must be true or false");
  return value.get<bool>();
}

void ApplyBmc(const json& bmc, const Where& where, BmcSettings& settings) {
  CheckKeys(bmc, where, {"enterpriseNumber", "settingFileChanged", "files", "faults",
                         "responseTimeUs", "removeAfterRead", "registryVersion", "comment"});
  if (bmc.contains("registryVersion")) {
    if (!bmc["registryVersion"].is_string()) where.At("registryVersion").Fail("must be a text");
    settings.registry_version = bmc["registryVersion"].get<std::string>();
  }
  if (bmc.contains("removeAfterRead")) {
    // The contains check above keeps two cases apart: a missing key leaves the setting unset and
    // the BMC model's defaults in force, while an empty list is stored and makes ConfigureBmc
    // clear each file's flag.
    const json& list = Array(bmc, "removeAfterRead", where);
    std::vector<uint8_t> files;
    for (size_t i = 0; i < list.size(); ++i) {
      files.push_back(Narrow<uint8_t>(list[i], where.At("removeAfterRead").At(i)));
    }
    settings.remove_after_read = std::move(files);
  }
  if (bmc.contains("enterpriseNumber")) {
    uint64_t number = Number(bmc["enterpriseNumber"], where.At("enterpriseNumber"));
    // Narrow has no 24-bit type to check against, so the limit is tested by hand.
    if (number > 0xFFFFFF) where.At("enterpriseNumber").Fail("is a 24-bit number");
    settings.enterprise_number = static_cast<uint32_t>(number);
  }
  if (bmc.contains("settingFileChanged")) {
    settings.setting_file_changed = Bool(bmc["settingFileChanged"], where.At("settingFileChanged"));
  }
  if (bmc.contains("responseTimeUs")) {
    settings.response_us = Number(bmc["responseTimeUs"], where.At("responseTimeUs"));
  }
  const json& files = Array(bmc, "files", where);
  for (size_t i = 0; i < files.size(); ++i) {
    Where w = where.At("files").At(i);
    // A missing "file" turns into null, which Number refuses under the right key. Required numbers
    // are handled this way in the other parsers too, while optional ones pass a real default.
    uint8_t file = Narrow<uint8_t>(files[i].value("file", json()), w.At("file"));
    settings.files.emplace_back(file, Data(files[i], w));
  }
  // The same names as in FaultOf in BoardMachine.cpp. Checking them here lets the error point to
  // the entry, which is no longer known once the machine is set up.
  static const char* const kFaults[] = {"noAnswer", "completionCode", "badChecksum",
                                        "shortReply", "earlyLastChunk", "wrongNetFn", "cutFrame"};
  const json& faults = Array(bmc, "faults", where);
  for (size_t i = 0; i < faults.size(); ++i) {
    Where w = where.At("faults").At(i);
    const json& f = faults[i];
    CheckKeys(f, w, {"netfn", "cmd", "afterIana", "fault", "skip", "count", "code", "length",
                     "comment"});
    BmcFaultSetting fault;
    if (f.contains("netfn")) fault.netfn = Narrow<uint8_t>(f["netfn"], w.At("netfn"));
    if (f.contains("cmd")) fault.cmd = Narrow<uint8_t>(f["cmd"], w.At("cmd"));
    if (f.contains("afterIana")) fault.after_iana = HexBytes(f["afterIana"], w.At("afterIana"));
    if (!f.contains("fault") || !f["fault"].is_string()) w.At("fault").Fail("names the fault");
    fault.fault = f["fault"].get<std::string>();
    bool known = false;
    for (const char* k : kFaults) known = known || fault.fault == k;
    if (!known) w.At("fault").Fail("must be one of noAnswer, completionCode, badChecksum, "
                                   "shortReply, earlyLastChunk, wrongNetFn, cutFrame");
    if (f.contains("skip")) fault.skip = Narrow<uint32_t>(f["skip"], w.At("skip"));
    if (f.contains("count")) fault.count = Narrow<uint32_t>(f["count"], w.At("count"));
    if (f.contains("code")) fault.code = Narrow<uint8_t>(f["code"], w.At("code"));
    if (f.contains("length")) fault.length = Number(f["length"], w.At("length"));
    settings.faults.push_back(std::move(fault));
  }
}

// For short tables written as JSON numbers, in contrast to the hex text of HexBytes. The position
// can carry meaning: ConfigureCpldMailbox takes it as the socket number for the two NIC lists.
std::vector<uint8_t> ByteList(const json& list, const Where& where) {
  if (!list.is_array()) where.Fail("must be a list of bytes");
  std::vector<uint8_t> bytes;
  for (size_t i = 0; i < list.size(); ++i) bytes.push_back(Narrow<uint8_t>(list[i], where.At(i)));
  return bytes;
}

void ApplyCpldMailbox(const json& mailbox, const Where& where, CpldMailboxSettings& settings) {
  CheckKeys(mailbox, where, {"busyUs", "nicPresent", "nicType", "bbuPresent", "bbuWorking",
                             "slotsPerChannel", "rtcChannelState", "answers", "ownerHeldMs",
                             "faults", "comment"});
  // The single values and byte lists replace what a parent file set, whereas answers and faults
  // further down are added to the parent's.
  if (mailbox.contains("busyUs")) settings.busy_us = Number(mailbox["busyUs"], where.At("busyUs"));
  if (mailbox.contains("nicPresent")) {
    settings.nic_present = ByteList(mailbox["nicPresent"], where.At("nicPresent"));
  }
  if (mailbox.contains("nicType")) settings.nic_type = ByteList(mailbox["nicType"], where.At("nicType"));
  if (mailbox.contains("bbuPresent")) {
    settings.bbu_present = Narrow<uint8_t>(mailbox["bbuPresent"], where.At("bbuPresent"));
  }
  if (mailbox.contains("bbuWorking")) {
    settings.bbu_working = Narrow<uint8_t>(mailbox["bbuWorking"], where.At("bbuWorking"));
  }
  if (mailbox.contains("slotsPerChannel")) {
    settings.slots_per_channel = ByteList(mailbox["slotsPerChannel"], where.At("slotsPerChannel"));
  }
  if (mailbox.contains("rtcChannelState")) {
    settings.rtc_channel_state = Narrow<uint8_t>(mailbox["rtcChannelState"], where.At("rtcChannelState"));
  }
  if (mailbox.contains("ownerHeldMs")) {
    const json& held = mailbox["ownerHeldMs"];
    // The word has to be caught before Number, which would refuse it. All ones is the marker that
    // ConfigureCpldMailbox passes on without scaling.
    settings.owner_held_ms = held.is_string() && held.get<std::string>() == "forever"
                                 ? ~uint64_t{0}
                                 : Number(held, where.At("ownerHeldMs"));
  }
  const json& answers = Array(mailbox, "answers", where);
  for (size_t i = 0; i < answers.size(); ++i) {
    Where w = where.At("answers").At(i);
    CheckKeys(answers[i], w, {"command", "reply", "requestLength", "comment"});
    uint32_t command = Narrow<uint32_t>(answers[i].value("command", json()), w.At("command"));
    // An answer with a reply becomes a command that returns those bytes. Without one the command
    // is merely accepted, with a request length of 1 unless the entry gives another, and
    // "requestLength" has no effect when a reply is present.
    if (answers[i].contains("reply")) {
      settings.replies.emplace_back(command, HexBytes(answers[i]["reply"], w.At("reply")));
    } else {
      uint8_t length = answers[i].contains("requestLength")
                           ? Narrow<uint8_t>(answers[i]["requestLength"], w.At("requestLength"))
                           : 1;
      settings.accepted.emplace_back(command, length);
    }
  }
  const json& faults = Array(mailbox, "faults", where);
  for (size_t i = 0; i < faults.size(); ++i) {
    Where w = where.At("faults").At(i);
    const json& f = faults[i];
    CheckKeys(f, w, {"command", "fault", "status", "length", "skip", "count", "comment"});
    CpldMailboxFaultSetting fault;
    if (f.contains("command")) fault.command = Narrow<uint32_t>(f["command"], w.At("command"));
    if (!f.contains("fault") || !f["fault"].is_string()) w.At("fault").Fail("names the fault");
    fault.fault = f["fault"].get<std::string>();
    // ConfigureCpldMailbox maps names it does not know to the status fault, so a name added here
    // needs a branch there as well.
    if (fault.fault != "stuckBusy" && fault.fault != "status" && fault.fault != "replyLength" &&
        fault.fault != "replyCrc") {
      w.At("fault").Fail("must be one of stuckBusy, status, replyLength, replyCrc");
    }
    if (f.contains("status")) fault.status = Narrow<uint8_t>(f["status"], w.At("status"));
    if (f.contains("length")) fault.length = Narrow<uint8_t>(f["length"], w.At("length"));
    if (f.contains("skip")) fault.skip = Narrow<uint32_t>(f["skip"], w.At("skip"));
    if (f.contains("count")) fault.count = Narrow<uint32_t>(f["count"], w.At("count"));
    settings.faults.push_back(std::move(fault));
  }
}

void ApplyI2c(const json& i2c, const Where& where, BoardProfile& board) {
  CheckKeys(i2c, where, {"timing", "targets", "faults", "comment"});
  if (i2c.contains("timing")) {
    // A timing that is not text is turned into one that fails the check below, so it gets the same
    // message as a wrong word.
    std::string timing = i2c["timing"].is_string() ? i2c["timing"].get<std::string>() : "";
    if (timing != "standard" && timing != "instant") {
      where.At("timing").Fail("must be standard or instant");
    }
    board.i2c_instant = timing == "instant";
  }
  const json& targets = Array(i2c, "targets", where);
  for (size_t i = 0; i < targets.size(); ++i) {
    Where w = where.At("targets").At(i);
    const json& t = targets[i];
    CheckKeys(t, w, {"socket", "port", "address", "kind", "size", "offsetBytes", "pageSize",
                     "writeCycleUs", "fill", "contents", "stopAcknowledgingAfter", "comment"});
    I2cTargetSetting target;
    // The socket may be left out and is then 0, but port and address have no default and must be
    // given.
    target.socket = Narrow<uint8_t>(t.value("socket", json(0)), w.At("socket"));
    target.port = Narrow<uint8_t>(t.value("port", json()), w.At("port"));
    if (target.socket > 3 || target.port > 9) w.Fail("socket 0-3 and port 0-9");
    target.address = Narrow<uint8_t>(t.value("address", json()), w.At("address"));
    // Addresses are written without the read/write bit: 0x50 passes, while the same device in
    // shifted form, 0xA0, is refused.
    if (target.address > 0x7F) w.At("address").Fail("is a 7-bit address");
    if (!t.contains("kind") || !t["kind"].is_string() ||
        (t["kind"] != "eeprom" && t["kind"] != "rtc")) {
      w.At("kind").Fail("must be eeprom or rtc");
    }
    target.kind = t["kind"].get<std::string>();
    if (t.contains("size")) target.size = Number(t["size"], w.At("size"));
    // Tested even when the file gives no size, so the default must be in range too. The upper
    // limit is 1,048,576 bytes.
    if (target.size == 0 || target.size > (1u << 20)) w.At("size").Fail("is 1 byte to 1 MiB");
    if (t.contains("offsetBytes")) {
      target.offset_bytes = Narrow<uint8_t>(t["offsetBytes"], w.At("offsetBytes"));
      if (target.offset_bytes != 1 && target.offset_bytes != 2) w.At("offsetBytes").Fail("is 1 or 2");
    }
    if (t.contains("pageSize")) target.page_size = Number(t["pageSize"], w.At("pageSize"));
    if (t.contains("writeCycleUs")) target.write_cycle_us = Number(t["writeCycleUs"], w.At("writeCycleUs"));
    if (t.contains("fill")) target.fill = Narrow<uint8_t>(t["fill"], w.At("fill"));
    if (t.contains("stopAcknowledgingAfter")) {
      target.stop_acknowledging_after = Number(t["stopAcknowledgingAfter"], w.At("stopAcknowledgingAfter"));
    }
    const json& contents = Array(t, "contents", w);
    for (size_t k = 0; k < contents.size(); ++k) {
      Where c = w.At("contents").At(k);
      uint64_t offset = Number(contents[k].value("offset", json(0)), c.At("offset"));
      std::vector<uint8_t> bytes = Data(contents[k], c);
      // Needs the size read above. With size 256, offset 250 takes at most 6 bytes; testing the
      // offset first keeps the subtraction from wrapping.
      if (offset > target.size || bytes.size() > target.size - offset) c.Fail("runs past the device");
      target.contents.emplace_back(offset, std::move(bytes));
    }
    board.i2c_targets.push_back(std::move(target));
  }
  const json& faults = Array(i2c, "faults", where);
  for (size_t i = 0; i < faults.size(); ++i) {
    Where w = where.At("faults").At(i);
    const json& f = faults[i];
    CheckKeys(f, w, {"socket", "port", "fault", "until", "comment"});
    I2cControllerFault fault;
    fault.socket = Narrow<uint8_t>(f.value("socket", json(0)), w.At("socket"));
    fault.port = Narrow<uint8_t>(f.value("port", json()), w.At("port"));
    if (fault.socket > 3 || fault.port > 9) w.Fail("socket 0-3 and port 0-9");
    fault.fault = f.value("fault", std::string());
    if (fault.fault != "neverEnables" && fault.fault != "busHeld") {
      w.At("fault").Fail("must be neverEnables or busHeld");
    }
    // Matters for "busHeld" alone: BuildI2c does not look at it for "neverEnables".
    std::string until = f.value("until", std::string("recovery"));
    if (until != "recovery" && until != "forever") w.At("until").Fail("must be recovery or forever");
    fault.forever = until == "forever";
    board.i2c_faults.push_back(std::move(fault));
  }
}

std::u16string VariableName(const json& entry, const Where& where) {
  if (!entry.contains("name") || !entry["name"].is_string()) where.Fail("needs a name");
  std::u16string name;
  // Each byte becomes one UTF-16 unit and no terminator is added, so "Boot0001" gives eight units.
  for (char c : entry["name"].get<std::string>()) name.push_back(static_cast<char16_t>(c));
  return name;
}

// The failure statuses a variable service can give.
EFI_STATUS VariableStatus(const json& value, const Where& where) {
  // To offer another status, extend this table and the message below together.
  static const std::pair<const char*, EFI_STATUS> kStatuses[] = {
      {"deviceError", EFI_DEVICE_ERROR},       {"outOfResources", EFI_OUT_OF_RESOURCES},
      {"writeProtected", EFI_WRITE_PROTECTED}, {"notFound", EFI_NOT_FOUND},
      {"securityViolation", EFI_SECURITY_VIOLATION}};
  if (value.is_string()) {
    for (const auto& [name, status] : kStatuses) {
      if (value.get<std::string>() == name) return status;
    }
  }
  where.Fail("must be deviceError, outOfResources, writeProtected, notFound or "
             "securityViolation");
}

void ApplyVariableFaults(const json& doc, const Where& where, BoardProfile& board) {
  const json& faults = Array(doc, "variableFaults", where);
  for (size_t i = 0; i < faults.size(); ++i) {
    Where w = where.At("variableFaults").At(i);
    const json& f = faults[i];
    CheckKeys(f, w, {"name", "guid", "access", "status", "count", "comment"});
    VariableFaultSetting fault;
    fault.name = VariableName(f, w);
    fault.guid = Guid(f.value("guid", json()), w.At("guid"));
    // A fault hits writes unless the entry asks for "read".
    std::string access = f.value("access", std::string("write"));
    if (access != "read" && access != "write") w.At("access").Fail("must be read or write");
    fault.write = access == "write";
    if (f.contains("status")) fault.status = VariableStatus(f["status"], w.At("status"));
    // The count is kept as an int, so the largest accepted is 2147483647.
    if (f.contains("count")) fault.count = Narrow<int>(f["count"], w.At("count"));
    board.variable_faults.push_back(std::move(fault));
  }
}

// The size is read before the contents are checked against it, whatever the order of the keys in
// the file.
void ApplyFlash(const json& flash, const Where& where, FlashSettings& settings) {
  CheckKeys(flash, where, {"size", "contents", "comment"});
  if (flash.contains("size")) {
    settings.size = Number(flash["size"], where.At("size"));
    if (settings.size == 0 || settings.size > (256ull << 20)) where.At("size").Fail("must be 1 byte to 256 MiB");
  }
  const json& contents = Array(flash, "contents", where);
  for (size_t i = 0; i < contents.size(); ++i) {
    Where w = where.At("contents").At(i);
    uint64_t offset = Number(contents[i].value("offset", json()), w.At("offset"));
    settings.contents.emplace_back(offset, Data(contents[i], w));
  }
  // Runs over all the contents gathered so far, including those of parent files, so a child that
  // shrinks the flash is refused if inherited data no longer fits. In a flash of 0x1000 bytes,
  // offset 0xFFE has room for two.
  for (const auto& [offset, bytes] : settings.contents) {
    if (offset > settings.size || bytes.size() > settings.size - offset) {
      where.At("contents").Fail("data at " + std::to_string(offset) + " runs past the flash's end");
    }
  }
}

// "2026-12-18T08:30:00", optionally followed by "Z" or a UTC offset
// "+01:00" / "-05:30" that becomes the clock's time zone.
EFI_TIME RealTime(const json& rtc, const Where& where) {
  int year, month, day, hour, minute, second, used = 0;
  const char* form = "must be a time like \"2026-12-18T08:30:00\", with \"Z\" or \"+01:00\" after it for a time zone";
  if (!rtc.is_string()) where.Fail(form);
  const std::string& text = rtc.get_ref<const std::string&>();
  // %n does not count as a conversion, so a full match returns 6 and leaves the length of the date
  // and time in used.
  if (std::sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%n", &year, &month, &day, &hour, &minute,
                  &second, &used) != 6) {
    where.Fail(form);
  }
  // Stays in force when nothing follows the seconds, which is different from "Z", an explicit
  // offset of 0.
  INT16 zone = EFI_UNSPECIFIED_TIMEZONE;
  std::string rest = text.substr(used);
  if (rest == "Z") {
    zone = 0;
  } else if (!rest.empty()) {
    int zone_hours, zone_minutes, zone_used = 0;
    // The scan starts behind the sign, so its length plus one must reach the end of the text:
    // "+01:00" gives 5 + 1 = 6 and passes, "+01:00x" does not. EFI_TIME allows at most 1440
    // minutes, a full day.
    if ((rest[0] != '+' && rest[0] != '-') ||
        std::sscanf(rest.c_str() + 1, "%2d:%2d%n", &zone_hours, &zone_minutes, &zone_used) != 2 ||
        static_cast<size_t>(zone_used) + 1 != rest.size() || zone_hours * 60 + zone_minutes > 1440) {
      where.Fail(form);
    }
    zone = static_cast<INT16>((rest[0] == '-' ? -1 : 1) * (zone_hours * 60 + zone_minutes));
  }
  return EFI_TIME{static_cast<UINT16>(year), static_cast<UINT8>(month), static_cast<UINT8>(day),
                  static_cast<UINT8>(hour),  static_cast<UINT8>(minute), static_cast<UINT8>(second),
                  0, 0, zone, 0, 0};
}

// Runs once for each file of an extends chain, parent first, on the same board. It touches just
// the settings the file names. The order of the steps is fixed here and does not depend on the
// order of keys in the file.
void Apply(const json& doc, const Where& where, BoardProfile& board) {
  if (!doc.is_object()) where.Fail("a board file holds one JSON object");
  // "extends" is listed so that it is not refused, though LoadInto has already dealt with it.
  static const char* const kKeys[] = {"extends", "name", "description", "drivers",
                                      "bootConfigBlock", "debugGateWord", "hobs",
                                      "variables", "pcds", "rtc", "bmc", "ipmi", "cpld",
                                      "trng", "secureFirmware", "socketVersionBits", "i2c",
                                      "flash", "variableFaults", "comment"};
  for (const auto& [key, value] : doc.items()) {
    bool known = false;
    for (const char* k : kKeys) known = known || key == k;
    if (!known) where.At(key).Fail("unknown key");
  }
  // A name that is not text makes get throw a JSON exception, which LoadInto turns into a
  // BoardError.
  if (doc.contains("name")) board.name = doc["name"].get<std::string>();
  if (doc.contains("description")) board.description = doc["description"].get<std::string>();
  if (doc.contains("drivers")) {
    // A driver list replaces the inherited one as a whole, so a child that wants one more driver
    // must repeat the parent's. An empty list leaves no drivers.
    board.drivers.clear();
    const json& list = Array(doc, "drivers", where);
    for (size_t i = 0; i < list.size(); ++i) {
      if (!list[i].is_string()) where.At("drivers").At(i).Fail("must be a driver name");
      board.drivers.push_back(list[i].get<std::string>());
    }
  }
  const json& block = Array(doc, "bootConfigBlock", where);
  for (size_t i = 0; i < block.size(); ++i) {
    Where w = where.At("bootConfigBlock").At(i);
    if (!block[i].contains("offset")) w.Fail("needs an offset");
    // Added behind the parent's entries. FillBootConfigBlock writes them in this order, so a child
    // can patch single bytes of an inherited block.
    board.boot_config_block.push_back({Number(block[i]["offset"], w.At("offset")), Data(block[i], w)});
  }
  if (doc.contains("debugGateWord")) {
    uint64_t v = Number(doc["debugGateWord"], where.At("debugGateWord"));
    if (v > 0xFFFFFFFF) where.At("debugGateWord").Fail("is a 32-bit word");
    board.debug_gate_word = static_cast<uint32_t>(v);
  }
  const json& hobs = Array(doc, "hobs", where);
  for (size_t i = 0; i < hobs.size(); ++i) {
    Where w = where.At("hobs").At(i);
    GuidHob hob;
    hob.name = Guid(hobs[i].value("guid", json()), w.At("guid"));
    // Data insists on exactly one form, so it is called only when there is something to read; a
    // HOB with just a GUID keeps empty data.
    if (hobs[i].contains("hex") || hobs[i].contains("ascii")) hob.data = Data(hobs[i], w);
    board.hobs.push_back(std::move(hob));
  }
  const json& variables = Array(doc, "variables", where);
  for (size_t i = 0; i < variables.size(); ++i) {
    Where w = where.At("variables").At(i);
    const json& v = variables[i];
    VariableSetting setting;
    setting.name = VariableName(v, w);
    setting.guid = Guid(v.value("guid", json()), w.At("guid"));
    // The default 7 combines the UEFI bits for non-volatile, boot service and runtime access: 1 +
    // 2 + 4.
    setting.attributes = static_cast<uint32_t>(Number(v.value("attributes", json(7)), w.At("attributes")));
    setting.data = Data(v, w);
    board.variables.push_back(std::move(setting));
  }
  const json& pcds = Array(doc, "pcds", where);
  for (size_t i = 0; i < pcds.size(); ++i) {
    Where w = where.At("pcds").At(i);
    const json& p = pcds[i];
    PcdSetting setting;
    setting.token = Number(p.value("token", json()), w.At("token"));
    setting.kind = ParsePcdKind(p.value("type", json()), w.At("type"));
    if (setting.kind == PcdKind::kPointer) {
      if (p.contains("hex") || p.contains("ascii")) setting.bytes = Data(p, w);
      // Without "maxSize" the value's own length is the limit, so the size check below can fail
      // only when the file states one: 4 bytes against a maxSize of 2 are refused.
      setting.max_size = p.contains("maxSize") ? Number(p["maxSize"], w.At("maxSize"))
                                               : setting.bytes.size();
      if (setting.bytes.size() > setting.max_size) w.Fail("value is longer than maxSize");
    } else if (p.contains("value")) {
      // true and false are stored as 1 and 0. An entry without "value" keeps the setting's
      // default.
      setting.value = p["value"].is_boolean() ? p["value"].get<bool>()
                                              : Number(p["value"], w.At("value"));
    }
    board.pcds.push_back(std::move(setting));
  }
  if (doc.contains("bmc")) ApplyBmc(doc["bmc"], where.At("bmc"), board.bmc);
  if (doc.contains("ipmi")) {
    Where w = where.At("ipmi");
    CheckKeys(doc["ipmi"], w, {"btBasePort", "pollCount", "comment"});
    if (doc["ipmi"].contains("btBasePort")) {
      board.bt_base_port = Narrow<uint16_t>(doc["ipmi"]["btBasePort"], w.At("btBasePort"));
    }
    if (doc["ipmi"].contains("pollCount")) {
      board.ipmi_poll_count = Narrow<uint16_t>(doc["ipmi"]["pollCount"], w.At("pollCount"));
    }
  }
  if (doc.contains("cpld")) {
    Where w = where.At("cpld");
    const json& cpld = doc["cpld"];
    CheckKeys(cpld, w, {"registers", "mailboxStatus", "stuckBusy", "busyForMs", "mailbox",
                        "comment"});
    if (cpld.contains("mailbox")) ApplyCpldMailbox(cpld["mailbox"], w.At("mailbox"), board.cpld_mailbox);
    const json& regs = Array(cpld, "registers", w);
    for (size_t i = 0; i < regs.size(); ++i) {
      Where r = w.At("registers").At(i);
      unsigned reg = Narrow<uint8_t>(regs[i].value("register", json()), r.At("register"));
      std::vector<uint8_t> bytes = Data(regs[i], r);
      uint64_t value = 0;
      // Joins the bytes lowest first, undoing what Data did for the typed forms: u16 0x1234 comes
      // as 34 12 and is 0x1234 again. The bound of 8 keeps the shift below 64 bits, beyond which
      // it is undefined.
      for (size_t b = 0; b < bytes.size() && b < 8; ++b) value |= uint64_t{bytes[b]} << (8 * b);
      board.cpld_registers.emplace_back(reg, value);
    }
    if (cpld.contains("mailboxStatus")) {
      board.cpld_mailbox_status = Narrow<uint8_t>(cpld["mailboxStatus"], w.At("mailboxStatus"));
    }
    if (cpld.contains("stuckBusy")) board.cpld_stuck_busy = Bool(cpld["stuckBusy"], w.At("stuckBusy"));
    if (cpld.contains("busyForMs")) board.cpld_busy_for_ms = Number(cpld["busyForMs"], w.At("busyForMs"));
  }
  if (doc.contains("i2c")) ApplyI2c(doc["i2c"], where.At("i2c"), board);
  if (doc.contains("trng")) {
    Where w = where.At("trng");
    const json& trng = doc["trng"];
    CheckKeys(trng, w, {"seed", "words", "comment"});
    if (trng.contains("seed")) board.trng_seed = Number(trng["seed"], w.At("seed"));
    const json& words = Array(trng, "words", w);
    for (size_t i = 0; i < words.size(); ++i) {
      Where r = w.At("words").At(i);
      CheckKeys(words[i], r, {"word", "noOutput", "sequence", "comment"});
      TrngWordSetting word;
      word.word = Narrow<uint8_t>(words[i].value("word", json()), r.At("word"));
      // A byte could hold more, so the range is checked here, before BuildBoardMachine hands the
      // number to the device.
      if (word.word > 3) r.At("word").Fail("is 0 to 3");
      if (words[i].contains("noOutput")) {
        word.no_output_reads = Narrow<uint32_t>(words[i]["noOutput"], r.At("noOutput"));
      }
      const json& sequence = Array(words[i], "sequence", r);
      for (size_t k = 0; k < sequence.size(); ++k) {
        word.sequence.push_back(Narrow<uint32_t>(sequence[k], r.At("sequence").At(k)));
      }
      board.trng_words.push_back(std::move(word));
    }
  }
  if (doc.contains("secureFirmware")) {
    Where w = where.At("secureFirmware");
    CheckKeys(doc["secureFirmware"], w, {"answers", "comment"});
    const json& answers = Array(doc["secureFirmware"], "answers", w);
    for (size_t i = 0; i < answers.size(); ++i) {
      Where r = w.At("answers").At(i);
      // The function number is required; an answer without "x0" returns 0.
      board.smc_answers.emplace_back(Narrow<uint32_t>(answers[i].value("function", json()), r.At("function")),
                                     Number(answers[i].value("x0", json(0)), r.At("x0")));
    }
  }
  if (doc.contains("socketVersionBits")) {
    const json& bits = Array(doc, "socketVersionBits", where);
    // Replaces the inherited list, since the position is the socket number and appended bits would
    // land on later sockets.
    board.socket_version_bits.clear();
    for (size_t i = 0; i < bits.size(); ++i) {
      board.socket_version_bits.push_back(Bool(bits[i], where.At("socketVersionBits").At(i)));
    }
  }
  if (doc.contains("rtc")) board.rtc = RealTime(doc["rtc"], where.At("rtc"));
  if (doc.contains("flash")) ApplyFlash(doc["flash"], where.At("flash"), board.flash);
  // Called without a contains check because its list sits at the top level of the document, and
  // Array gives an empty list when it is missing.
  ApplyVariableFaults(doc, where, board);
}

// A path is taken as it is when it names a file; a bare name is looked up
// beside the file that names it (for extends), then in the boards folder,
// and so is a relative path that names no file ("scenarios/x").
fs::path Resolve(const std::string& name_or_path, const fs::path& beside,
                 const std::string& boards_dir) {
  fs::path direct(name_or_path);
  // Either sign marks a path; anything else is a bare name and goes to the lookup further down.
  if (direct.extension() == ".json" || name_or_path.find('/') != std::string::npos) {
    if (fs::exists(direct) || direct.is_absolute()) return direct;
    fs::path in_boards = fs::path(boards_dir) / direct;
    // += appends text without a separator, so "scenarios/x" becomes "scenarios/x.json" in the
    // boards folder.
    if (in_boards.extension() != ".json") in_boards += ".json";
    // When neither place has the file, the path comes back as it was given, so the error from
    // LoadInto shows what the user wrote.
    return fs::exists(in_boards) ? in_boards : direct;
  }
  fs::path local = beside / (name_or_path + ".json");
  // beside is empty for the name passed to LoadBoard, so a bare name there goes straight to the
  // boards folder and does not pick up a file from the working directory.
  if (!beside.empty() && fs::exists(local)) return local;
  return fs::path(boards_dir) / (name_or_path + ".json");
}

void LoadInto(const std::string& name_or_path, const fs::path& beside,
              const std::string& boards_dir, int depth, BoardProfile& board) {
  fs::path path = Resolve(name_or_path, beside, boards_dir);
  // Also stops a file that extends itself, directly or in a circle. The first file has depth 0, so
  // a chain may hold nine files and the tenth is refused.
  if (depth > 8) throw BoardError(path.string() + ": extends chain too deep");
  std::ifstream in(path);
  if (!in) throw BoardError(path.string() + ": cannot read the board file");
  json doc;
  try {
    doc = json::parse(in, nullptr, true, /*ignore_comments=*/true);
  } catch (const json::parse_error& e) {
    throw BoardError(path.string() + ": " + e.what());
  }
  Where where{path.string(), ""};
  if (doc.is_object() && doc.contains("extends")) {
    if (!doc["extends"].is_string()) where.At("extends").Fail("must be a board name");
    // Must come before Apply, so that this file's values land on top of the parent's. Passing this
    // file's folder lets a bare parent name be found beside it.
    LoadInto(doc["extends"].get<std::string>(), path.parent_path(), boards_dir, depth + 1, board);
  }
  try {
    Apply(doc, where, board);
  } catch (const json::exception& e) {
    throw BoardError(path.string() + ": " + e.what());
  }
  // Set after the parent has stored its own path, so the file that was asked for is the one that
  // remains.
  board.source = path.string();
}

}  // namespace

BoardProfile LoadBoard(const std::string& name_or_path, const std::string& boards_dir) {
  BoardProfile board;
  // Set before loading so that an "rtc" in the chain replaces it. A fixed start time, unlike the
  // host's clock, is the same on each run.
  board.rtc = EFI_TIME{2026, 1, 1, 0, 0, 0, 0, 0, EFI_UNSPECIFIED_TIMEZONE, 0, 0};
  LoadInto(name_or_path, {}, boards_dir, 0, board);
  // Only when no file in the chain gives a name, since a child without one inherits its parent's.
  // The source "boards/x.json" then gives "x".
  if (board.name.empty()) board.name = std::filesystem::path(board.source).stem().string();
  return board;
}

}  // namespace host::sim
