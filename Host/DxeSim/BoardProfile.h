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

// The BMC at power-on: its files and flags, and faults to inject.
struct BmcFaultSetting {
  std::optional<uint8_t> netfn;
  std::optional<uint8_t> cmd;
  std::vector<uint8_t> after_iana;  // OEM requests: the bytes after the enterprise number
  std::string fault;                // noAnswer, completionCode, badChecksum, shortReply,
                                    // earlyLastChunk, wrongNetFn, cutFrame
  uint32_t skip = 0;
  uint32_t count = 1;  // 0: every matching request
  uint8_t code = 0xC0;
  uint64_t length = 0;
};

struct BmcSettings {
  std::optional<uint32_t> enterprise_number;
  bool setting_file_changed = false;
  std::vector<std::pair<uint8_t, std::vector<uint8_t>>> files;
  std::vector<BmcFaultSetting> faults;
  std::optional<uint64_t> response_us;  // BT: from request to answer
  // The files the BMC removes once firmware has read them through; absent
  // keeps the model's default (the certificate request).
  std::optional<std::vector<uint8_t>> remove_after_read;
  // The attribute registry version the BMC holds; absent: it holds none.
  std::optional<std::string> registry_version;
};

// The board's SPI flash: its size and what is programmed in it.
struct FlashSettings {
  uint64_t size = 16ull << 20;
  std::vector<std::pair<uint64_t, std::vector<uint8_t>>> contents;  // offset, bytes
};

// A variable access that fails on purpose, from power-on.
struct VariableFaultSetting {
  std::u16string name;
  EFI_GUID guid{};
  bool write = false;  // false: reads (GetVariable)
  EFI_STATUS status = EFI_DEVICE_ERROR;
  int count = 1;  // 0: every access
};

// A device on one of the board's I2C buses.
struct I2cTargetSetting {
  unsigned socket = 0;
  unsigned port = 0;
  uint8_t address = 0;
  std::string kind;  // eeprom, rtc
  uint64_t size = 256;
  unsigned offset_bytes = 1;
  uint64_t page_size = 64;
  uint64_t write_cycle_us = 0;
  uint8_t fill = 0xFF;
  std::vector<std::pair<uint64_t, std::vector<uint8_t>>> contents;  // offset, bytes
  std::optional<uint64_t> stop_acknowledging_after;                 // bytes
};

struct I2cControllerFault {
  unsigned socket = 0;
  unsigned port = 0;
  std::string fault;   // neverEnables, busHeld
  bool forever = false;  // busHeld: also after a bus recovery
};

// A CPLD mailbox fault rule.
struct CpldMailboxFaultSetting {
  std::optional<uint32_t> command;
  std::string fault;  // stuckBusy, status, replyLength, replyCrc
  uint8_t status = 1;
  uint8_t length = 215;
  uint32_t skip = 0;
  uint32_t count = 1;
};

struct CpldMailboxSettings {
  std::optional<uint64_t> busy_us;
  std::vector<uint8_t> nic_present;  // per socket
  std::vector<uint8_t> nic_type;     // per socket
  std::optional<uint8_t> bbu_present;
  std::optional<uint8_t> bbu_working;
  std::optional<std::vector<uint8_t>> slots_per_channel;
  std::optional<uint8_t> rtc_channel_state;
  std::vector<std::pair<uint32_t, std::vector<uint8_t>>> replies;  // reply commands
  std::vector<std::pair<uint32_t, uint8_t>> accepted;              // commands without reply
  std::optional<uint64_t> owner_held_ms;                           // max: forever
  std::vector<CpldMailboxFaultSetting> faults;
};

struct TrngWordSetting {
  unsigned word = 0;
  unsigned no_output_reads = 0;
  std::vector<uint32_t> sequence;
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
  std::vector<VariableFaultSetting> variable_faults;
  std::vector<PcdSetting> pcds;
  // The real-time clock at power-on, with its time zone (minutes from
  // UTC) when the board gives one.
  EFI_TIME rtc{};
  FlashSettings flash;

  BmcSettings bmc;
  // The IPMI provider's BT record: base port and handshake poll count.
  std::optional<uint16_t> bt_base_port;
  std::optional<uint16_t> ipmi_poll_count;
  // CPLD registers at power-on (they then keep what firmware wrote across
  // boots), the mailbox status, and a busy mailbox.
  std::vector<std::pair<unsigned, uint64_t>> cpld_registers;
  std::optional<uint8_t> cpld_mailbox_status;
  bool cpld_stuck_busy = false;
  std::optional<uint64_t> cpld_busy_for_ms;
  CpldMailboxSettings cpld_mailbox;
  // The I2C buses: controllers timed at standard mode (or instant), the
  // devices on them, and faults.
  bool i2c_instant = false;
  std::vector<I2cTargetSetting> i2c_targets;
  std::vector<I2cControllerFault> i2c_faults;
  // The TRNG's output words.
  std::optional<uint64_t> trng_seed;
  std::vector<TrngWordSetting> trng_words;
  // What the secure firmware answers in x0 for a function identifier.
  std::vector<std::pair<uint32_t, uint64_t>> smc_answers;
  // Bit 23 of each socket's version register (the newer settings set).
  std::vector<bool> socket_version_bits;
};

// Reads a board by name (Boards/<name>.json under boards_dir) or by path.
// A board may say "extends": "<name>" to start from another board: lists
// of settings are appended to the base's, "drivers" and scalars replace.
BoardProfile LoadBoard(const std::string& name_or_path, const std::string& boards_dir);

}  // namespace host::sim
