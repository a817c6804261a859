// The SerDes bridge: an I2C target on socket 0's controller 4 through which
// firmware reaches the registers of one other socket (the socket it is
// wired to), and the remote register access controller behind it, which
// moves single 16-bit slice registers of that socket's macros.
//
// Requests are byte streams, one I2C write transfer each (addresses least
// significant byte first):
//
//   00 A0..A3 V0..V7 BE H0..H3 00   write request: the 64-bit V at
//                                   address H:A, bytes enabled by BE (0x0F
//                                   the low 32 bits, 0xF0 the high ones,
//                                   0xFF all)
//   30 A0..A3 H0..H3 00             read request of the 64 bits at H:A
//   80 55                           carry out the write request
//   80 AA                           carry out the read request
//   70, then one byte read          status: bit 0 the last request was
//                                   carried out, bit 1 it was refused
//   71, then eight bytes read       the 64 bits the last read returned
//
// A request is carried out on the bridge's socket at the address plus that
// socket's base, on the 8-byte aligned quantity the address falls in: a
// 32-bit access of the enabled half, or a 64-bit one. Addresses inside
// memory_map::kSerdesRemoteAccessController (socket 0's numbering) are the
// remote register access controller's own registers:
//
//   +0x10    slice register index
//   +0x14    value to write (low 16 bits)
//   +0x18    command: RemoteId << 16 | 0xFFFF to read, | 0x2000FFFF to write
//   +0x1C    go: a write of 1 starts the access; reads 1 until it is done
//   +0x1000  the value read (low 16 bits)
//   +0x1028  bit 8: done
//
// RemoteId 0x50..0x53 names macros 0..3 of the bridge's socket. Any other
// id, 0 among them (what firmware sends for macros 4..10), reaches no
// macro in this model: the access completes, writes nothing and reads
// 0xFFFF, and the transcript says so.
//
// What firmware got wrong (a malformed stream, a request carried out that
// was never made, an unsupported byte enable or command) is a kDevice fault
// from "serdes bridge" and is not carried out.
//
// Fault injection: SetGoStuck (the go word never clears, nothing is
// carried out); not acknowledging (I2cTarget); a silent bus is the
// controller's (I2cController::HoldBus).

#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Host/Devices/I2c/I2cTarget.h"
#include "Host/Machine/RegisterFile.h"
#include "Host/Machine/RegisterRules.h"

namespace host {

class Machine;

class SerdesBridge : public I2cTarget {
 public:
  // Request codes.
  static constexpr uint8_t kWriteRequest = 0x00;
  static constexpr uint8_t kReadRequest = 0x30;
  static constexpr uint8_t kCarryOut = 0x80;
  static constexpr uint8_t kCarryOutWrite = 0x55;
  static constexpr uint8_t kCarryOutRead = 0xAA;
  static constexpr uint8_t kStatus = 0x70;
  static constexpr uint8_t kReadData = 0x71;

  // Status bits.
  static constexpr uint8_t kStatusDone = 1u << 0;
  static constexpr uint8_t kStatusRefused = 1u << 1;

  // The remote register access controller's registers, from its base.
  static constexpr uint64_t kRemoteIndex = 0x10;
  static constexpr uint64_t kRemoteWriteValue = 0x14;
  static constexpr uint64_t kRemoteCommand = 0x18;
  static constexpr uint64_t kRemoteGo = 0x1C;
  static constexpr uint64_t kRemoteReadValue = 0x1000;
  static constexpr uint64_t kRemoteStatus = 0x1028;
  static constexpr uint32_t kRemoteDone = 1u << 8;
  static constexpr uint32_t kRemoteCommandWrite = 1u << 29;
  // How long the controller takes for one access.
  static constexpr uint64_t kRemoteAccessNs = 2'000;

  SerdesBridge(Machine& machine, unsigned socket);

  unsigned socket() const { return socket_; }
  RegisterFile& remote_access() { return remote_; }

  void SetGoStuck();

  // One request carried out or refused a line: "write 0x2002a2a00 :=
  // 0x0000000c (bytes 0x0f)", "read 0x2002cd818 = 0x0000000100505ffff",
  // "remote read macro 2 index 0x4000 = 0x1234".
  std::string Transcript() const;

 protected:
  bool OnStart(bool read, uint64_t now_ns) override;
  bool OnWrite(uint8_t byte, uint64_t now_ns) override;
  uint8_t OnRead(uint64_t now_ns) override;
  void OnStop(uint64_t now_ns) override;

 private:
  struct Request {
    bool write = false;
    uint64_t address = 0;
    uint64_t value = 0;
    uint8_t enables = 0;
  };

  void TakeMessage();
  void CarryOut(bool write);
  void Refuse(uint64_t address, std::string detail);
  uint64_t ReadQuantity(uint64_t address);
  void WriteQuantity(uint64_t address, unsigned width, uint64_t value);
  void RemoteAccess();
  void Note(std::string line) { transcript_.push_back(std::move(line)); }

  Machine& machine_;
  unsigned socket_;
  RegisterFile& remote_;
  RegisterRules rules_;
  RegisterRules::RuleId go_clears_ = 0;
  RegisterRules::RuleId done_sets_ = 0;
  bool go_stuck_ = false;

  std::vector<uint8_t> message_;  // the bytes of the write transfer in progress
  bool reading_ = false;          // a read transfer follows a status or data command
  uint8_t read_command_ = 0;
  size_t read_position_ = 0;
  std::optional<Request> pending_;
  uint8_t status_ = 0;
  std::array<uint8_t, 8> data_{};
  std::vector<std::string> transcript_;
};

}  // namespace host
