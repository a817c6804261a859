/*
 * Models the UART as register fields behind Read() and Write(), a queue of transmit completion
 * times and a queue of received bytes. Nothing runs in the background: with timing on, a byte gets
 * its completion time when it is written, and expired times leave the queue only when the flags
 * are read or another byte is written. Settings() derives the line format from the latched
 * divisors and the line-control and control registers, and both the transmit gate and the frame
 * time go through it. Reset() empties both queues but keeps the captured text, the drop count and
 * the timing switch.
 */
#include "Host/Devices/Pl011Uart/Pl011Uart.h"

#include "Host/Machine/Machine.h"
#include "Host/Machine/MemoryMap.h"

namespace host {
namespace {

// Peripheral and PrimeCell identification registers, 0xFE0 to 0xFFC.
constexpr uint8_t kIdentification[8] = {0x11, 0x10, 0x34, 0x00, 0x0D, 0xF0, 0x05, 0xB1};

// Divisors for 115200 baud from a 200 MHz reference: 200e6 / (16 * 115200)
// = 108.507, so 108 and round(0.507 * 64) = 32.
constexpr uint32_t kEarlyIbrd = 108;
constexpr uint32_t kEarlyFbrd = 32;
constexpr uint32_t kEarlyLcrH = (3u << 5) | Pl011Uart::kLcrFen;  // 8 bits, FIFOs on
constexpr uint32_t kResetCr = Pl011Uart::kCrTxe | Pl011Uart::kCrRxe;
constexpr uint32_t kResetIfls = 0x12;

}  // namespace

Pl011Uart::Pl011Uart(Machine& machine, Config config)
    : Device(machine, "PL011 UART"), config_(config) {
  // In a constructor the virtual call resolves to this class's own Reset(), which reads config_,
  // so config_ must be initialised first.
  Reset();
}

AccessRules Pl011Uart::Rules() {
  return {.widths = 1 | 2 | 4,
          .alignment = 4,
          .misuse = "registers are 32 bits wide and word aligned"};
}

void Pl011Uart::Reset() {
  ibrd_ = fbrd_ = lcr_h_ = 0;
  cr_ = kResetCr;
  ilpr_ = imsc_ = dmacr_ = 0;
  ifls_ = kResetIfls;
  if (config_.set_up_by_earlier_stages) {
    ibrd_ = kEarlyIbrd;
    fbrd_ = kEarlyFbrd;
    lcr_h_ = kEarlyLcrH;
    cr_ = kCrUarten | kCrTxe | kCrRxe;
  }
  // Without this copy, Settings() would not see the new divisors until the next line-control
  // write.
  ibrd_latched_ = ibrd_;
  fbrd_latched_ = fbrd_;
  lcr_writes_ = 0;
  tx_done_at_.clear();
  rx_.clear();
}

Pl011Uart::LineSettings Pl011Uart::Settings() const {
  LineSettings s;
  // The divisor is held in 64ths, so clock / (16 * divisor) becomes clock * 4 / (64 * ibrd +
  // fbrd). Early setup: 64 * 108 + 32 = 6944, and 800,000,000 / 6944 rounds to 115207. Adding half
  // the divisor does the rounding. An integer part of 0 leaves baud at 0 and avoids dividing by
  // zero.
  uint64_t divisor = 64ull * ibrd_latched_ + fbrd_latched_;
  if (ibrd_latched_ != 0) s.baud = static_cast<uint32_t>((config_.clock_hz * 4 + divisor / 2) / divisor);
  s.data_bits = 5 + ((lcr_h_ >> 5) & 3);
  if (lcr_h_ & kLcrPen) {
    bool even = lcr_h_ & kLcrEps;
    s.parity = (lcr_h_ & kLcrSps) ? (even ? 'S' : 'M') : (even ? 'E' : 'O');
  }
  s.stop_bits = (lcr_h_ & kLcrStp2) ? 2 : 1;
  s.fifo_enabled = lcr_h_ & kLcrFen;
  s.enabled = (cr_ & kCrUarten) && (cr_ & kCrTxe);
  return s;
}

unsigned Pl011Uart::FifoDepth() const { return (lcr_h_ & kLcrFen) ? 32 : 1; }

uint64_t Pl011Uart::FrameTimeNs() const {
  LineSettings s = Settings();
  if (s.baud == 0) return 0;
  // 8N1 is 1 + 8 + 0 + 1 = 10 bits, which at 115207 baud takes 86,800 ns, rounded down.
  unsigned bits = 1 + s.data_bits + (s.parity != 'N' ? 1 : 0) + s.stop_bits;
  return uint64_t{bits} * 1'000'000'000u / s.baud;
}

void Pl011Uart::DrainTransmitted() {
  // Completion times never decrease from front to back, so checking the front is enough.
  uint64_t now = machine().clock().Now();
  while (!tx_done_at_.empty() && tx_done_at_.front() <= now) tx_done_at_.pop_front();
}

uint32_t Pl011Uart::Flags() {
  DrainTransmitted();
  uint32_t flags = 0;
  if (tx_done_at_.size() >= FifoDepth()) flags |= kFrTxff;
  if (tx_done_at_.empty()) flags |= kFrTxfe;
  else flags |= kFrBusy;
  if (rx_.empty()) flags |= kFrRxfe;
  // Receive() queues without a limit, so the size can exceed the depth. The extra bytes are kept,
  // and the flag stays set until reads bring the size below the depth.
  if (rx_.size() >= FifoDepth()) flags |= kFrRxff;
  return flags;
}

void Pl011Uart::Receive(const std::string& bytes) {
  for (char c : bytes) rx_.push_back(static_cast<uint8_t>(c));
}

uint64_t Pl011Uart::Read(uint64_t offset, unsigned width) {
  // Each identification byte has its own word: 0xFE4 gives index 1, which reads 0x10.
  if (offset >= 0xFE0 && offset < 0x1000) return kIdentification[(offset - 0xFE0) / 4];
  switch (offset) {
    case kDr: {
      // An empty receiver reads as 0, just like a received zero byte; only the flag register tells
      // them apart.
      if (rx_.empty()) return 0;
      uint8_t byte = rx_.front();
      rx_.pop_front();
      return byte;
    }
    case kRsrEcr: return 0;
    case kFr: return Flags();
    case kIlpr: return ilpr_;
    case kIbrd: return ibrd_;
    case kFbrd: return fbrd_;
    case kLcrH: return lcr_h_;
    case kCr: return cr_;
    case kIfls: return ifls_;
    case kImsc: return imsc_;
    case kRis:
    case kMis: return 0;
    case kDmacr: return dmacr_;
    default:
      Misuse(offset, width, false, 0, "reserved register offset");
      return 0;
  }
}

void Pl011Uart::Write(uint64_t offset, unsigned width, uint64_t value) {
  uint32_t v = static_cast<uint32_t>(value);
  switch (offset) {
    case kDr: {
      if (!Settings().enabled) {
        ++dropped_;
        return;
      }
      if (timed_) {
        // Bytes that have already left must go first, or they would still count against the depth.
        DrainTransmitted();
        if (tx_done_at_.size() >= FifoDepth()) {
          ++dropped_;
          Misuse(offset, width, true, value, "write while the transmit FIFO is full");
          return;
        }
        // A frame starts now on an idle line, otherwise when the last queued one ends: two bytes
        // written at time 0 finish at 86,800 and 173,600 ns.
        uint64_t start = tx_done_at_.empty() ? machine().clock().Now() : tx_done_at_.back();
        tx_done_at_.push_back(start + FrameTimeNs());
      }
      transmitted_.push_back(static_cast<char>(v & 0xFF));
      return;
    }
    case kRsrEcr: return;  // clears the receive errors, of which there are none
    case kIlpr: ilpr_ = v & 0xFF; return;
    case kIbrd: ibrd_ = v & 0xFFFF; return;
    case kFbrd: fbrd_ = v & 0x3F; return;
    case kLcrH:
      // The divisors and the line control form one register, updated when
      // the line control is written.
      lcr_h_ = v & 0xFF;
      ibrd_latched_ = ibrd_;
      fbrd_latched_ = fbrd_;
      ++lcr_writes_;
      return;
    case kCr: cr_ = v & 0xFF87; return;
    case kIfls: ifls_ = v & 0x3F; return;
    case kImsc: imsc_ = v & 0x7FF; return;
    case kIcr: return;
    case kDmacr: dmacr_ = v & 0x7; return;
    case kFr:
    case kRis:
    case kMis: return;  // read-only
    default: Misuse(offset, width, true, value, "reserved register offset"); return;
  }
}

Pl011Uart& AddDebugUart(Machine& machine, Pl011Uart::Config config) {
  Pl011Uart& uart = machine.Add<Pl011Uart>(machine, config);
  machine.bus().AddDevice(memory_map::kDebugUart.base, memory_map::kDebugUart.size, uart,
                          Pl011Uart::Rules());
  return uart;
}

}  // namespace host
