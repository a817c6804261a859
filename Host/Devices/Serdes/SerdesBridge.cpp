/*
 * Models an I2C target through which a controller reads and writes a socket's registers. Bytes
 * collect in message_ and are judged at STOP: a request is parked in pending_, a separate
 * carry-out message performs it, and status and data are fetched by a command byte followed by a
 * repeated START. Addresses in the remote access controller go to a register file held here, whose
 * go word starts an access to a macro's slice registers; others go to the machine's bus. Actions
 * and refusals are noted in the transcript, and refusals are also recorded as faults.
 */
#include "Host/Devices/Serdes/SerdesBridge.h"

#include <cstdio>

#include "Host/Machine/Machine.h"
#include "Host/Machine/MemoryMap.h"

namespace host {
namespace {

using Delay = RegisterRules::Delay;

constexpr size_t kWriteRequestBytes = 19;  // code, address, value, enables, high address, end
constexpr size_t kReadRequestBytes = 10;   // code, address, high address, end
constexpr size_t kCarryOutBytes = 2;
constexpr uint8_t kEndOfRequest = 0x00;
constexpr size_t kDataBytes = 8;

constexpr uint8_t kLowHalf = 0x0F;
constexpr uint8_t kHighHalf = 0xF0;
constexpr uint8_t kAllBytes = 0xFF;

constexpr uint32_t kRemoteAllBits = 0xFFFF;
constexpr uint32_t kRemoteCommandKnownBits = SerdesBridge::kRemoteCommandWrite | 0x00FF0000 | kRemoteAllBits;
constexpr unsigned kRemoteIdShift = 16;
constexpr uint32_t kRemoteIdMask = 0xFF;
constexpr uint32_t kFirstRemoteId = 0x50;  // macro 0; 0x51..0x53 macros 1..3

// The lowest byte comes first: 78 56 34 12 gives 0x12345678. The caller must have checked the
// length, as the indexing is unchecked.
uint64_t LittleEndian(const std::vector<uint8_t>& bytes, size_t at, size_t count) {
  uint64_t value = 0;
  for (size_t i = 0; i < count; ++i) value |= uint64_t{bytes[at + i]} << (8 * i);
  return value;
}

// The digits exclude the 0x prefix: Hex(0x12, 4) gives 0x0012, and 0 means no padding.
std::string Hex(uint64_t value, int digits = 0) {
  char text[24];
  std::snprintf(text, sizeof(text), "0x%0*llx", digits, static_cast<unsigned long long>(value));
  return text;
}

bool InRemoteController(uint64_t address) {
  const memory_map::Window& window = memory_map::kSerdesRemoteAccessController;
  // Comparing the distance from the base avoids computing the window's end, which could overflow.
  return address >= window.base && address - window.base < window.size;
}

}  // namespace

SerdesBridge::SerdesBridge(Machine& machine, unsigned socket)
    : I2cTarget("serdes bridge"),
      machine_(machine),
      socket_(socket),
      remote_(machine.Add<RegisterFile>(machine, "serdes remote register access")),
      rules_(machine.clock()) {
  remote_.Define(kRemoteIndex, 4, 0, "index");
  remote_.Define(kRemoteWriteValue, 4, 0, "write value");
  remote_.Define(kRemoteCommand, 4, 0, "command");
  remote_.Define(kRemoteGo, 4, 0, "go");
  // The neighbours of the read-only words, which a 64-bit read takes too.
  for (uint64_t offset : {kRemoteReadValue, kRemoteReadValue + 4, kRemoteStatus, kRemoteStatus + 4}) {
    // Not writable from the bus side of the register file; RemoteAccess fills the read value and
    // status through Set.
    remote_.Define(offset, 4, 0).writable = 0;
  }
  // The access itself happens at once, inside the write of the go word; only the clearing of go
  // and the done bit wait for kRemoteAccessNs.
  remote_.AddWriteHook(kRemoteGo, [this](uint64_t written, uint64_t) {
    if ((written & 1) != 0) RemoteAccess();
  });
  go_clears_ = rules_.After({&remote_, kRemoteGo, 0}, {&remote_, kRemoteGo, 0},
                            Delay::Time(kRemoteAccessNs), false);
  done_sets_ = rules_.After({&remote_, kRemoteGo, 0}, {&remote_, kRemoteStatus, 8},
                            Delay::Time(kRemoteAccessNs), true);
}

// With both rules ended, nothing here clears go or raises done after an access, and the flag makes
// RemoteAccess return before it touches a register.
void SerdesBridge::SetGoStuck() {
  go_stuck_ = true;
  rules_.End(go_clears_);
  rules_.End(done_sets_);
}

std::string SerdesBridge::Transcript() const {
  std::string text;
  for (const std::string& line : transcript_) text += line + "\n";
  return text;
}

bool SerdesBridge::OnStart(bool read, uint64_t) {
  if (!read) {
    message_.clear();
    reading_ = false;
    return true;
  }
  // A read goes on from the command byte written before the repeated START.
  reading_ = true;
  read_position_ = 0;
  // Only a lone command byte selects what is read; any other length leaves 0. The read is still
  // acknowledged after a refusal, and its bytes come from the 0xFF fallback in OnRead.
  read_command_ = message_.size() == 1 ? message_[0] : 0;
  if (read_command_ != kStatus && read_command_ != kReadData) {
    Refuse(0, "a read that follows no status or data command");
  }
  message_.clear();
  return true;
}

bool SerdesBridge::OnWrite(uint8_t byte, uint64_t) {
  message_.push_back(byte);
  return true;
}

uint8_t SerdesBridge::OnRead(uint64_t) {
  // The position moves on with each byte: status has one and data eight, and reading further gives
  // 0xFF.
  size_t position = read_position_++;
  if (read_command_ == kStatus) return position == 0 ? status_ : 0xFF;
  if (read_command_ == kReadData && position < kDataBytes) return data_[position];
  return 0xFF;
}

void SerdesBridge::OnStop(uint64_t) {
  // The STOP of a read carries no request, so there is nothing to take.
  if (reading_) {
    reading_ = false;
    return;
  }
  // A write with no bytes after the address is ignored rather than refused, which also keeps m[0]
  // in TakeMessage valid.
  if (!message_.empty()) TakeMessage();
  message_.clear();
}

void SerdesBridge::TakeMessage() {
  const std::vector<uint8_t>& m = message_;
  uint8_t code = m[0];
  if (code == kWriteRequest && m.size() == kWriteRequestBytes && m.back() == kEndOfRequest) {
    // Low address in bytes 1 to 4, value in 5 to 12, enables in 13, high address in 14 to 17, end
    // byte in 18. A new request replaces one still waiting.
    pending_ = Request{true, LittleEndian(m, 1, 4) | LittleEndian(m, 14, 4) << 32,
                       LittleEndian(m, 5, 8), m[13]};
    // Status drops to 0 until the carry-out, so a poll cannot mistake the previous result for this
    // one.
    status_ = 0;
    return;
  }
  if (code == kReadRequest && m.size() == kReadRequestBytes && m.back() == kEndOfRequest) {
    // Here the high address half follows the low one directly, in bytes 5 to 8.
    pending_ = Request{false, LittleEndian(m, 1, 4) | LittleEndian(m, 5, 4) << 32, 0, 0};
    status_ = 0;
    return;
  }
  if (code == kCarryOut && m.size() == kCarryOutBytes &&
      (m[1] == kCarryOutWrite || m[1] == kCarryOutRead)) {
    CarryOut(m[1] == kCarryOutWrite);
    return;
  }
  std::string bytes;
  for (uint8_t byte : m) bytes += " " + Hex(byte, 2);
  Refuse(0, "malformed request:" + bytes);
}

void SerdesBridge::CarryOut(bool write) {
  // A mismatch leaves the waiting request in place, so the right carry-out can still follow.
  if (!pending_ || pending_->write != write) {
    Refuse(0, std::string("carry out a ") + (write ? "write" : "read") + " that was not requested");
    return;
  }
  Request request = *pending_;
  // Taken out before it runs: a repeated carry-out is refused instead of repeating the access.
  pending_.reset();
  // Transfers cover an aligned 8-byte quantity: 0x1004 becomes 0x1000, and for writes the enables
  // pick the half.
  uint64_t aligned = request.address & ~uint64_t{7};
  if (!write) {
    uint64_t value = ReadQuantity(aligned);
    for (size_t i = 0; i < kDataBytes; ++i) data_[i] = static_cast<uint8_t>(value >> (8 * i));
    Note("read " + Hex(aligned) + " = " + Hex(value, 16));
    status_ = kStatusDone;
    return;
  }
  std::string line = "write " + Hex(aligned) + " := " + Hex(request.value, 16) + " (bytes " +
                     Hex(request.enables, 2) + ")";
  // Noted first: writing the go word starts a remote access, which notes itself.
  if (request.enables == kLowHalf || request.enables == kHighHalf || request.enables == kAllBytes) {
    Note(line);
  }
  switch (request.enables) {
    case kLowHalf:
      WriteQuantity(aligned, 4, request.value & 0xFFFFFFFF);
      break;
    case kHighHalf:
      // The upper half of the value belongs to the upper word: 0x1122334400000000 at 0x1000 writes
      // 0x11223344 to 0x1004.
      WriteQuantity(aligned + 4, 4, request.value >> 32);
      break;
    case kAllBytes:
      WriteQuantity(aligned, 8, request.value);
      break;
    default:
      Refuse(request.address, "byte enables " + Hex(request.enables, 2) + " are not 0x0f, 0xf0 or 0xff");
      // Returns before the done status below, which would overwrite the refusal.
      return;
  }
  status_ = kStatusDone;
}

uint64_t SerdesBridge::ReadQuantity(uint64_t address) {
  if (InRemoteController(address)) {
    uint64_t offset = address - memory_map::kSerdesRemoteAccessController.base;
    // The controller's registers are 4 bytes wide, so the quantity is put together from two reads,
    // the lower address in the low half.
    return remote_.Read(offset, 4) | remote_.Read(offset + 4, 4) << 32;
  }
  // Request addresses are relative to the socket; its base is added only for the bus.
  return machine_.bus().Read(address + memory_map::SocketBase(socket_), 8);
}

void SerdesBridge::WriteQuantity(uint64_t address, unsigned width, uint64_t value) {
  if (InRemoteController(address)) {
    remote_.Write(address - memory_map::kSerdesRemoteAccessController.base, width, value);
    return;
  }
  machine_.bus().Write(address + memory_map::SocketBase(socket_), width, value);
}

void SerdesBridge::RemoteAccess() {
  if (go_stuck_) {
    Note("remote access started: the go word is stuck");
    return;
  }
  // Cleared first, so a poll cannot take the previous access's done bit for this one.
  remote_.Set(kRemoteStatus, remote_.Get(kRemoteStatus) & ~uint64_t{kRemoteDone});
  uint32_t command = static_cast<uint32_t>(remote_.Get(kRemoteCommand));
  uint64_t index = remote_.Get(kRemoteIndex);
  bool write = (command & kRemoteCommandWrite) != 0;
  uint32_t id = (command >> kRemoteIdShift) & kRemoteIdMask;
  uint64_t controller = memory_map::kSerdesRemoteAccessController.base;
  // The low 16 bits must all be set and no bit outside the write flag and id field: 0x0051FFFF is
  // a read from macro 1.
  if ((command & kRemoteAllBits) != kRemoteAllBits || (command & ~kRemoteCommandKnownBits) != 0) {
    Refuse(controller + kRemoteCommand, "remote access command " + Hex(command, 8) + " not understood");
    return;
  }
  // The limit is half the block size because an index stands for two bytes of address; odd indices
  // are refused.
  if (index % 2 != 0 || index >= memory_map::kSerdesSliceBlockSize / 2) {
    Refuse(controller + kRemoteIndex, "slice register index " + Hex(index) + " out of the block");
    return;
  }
  std::string what = std::string("remote ") + (write ? "write" : "read");
  // An id that no macro answers is noted but is not a fault: a write is dropped and a read returns
  // all ones.
  if (id < kFirstRemoteId || id >= kFirstRemoteId + memory_map::kSerdesNewerMacros) {
    Note(what + " with RemoteId " + Hex(id, 2) + " index " + Hex(index) + " reaches no macro");
    if (!write) remote_.Set(kRemoteReadValue, 0xFFFF);
    return;
  }
  unsigned macro = id - kFirstRemoteId;
  // Index 392, for example, lies 784 (0x310) bytes into the macro's block.
  uint64_t address = memory_map::InSocket(memory_map::SerdesSliceBlock(macro), socket_).base + 2 * index;
  what += " macro " + std::to_string(macro) + " index " + Hex(index);
  if (write) {
    uint64_t value = remote_.Get(kRemoteWriteValue) & 0xFFFF;
    machine_.bus().Write(address, 4, value);
    Note(what + " := " + Hex(value, 4));
  } else {
    // Registers hold 16 bits but are accessed 4 bytes wide, so the upper half is masked off.
    uint64_t value = machine_.bus().Read(address, 4) & 0xFFFF;
    remote_.Set(kRemoteReadValue, value);
    Note(what + " = " + Hex(value, 4));
  }
}

// Reports a refusal in three places: the status byte the controller polls, the transcript and the
// machine's fault log. The detail is moved last because the note still needs it.
void SerdesBridge::Refuse(uint64_t address, std::string detail) {
  status_ = kStatusRefused;
  Note("refused: " + detail);
  Fault fault;
  fault.kind = FaultKind::kDevice;
  fault.access.address = address;
  fault.source = "serdes bridge";
  fault.detail = std::move(detail);
  machine_.faults().Record(std::move(fault));
}

}  // namespace host
