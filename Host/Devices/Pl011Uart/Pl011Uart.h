// An ARM PL011 UART as the debug port: the registers a driver programs to
// set the line up, the data register, and the flag register with the
// transmit-FIFO-full bit.
//
// What is transmitted while the UART and its transmitter are enabled is
// captured. By default a byte leaves at once, so the FIFO never fills;
// with transmit timing on, bytes leave at the line rate on virtual time and
// the FIFO (32 entries with FEN set, else 1) can be full, so firmware must
// wait on the flag register. A byte written while the FIFO is full is lost,
// and recorded as a device fault. Registers are reached as 32-bit words, or
// narrower at a word's offset (Rules()).

#pragma once

#include <cstdint>
#include <deque>
#include <string>

#include "Host/Machine/Device.h"

namespace host {

class Pl011Uart : public Device {
 public:
  // Register offsets.
  static constexpr uint64_t kDr = 0x000;
  static constexpr uint64_t kRsrEcr = 0x004;
  static constexpr uint64_t kFr = 0x018;
  static constexpr uint64_t kIlpr = 0x020;
  static constexpr uint64_t kIbrd = 0x024;
  static constexpr uint64_t kFbrd = 0x028;
  static constexpr uint64_t kLcrH = 0x02C;
  static constexpr uint64_t kCr = 0x030;
  static constexpr uint64_t kIfls = 0x034;
  static constexpr uint64_t kImsc = 0x038;
  static constexpr uint64_t kRis = 0x03C;
  static constexpr uint64_t kMis = 0x040;
  static constexpr uint64_t kIcr = 0x044;
  static constexpr uint64_t kDmacr = 0x048;

  // Flag register bits.
  static constexpr uint32_t kFrBusy = 1u << 3;
  static constexpr uint32_t kFrRxfe = 1u << 4;
  static constexpr uint32_t kFrTxff = 1u << 5;
  static constexpr uint32_t kFrRxff = 1u << 6;
  static constexpr uint32_t kFrTxfe = 1u << 7;
  // Line control bits.
  static constexpr uint32_t kLcrPen = 1u << 1;
  static constexpr uint32_t kLcrEps = 1u << 2;
  static constexpr uint32_t kLcrStp2 = 1u << 3;
  static constexpr uint32_t kLcrFen = 1u << 4;
  static constexpr uint32_t kLcrSps = 1u << 7;
  // Control bits.
  static constexpr uint32_t kCrUarten = 1u << 0;
  static constexpr uint32_t kCrTxe = 1u << 8;
  static constexpr uint32_t kCrRxe = 1u << 9;

  struct Config {
    uint64_t clock_hz = 200'000'000;
    // The state the earlier boot stages leave: enabled at 115200 8N1 with
    // the FIFOs on. Off: the reset state (disabled).
    bool set_up_by_earlier_stages = true;
  };

  // The line settings the divisor and line-control registers give.
  struct LineSettings {
    uint32_t baud = 0;  // rounded to the nearest integer
    unsigned data_bits = 8;
    char parity = 'N';  // N, O, E, or M/S for stick parity
    unsigned stop_bits = 1;
    bool fifo_enabled = false;
    bool enabled = false;  // UARTEN and TXE
  };

  Pl011Uart(Machine& machine, Config config);
  explicit Pl011Uart(Machine& machine) : Pl011Uart(machine, Config{}) {}

  // The accesses its window allows.
  static AccessRules Rules();

  uint64_t Read(uint64_t offset, unsigned width) override;
  void Write(uint64_t offset, unsigned width, uint64_t value) override;
  void Reset() override;

  const std::string& Transmitted() const { return transmitted_; }
  void ClearTransmitted() { transmitted_.clear(); }
  // Bytes written while the transmitter was off, or into a full FIFO.
  uint64_t DroppedBytes() const { return dropped_; }

  LineSettings Settings() const;
  // Number of writes to the line-control register (each latches the
  // divisors), so a test can tell whether firmware reprogrammed the line.
  unsigned LineControlWrites() const { return lcr_writes_; }

  // Transmit timing: when on, each byte takes the time of its frame on the
  // line (start, data, parity and stop bits at the baud rate).
  void SetTransmitTiming(bool on) { timed_ = on; }

  // Bytes for the receiver, read through the data register.
  void Receive(const std::string& bytes);

 private:
  void DrainTransmitted();
  unsigned FifoDepth() const;
  uint64_t FrameTimeNs() const;
  uint32_t Flags();

  Config config_;
  uint32_t ibrd_ = 0, fbrd_ = 0, lcr_h_ = 0, cr_ = 0;
  uint32_t ibrd_latched_ = 0, fbrd_latched_ = 0;
  uint32_t ilpr_ = 0, ifls_ = 0, imsc_ = 0, dmacr_ = 0;
  unsigned lcr_writes_ = 0;
  bool timed_ = false;
  std::deque<uint64_t> tx_done_at_;  // completion times of bytes still in the FIFO
  std::deque<uint8_t> rx_;
  std::string transmitted_;
  uint64_t dropped_ = 0;
};

// The board's debug UART: created on machine, which owns it, and mapped at
// memory_map::kDebugUart.
Pl011Uart& AddDebugUart(Machine& machine, Pl011Uart::Config config = {});

}  // namespace host
