// A board profile: what the earlier boot stages and the outside world leave
// behind for one simulated machine, read from a JSON file under Boards/.
// docs/board-profiles.md describes the keys.

#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <Uefi.h>

namespace host::sim {

// A board file that cannot be used; the message names the file and key.
class BoardError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct BlockBytes {
  uint64_t offset = 0;  // from the start of the boot configuration block
  std::vector<uint8_t> bytes;
};

struct GuidHob {
  EFI_GUID name{};
  std::vector<uint8_t> data;
};

struct VariableSetting {
  std::u16string name;
  EFI_GUID guid{};
  uint32_t attributes = 0;
  std::vector<uint8_t> data;
};

enum class PcdKind : uint8_t { kUint8, kUint16, kUint32, kUint64, kBool, kPointer };

struct PcdSetting {
  uint64_t token = 0;
  PcdKind kind = PcdKind::kUint8;
  uint64_t value = 0;          // the numeric kinds
  std::vector<uint8_t> bytes;  // the pointer kind
  uint64_t max_size = 0;       // the pointer kind
};

struct BoardProfile {
  std::string name;
  std::string description;
  std::string source;  // the file it was read from (the last of an extends chain)

  // Driver images in dispatch order.
  std::vector<std::string> drivers;

  std::vector<BlockBytes> boot_config_block;
  // The word at 0x4F000C28 that opens the debug output gate (0x55) when the
  // memory-map HOB is there too; absent leaves it 0.
  std::optional<uint32_t> debug_gate_word;
  std::vector<GuidHob> hobs;
  std::vector<VariableSetting> variables;
  std::vector<PcdSetting> pcds;
  // The real-time clock at power-on.
  EFI_TIME rtc{};
};

// Reads a board by name (Boards/<name>.json under boards_dir) or by path.
// A board may say "extends": "<name>" to start from another board: lists
// of settings are appended to the base's, "drivers" and scalars replace.
BoardProfile LoadBoard(const std::string& name_or_path, const std::string& boards_dir);

}  // namespace host::sim
