/*
 * Models an I2C master as a small state machine driven by the machine's clock. Command words enter
 * tx_ through PushCommand; Step picks the next phase (address, byte or STOP), Schedule times it,
 * and PhaseDone runs its handler, which talks to the target and leads back to Step. Read bytes
 * land in rx_, and events are latched for firmware to read and clear. A disable request takes
 * effect only between phases, after an open transfer has had its STOP. Everything on the bus is
 * recorded in events_, which Transcript prints.
 */
#include "Host/Devices/I2c/I2cController.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>

#include "Host/Machine/Machine.h"

namespace host {
namespace {

constexpr uint32_t kCmdData = 0xFF;
constexpr uint32_t kCmdRead = 1u << 8;
constexpr uint32_t kCmdStop = 1u << 9;
constexpr uint32_t kCmdBits = 0xFFF;  // data, read, STOP, RESTART

constexpr uint32_t kConTenBitMaster = 1u << 4;
constexpr uint32_t kConRestartEnable = 1u << 5;
constexpr uint32_t kEnableBit = 1u << 0;

constexpr uint32_t kStatusActivity = 1u << 0;
constexpr uint32_t kStatusTxNotFull = 1u << 1;
constexpr uint32_t kStatusTxEmpty = 1u << 2;
constexpr uint32_t kStatusRxNotEmpty = 1u << 3;
constexpr uint32_t kStatusRxFull = 1u << 4;
constexpr uint32_t kStatusMasterActivity = 1u << 5;

// An 8-deep FIFO each way, interrupt outputs, fast mode at most, 32-bit APB.
constexpr uint32_t kCompParam1Value = 0x000707AA;
constexpr uint32_t kCompVersionValue = 0x3230322A;
constexpr uint32_t kCompTypeValue = 0x44570140;

// Bits on the wire per phase.
constexpr uint64_t kAddressBits = 10;  // START, 7 address bits, R/W, ACK
// Eight data bits and the acknowledge bit.
constexpr uint64_t kByteBits = 9;
constexpr uint64_t kStopBits = 1;

// Nine clocks let a target finish the byte it is sending plus the acknowledge bit, after which it
// lets go of the data line.
constexpr unsigned kRecoveryPulses = 9;

// A register that simply stores what is written, cut down to mask. A locked one refuses writes
// until the controller is disabled.
struct PlainRegister {
  uint64_t offset;
  const char* name;
  uint32_t reset;
  uint32_t mask;
  bool locked_while_enabled;
};

// The constructor, Reset, FindPlain and Dump all work from this table, so a register added here is
// covered by each of them. IC_ENABLE is listed for its stored value, but Write hands it to
// WriteEnable before the table is consulted.
constexpr PlainRegister kPlainRegisters[] = {
    {I2cController::kCon, "IC_CON", 0x65, 0x7FF, true},
    {I2cController::kTar, "IC_TAR", 0x055, 0x1FFF, false},
    {I2cController::kSar, "IC_SAR", 0x055, 0x3FF, true},
    {I2cController::kSsSclHcnt, "IC_SS_SCL_HCNT", 0x190, 0xFFFF, true},
    {I2cController::kSsSclLcnt, "IC_SS_SCL_LCNT", 0x1D6, 0xFFFF, true},
    {I2cController::kFsSclHcnt, "IC_FS_SCL_HCNT", 0x3C, 0xFFFF, true},
    {I2cController::kFsSclLcnt, "IC_FS_SCL_LCNT", 0x82, 0xFFFF, true},
    {I2cController::kIntrMask, "IC_INTR_MASK", 0x8FF, 0x7FFF, false},
    {I2cController::kRxTl, "IC_RX_TL", 0, 0xFF, false},
    {I2cController::kTxTl, "IC_TX_TL", 0, 0xFF, false},
    {I2cController::kEnable, "IC_ENABLE", 0, 0x7, false},
    {I2cController::kSdaHold, "IC_SDA_HOLD", 0x1, 0xFFFFFF, false},
    {I2cController::kSdaSetup, "IC_SDA_SETUP", 0x64, 0xFF, false},
};

const PlainRegister* FindPlain(uint64_t offset) {
  for (const PlainRegister& reg : kPlainRegisters) {
    if (reg.offset == offset) return &reg;
  }
  return nullptr;
}

std::string Hex(uint64_t value, int digits) {
  char text[24];
  std::snprintf(text, sizeof(text), "0x%0*llx", digits, static_cast<unsigned long long>(value));
  return text;
}

}  // namespace

I2cController::I2cController(Machine& machine, std::string name, Timing timing)
    : Device(machine, std::move(name)), timing_(timing) {
  for (const PlainRegister& reg : kPlainRegisters) regs_[reg.offset] = reg.reset;
}

AccessRules I2cController::Rules() {
  // Read and Write rely on this: they use width only in fault reports and otherwise treat each
  // access as a full word.
  return AccessRules::Only(4, "the controller's registers are accessed as whole 32-bit words");
}

// The scheduled callback holds this, so it must not outlive the controller.
I2cController::~I2cController() { CancelEngine(); }

// Stores a pointer without taking ownership, and a second target at the same address replaces the
// first.
void I2cController::Attach(uint8_t address, I2cTarget& target) { targets_[address] = &target; }

// Only the map entry goes. A transfer already open keeps calling the target it started with, so
// that target must live until the transfer ends.
void I2cController::Detach(uint8_t address) { targets_.erase(address); }

I2cTarget* I2cController::TargetAt(uint8_t address) const {
  auto it = targets_.find(address);
  return it == targets_.end() ? nullptr : it->second;
}

void I2cController::RecoveryClocks(unsigned pulses) {
  // Pulses are not added up over calls: two calls with 5 each release nothing, one call with 9
  // does.
  if (pulses >= kRecoveryPulses && hold_ == BusHold::kUntilRecovered) hold_ = BusHold::kNone;
}

void I2cController::SetHeldInReset(bool held) {
  if (held) {
    // Reset clears in_reset_, so the flag has to be set after it.
    Reset();
    in_reset_ = true;
    return;
  }
  in_reset_ = false;
}

// A look from the host side with no side effects: it takes nothing from the FIFOs, clears no event
// and works while the controller is held in reset. An unknown offset gives 0, where Read reports a
// fault.
uint32_t I2cController::Get(uint64_t offset) const {
  switch (offset) {
    case kRawIntrStat:
      return RawIntr();
    case kIntrStat:
      return RawIntr() & regs_.at(kIntrMask);
    case kStatus:
      return StatusWord();
    case kTxflr:
      return static_cast<uint32_t>(tx_.size());
    case kRxflr:
      return static_cast<uint32_t>(rx_.size());
    case kTxAbrtSource:
      return abort_source_;
    case kEnableStatus:
      // Tells the real state, which can differ from the enable bit firmware wrote while a disable
      // is still waiting for the bus.
      return enabled_ ? 1 : 0;
    default: {
      auto it = regs_.find(offset);
      return it == regs_.end() ? 0 : it->second;
    }
  }
}

void I2cController::Set(uint64_t offset, uint32_t value) {
  const PlainRegister* reg = FindPlain(offset);
  if (reg == nullptr) throw std::logic_error(Name() + ": Set of a register that holds no value");
  // Goes straight into the store, past the enable lock, the address-change mark and WriteEnable,
  // so setting IC_ENABLE here starts nothing.
  regs_[offset] = value & reg->mask;
}

bool I2cController::Activity() const {
  // An open transfer counts even with no phase running, as when the FIFO ran dry before a STOP was
  // sent.
  return phase_ != Phase::kIdle || transfer_open_ || hold_ != BusHold::kNone;
}

uint32_t I2cController::RawIntr() const {
  uint32_t raw = latched_;
  if (enabled_) {
    // Capped one below the FIFO depth, so that an oversized threshold still raises the interrupt
    // when the FIFO is full.
    size_t rx_threshold = std::min<size_t>(regs_.at(kRxTl), kFifoDepth - 1);
    size_t tx_threshold = std::min<size_t>(regs_.at(kTxTl), kFifoDepth - 1);
    // These two bits follow the FIFO levels and are not latched, so the clear registers cannot
    // remove them. With both thresholds at 0, one received byte raises the first and an empty
    // transmit FIFO the second.
    if (rx_.size() > rx_threshold) raw |= kIntrRxFull;
    if (tx_.size() <= tx_threshold) raw |= kIntrTxEmpty;
  }
  return raw;
}

uint32_t I2cController::StatusWord() const {
  uint32_t status = 0;
  if (Activity()) status |= kStatusActivity | kStatusMasterActivity;
  if (tx_.size() < kFifoDepth) status |= kStatusTxNotFull;
  if (tx_.empty()) status |= kStatusTxEmpty;
  if (!rx_.empty()) status |= kStatusRxNotEmpty;
  if (rx_.size() == kFifoDepth) status |= kStatusRxFull;
  return status;
}

uint64_t I2cController::BitNs() const {
  if (timing_.instant) return 0;
  // The reset value 0x65 gives (0x65 >> 1) & 3 = 2, so the fast-mode counts apply: 60 + 130 = 190
  // cycles, or 1900 ns a bit at a 100 MHz clock. Counts below 6 high or 8 low are raised to those
  // floors.
  unsigned speed = (regs_.at(kCon) >> 1) & 3;
  bool standard = speed <= 1;
  uint64_t high = std::max<uint32_t>(regs_.at(standard ? kSsSclHcnt : kFsSclHcnt), 6);
  uint64_t low = std::max<uint32_t>(regs_.at(standard ? kSsSclLcnt : kFsSclLcnt), 8);
  return (high + low) * 1'000'000'000ull / timing_.clock_hz;
}

uint16_t I2cController::TargetAddress() const {
  return static_cast<uint16_t>(regs_.at(kTar) & 0x3FF);
}

bool I2cController::TenBitMaster() const { return (regs_.at(kCon) & kConTenBitMaster) != 0; }

bool I2cController::RestartEnabled() const { return (regs_.at(kCon) & kConRestartEnable) != 0; }

uint64_t I2cController::Read(uint64_t offset, unsigned width) {
  if (in_reset_) {
    Misuse(offset, width, false, 0, "read while the controller is held in reset");
    return 0;
  }
  switch (offset) {
    case kDataCmd: {
      if (rx_.empty()) {
        // The event is latched before the fault is reported, so firmware can see the underflow as
        // well.
        latched_ |= kIntrRxUnder;
        Misuse(offset, width, false, 0, "IC_DATA_CMD read with the receive FIFO empty");
        return 0;
      }
      uint8_t byte = rx_.front();
      rx_.pop_front();
      return byte;
    }
    case kClrIntr: {
      // Must be taken before anything is cleared. The two level-driven FIFO bits are left out
      // because this read cannot clear them.
      uint32_t was = RawIntr() & (kIntrRxUnder | kIntrRxOver | kIntrTxOver | kIntrTxAbrt |
                                  kIntrActivity | kIntrStopDet | kIntrStartDet);
      // Activity survives while the bus is still busy. The abort bit is already gone here, so
      // ClearAbort is left with just the source to zero.
      latched_ = Activity() ? latched_ & kIntrActivity : 0;
      ClearAbort();
      return was != 0 ? 1 : 0;
    }
    case kClrTxAbrt: {
      uint32_t was = latched_ & kIntrTxAbrt;
      ClearAbort();
      return was != 0 ? 1 : 0;
    }
    case kClrRxUnder:
    case kClrRxOver:
    case kClrTxOver:
    case kClrStopDet:
    case kClrStartDet:
    case kClrActivity: {
      uint32_t bit = offset == kClrRxUnder    ? kIntrRxUnder
                     : offset == kClrRxOver   ? kIntrRxOver
                     : offset == kClrTxOver   ? kIntrTxOver
                     : offset == kClrStopDet  ? kIntrStopDet
                     : offset == kClrStartDet ? kIntrStartDet
                                              : kIntrActivity;
      uint32_t was = latched_ & bit;
      // While the bus is busy the activity bit stays latched, though the read still returns 1 for
      // it.
      if (bit != kIntrActivity || !Activity()) latched_ &= ~bit;
      return was != 0 ? 1 : 0;
    }
    case kClrRdReq:
    case kClrRxDone:
    case kClrGenCall:
      // Nothing in this controller latches these three events, so there is nothing to clear.
      return 0;
    case kIntrStat:
    case kRawIntrStat:
    case kStatus:
    case kTxflr:
    case kRxflr:
    case kTxAbrtSource:
    case kEnableStatus:
      return Get(offset);
    case kCompParam1:
      return kCompParam1Value;
    case kCompVersion:
      return kCompVersionValue;
    case kCompType:
      return kCompTypeValue;
    default:
      if (FindPlain(offset) != nullptr) return regs_[offset];
      Misuse(offset, width, false, 0, "no register here");
      return 0xFFFFFFFF;
  }
}

void I2cController::Write(uint64_t offset, unsigned width, uint64_t value) {
  if (in_reset_) {
    Misuse(offset, width, true, value, "written while the controller is held in reset");
    return;
  }
  uint32_t word = static_cast<uint32_t>(value);
  if (offset == kDataCmd) {
    PushCommand(word);
    return;
  }
  // Caught before the table lookup, which would store the value without starting or stopping the
  // engine.
  if (offset == kEnable) {
    WriteEnable(word);
    return;
  }
  const PlainRegister* reg = FindPlain(offset);
  if (reg == nullptr) {
    bool known = offset <= kClrGenCall || offset == kStatus || offset == kTxflr ||
                 offset == kRxflr || offset == kTxAbrtSource || offset == kEnableStatus ||
                 offset >= kCompParam1;
    Misuse(offset, width, true, value, known ? "read-only register" : "no register here");
    return;
  }
  // Both states are tested since they can differ: enabled_ stays set while a disable waits for its
  // STOP, and the bit stays set on a controller told not to come up.
  if (reg->locked_while_enabled && (enabled_ || (regs_[kEnable] & kEnableBit) != 0)) {
    Misuse(offset, width, true, value,
           std::string(reg->name) + " is written only while the controller is disabled");
    return;
  }
  uint32_t previous = regs_[offset];
  regs_[offset] = word & reg->mask;
  // Only the ten address bits count. Going from 0x055 to 0x050 differs by 0x005 and forces a new
  // address phase before the next byte; a change above bit 9 does not.
  if (offset == kTar && ((previous ^ regs_[offset]) & 0x3FF) != 0) address_changed_ = true;
}

void I2cController::WriteEnable(uint32_t value) {
  bool was = (regs_[kEnable] & kEnableBit) != 0;
  regs_[kEnable] = value & 0x7;
  bool now = (value & kEnableBit) != 0;
  // Enabling is immediate, but disabling is left to Step, which may first have to finish a phase
  // and send a STOP. With never_enables_ set, the bit reads back as written while the status stays
  // 0.
  if (now && !was && !never_enables_) enabled_ = true;
  if (now != was) Step();
}

void I2cController::PushCommand(uint32_t value) {
  if (!enabled_ || (regs_[kEnable] & kEnableBit) == 0) {
    Misuse(kDataCmd, 4, true, value, "IC_DATA_CMD written while the controller is disabled");
    return;
  }
  // An abort keeps the FIFO flushed until it is cleared.
  if ((latched_ & kIntrTxAbrt) != 0) return;
  // A full FIFO keeps its contents and loses the new word, with the overflow latched.
  if (tx_.size() >= kFifoDepth) {
    latched_ |= kIntrTxOver;
    Misuse(kDataCmd, 4, true, value, "IC_DATA_CMD written with the transmit FIFO full");
    return;
  }
  tx_.push_back(value & kCmdBits);
  // Starts the engine if it is idle; if a phase is running, Step returns at once and the word
  // waits its turn.
  Step();
}

void I2cController::Step() {
  // One phase at a time: each handler calls back here or schedules the next phase itself, so
  // calling Step too often does no harm.
  if (phase_ != Phase::kIdle || in_reset_ || !enabled_) return;
  if ((regs_[kEnable] & kEnableBit) == 0) {
    if (transfer_open_) {
      // StopDone calls Step again, and with the transfer closed that second pass reaches
      // BecomeDisabled. Commands still queued are dropped there.
      Schedule(Phase::kStop, kStopBits);
    } else {
      BecomeDisabled();
    }
    return;
  }
  if (hold_ != BusHold::kNone || tx_.empty()) return;
  uint32_t command = tx_.front();
  bool read = (command & kCmdRead) != 0;
  // A byte may follow directly only in an open transfer with the same direction and address. For
  // example, a read queued after a write gets a RESTART first, or a STOP and then a START if
  // restarts are off. A changed address takes the STOP route even with restarts on.
  if (!transfer_open_ || read != transfer_read_ || address_changed_) {
    if (transfer_open_ && (address_changed_ || !RestartEnabled())) {
      Schedule(Phase::kStop, kStopBits);
      return;
    }
    pending_read_ = read;
    // The command stays in the FIFO through the address phase; AddressDone removes it once the
    // target has answered.
    Schedule(Phase::kAddress, kAddressBits);
    return;
  }
  tx_.pop_front();
  byte_command_ = command;
  Schedule(Phase::kByte, kByteBits);
}

void I2cController::Schedule(Phase phase, uint64_t bits) {
  phase_ = phase;
  action_ = machine().clock().ScheduleAfter(
      bits * BitNs(), [this] { PhaseDone(); }, Name());
}

void I2cController::CancelEngine() {
  if (action_ != 0) machine().clock().Cancel(action_);
  action_ = 0;
  // Without this Step would take the cancelled phase for a running one and start nothing more.
  phase_ = Phase::kIdle;
}

void I2cController::PhaseDone() {
  Phase phase = phase_;
  // Cleared before the handler runs, because the handlers call Schedule and Step, and Step does
  // nothing unless the phase is idle.
  phase_ = Phase::kIdle;
  action_ = 0;
  switch (phase) {
    case Phase::kAddress:
      AddressDone();
      break;
    case Phase::kByte:
      ByteDone();
      break;
    case Phase::kStop:
      StopDone();
      break;
    case Phase::kIdle:
      break;
  }
}

void I2cController::AddressDone() {
  uint64_t now = machine().clock().Now();
  uint16_t address = TargetAddress();
  bool restart = transfer_open_;
  // In ten-bit mode no target is looked up, so such an address ends in a no-acknowledge abort.
  I2cTarget* target = TenBitMaster() ? nullptr : TargetAt(static_cast<uint8_t>(address & 0x7F));
  // A target that refuses Start looks to firmware just like an address where nothing is attached.
  bool ack = target != nullptr && target->Start(pending_read_, now);
  BusEvent event;
  event.kind = restart ? BusEvent::Kind::kRestart : BusEvent::Kind::kStart;
  event.address = TenBitMaster() ? address : static_cast<uint16_t>(address & 0x7F);
  event.read = pending_read_;
  event.ack = ack;
  Record(event);
  latched_ |= kIntrStartDet | kIntrActivity;
  if (!ack) {
    // After a failed RESTART the earlier transfer is still marked open here, so Abort sends its
    // target the Stop it is owed.
    Abort(TenBitMaster() ? kAbrt10bAddr1Noack : kAbrt7bAddrNoack);
    return;
  }
  transfer_open_ = true;
  transfer_read_ = pending_read_;
  transfer_target_ = target;
  address_changed_ = false;
  if (tx_.empty()) {
    Step();
    return;
  }
  byte_command_ = tx_.front();
  tx_.pop_front();
  Schedule(Phase::kByte, kByteBits);
}

void I2cController::ByteDone() {
  uint64_t now = machine().clock().Now();
  uint32_t command = byte_command_;
  BusEvent event;
  if ((command & kCmdRead) != 0) {
    uint8_t byte = transfer_target_->Read(now);
    event.kind = BusEvent::Kind::kRead;
    event.byte = byte;
    Record(event);
    if (rx_.size() >= kFifoDepth) {
      // Only the byte is lost; the transfer goes on, and a STOP asked for in the same command is
      // still sent.
      latched_ |= kIntrRxOver;
      Misuse(kDataCmd, 4, false, byte, "receive FIFO full: a read byte was lost");
    } else {
      rx_.push_back(byte);
    }
  } else {
    uint8_t byte = static_cast<uint8_t>(command & kCmdData);
    bool ack = transfer_target_->Write(byte, now);
    event.kind = BusEvent::Kind::kWrite;
    event.byte = byte;
    event.ack = ack;
    Record(event);
    if (!ack) {
      // Returns without looking at the command's STOP bit, since Abort ends the transfer itself.
      Abort(kAbrtTxdataNoack);
      return;
    }
  }
  // Without this bit the transfer stays open: Step goes on with the next command, or leaves the
  // bus active until one arrives.
  if ((command & kCmdStop) != 0) {
    Schedule(Phase::kStop, kStopBits);
    return;
  }
  Step();
}

void I2cController::StopDone() {
  if (transfer_target_ != nullptr) transfer_target_->Stop(machine().clock().Now());
  BusEvent event;
  event.kind = BusEvent::Kind::kStop;
  Record(event);
  latched_ |= kIntrStopDet;
  // Must come before Step, which would otherwise send another STOP for a pending disable or add
  // bytes to the finished transfer.
  transfer_open_ = false;
  transfer_target_ = nullptr;
  Step();
}

void I2cController::Abort(uint32_t source) {
  abort_source_ |= source;
  latched_ |= kIntrTxAbrt | kIntrStopDet;
  // The commands left belonged to the failed transfer, and sending them later would put its bytes
  // into a new one.
  tx_.clear();
  BusEvent abort;
  abort.kind = BusEvent::Kind::kAbort;
  abort.source = source;
  Record(abort);
  if (transfer_open_ && transfer_target_ != nullptr) {
    transfer_target_->Stop(machine().clock().Now());
  }
  BusEvent stop;
  stop.kind = BusEvent::Kind::kStop;
  // The STOP is recorded at the same time as the abort, with no STOP phase on the clock, and also
  // when the address failed and no transfer had opened.
  Record(stop);
  transfer_open_ = false;
  transfer_target_ = nullptr;
  // Nothing more starts until the abort is cleared, but a disable that
  // was asked for goes through.
  if ((regs_[kEnable] & kEnableBit) == 0) Step();
}

void I2cController::ClearAbort() {
  // Remembered before the bit is cleared, so Step runs only if an abort was really blocking the
  // engine.
  bool held = (latched_ & kIntrTxAbrt) != 0;
  latched_ &= ~kIntrTxAbrt;
  abort_source_ = 0;
  if (held) Step();
}

void I2cController::BecomeDisabled() {
  // Drops queued data and latched events but leaves the configuration in regs_, so firmware can
  // enable again without programming timing and address anew.
  enabled_ = false;
  tx_.clear();
  rx_.clear();
  latched_ = 0;
  abort_source_ = 0;
  transfer_open_ = false;
  transfer_target_ = nullptr;
  address_changed_ = false;
}

void I2cController::Record(BusEvent event) {
  // Callers record as a phase ends, so the stamp is the end of the phase: at 1900 ns a bit, a
  // START begun at 0 shows 19000.
  event.time_ns = machine().clock().Now();
  events_.push_back(event);
}

void I2cController::Reset() {
  // Comes first, so that no phase from before the reset can finish on the cleared state.
  CancelEngine();
  for (const PlainRegister& reg : kPlainRegisters) regs_[reg.offset] = reg.reset;
  enabled_ = false;
  tx_.clear();
  rx_.clear();
  latched_ = 0;
  abort_source_ = 0;
  transfer_open_ = false;
  transfer_read_ = false;
  transfer_target_ = nullptr;
  address_changed_ = false;
  // Attached targets, the bus hold and the recorded events are left alone; they belong to the
  // board or the test, not to the registers.
  in_reset_ = false;
}

std::string I2cController::Transcript() const {
  std::string text;
  for (const BusEvent& event : events_) {
    text += "+" + std::to_string(event.time_ns) + "ns ";
    switch (event.kind) {
      case BusEvent::Kind::kStart:
      case BusEvent::Kind::kRestart:
        // A write of the address 0x50 that is answered prints as "START 0x50 W ACK" after the
        // time.
        text += std::string(event.kind == BusEvent::Kind::kStart ? "START " : "RESTART ") +
                Hex(event.address, 2) + (event.read ? " R " : " W ") + (event.ack ? "ACK" : "NACK");
        break;
      case BusEvent::Kind::kWrite:
        text += "W " + Hex(event.byte, 2) + (event.ack ? " ACK" : " NACK");
        break;
      case BusEvent::Kind::kRead:
        text += "R " + Hex(event.byte, 2);
        break;
      case BusEvent::Kind::kStop:
        text += "STOP";
        break;
      case BusEvent::Kind::kAbort:
        text += "ABORT source " + Hex(event.source, 8);
        break;
    }
    text += "\n";
  }
  return text;
}

std::string I2cController::Dump() const {
  std::string text;
  auto line = [&text](const char* name, uint32_t value) {
    char buffer[64];
    std::snprintf(buffer, sizeof(buffer), "%-17s 0x%08x\n", name, value);
    text += buffer;
  };
  // Reads the stored values and the const helpers only, so dumping in mid-transfer clears no event
  // and takes no byte.
  for (const PlainRegister& reg : kPlainRegisters) line(reg.name, regs_.at(reg.offset));
  line("IC_RAW_INTR_STAT", RawIntr());
  line("IC_STATUS", StatusWord());
  line("IC_TXFLR", static_cast<uint32_t>(tx_.size()));
  line("IC_RXFLR", static_cast<uint32_t>(rx_.size()));
  line("IC_TX_ABRT_SOURCE", abort_source_);
  line("IC_ENABLE_STATUS", enabled_ ? 1 : 0);
  return text;
}

}  // namespace host
