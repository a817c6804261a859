// A DesignWare-type I2C controller of the SoC as firmware sees it: 32-bit
// registers in a 256-byte window, an 8-entry transmit (command) FIFO and an 8-entry
// receive FIFO, and a bus of targets attached by 7-bit address.
//
// Registers modelled (offsets in the window): IC_CON 0x00, IC_TAR 0x04,
// IC_SAR 0x08, IC_DATA_CMD 0x10 (bits 0..7 data, bit 8 read, bit 9 STOP),
// the standard- and fast-mode SCL counts 0x14..0x20, IC_INTR_STAT 0x2C,
// IC_INTR_MASK 0x30, IC_RAW_INTR_STAT 0x34, IC_RX_TL 0x38, IC_TX_TL 0x3C,
// the clear registers 0x40..0x68, IC_ENABLE 0x6C, IC_STATUS 0x70, IC_TXFLR
// 0x74, IC_RXFLR 0x78, IC_SDA_HOLD 0x7C, IC_TX_ABRT_SOURCE 0x80,
// IC_SDA_SETUP 0x94, IC_ENABLE_STATUS 0x9C and the component registers
// 0xF4..0xFC.
//
// The bus runs on virtual time. A bit lasts (HCNT + LCNT) periods of the
// controller clock (250 MHz: about 100 kHz with the standard-mode counts
// the firmware programs), an address phase with its START ten bits, a byte
// nine, STOP one; with `instant` timing everything happens on the next
// tick. A command leaves the transmit FIFO when its byte starts on the
// wire, after the address phase for the first one; a read byte enters the
// receive FIFO when it has arrived. When the FIFO runs empty without STOP
// the master holds the bus (IC_STATUS activity stays set) until the next
// command. A read after writes, or a new target address, starts again with
// a repeated START (STOP and START when restarts are off in IC_CON).
//
// An address or data byte that is not acknowledged aborts the transfer:
// IC_TX_ABRT_SOURCE bit 0 (7-bit address), 1 (10-bit address) or 3 (data),
// TX_ABRT in the raw interrupt status, STOP on the bus, the transmit FIFO
// flushed and kept flushed (commands are dropped) until a read of
// IC_CLR_TX_ABRT or IC_CLR_INTR. Disabling the controller flushes both
// FIFOs and clears the interrupt status and abort source once the bus is
// idle; clearing IC_ENABLE while a transfer is open finishes the byte on
// the wire and sends STOP first.
//
// IC_TAR may be rewritten while enabled (the controller is built with
// dynamic target update); IC_CON, IC_SAR and the SCL counts may not.
// IC_CON bit 4 selects 10-bit addressing, which no modelled target
// answers.
//
// Recorded as kDevice faults, and otherwise ignored: an access that is not
// a whole 32-bit register (Rules()), an offset with no register, a write of a
// read-only register or of a register that is locked while enabled, a
// command written while disabled or into a full FIFO (TX_OVER, the command
// lost), a read of IC_DATA_CMD with the receive FIFO empty (RX_UNDER),
// any access while the controller is held in reset.
//
// Fault injection: a controller that never reports enabled (IC_ENABLE
// reads back, IC_ENABLE_STATUS stays 0); a bus held busy (IC_STATUS
// activity stuck, no transfer starts), for good or until the bus recovery
// clocks it free; targets that stop acknowledging (I2cTarget).

#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "Host/Devices/I2c/I2cTarget.h"
#include "Host/Machine/Device.h"
#include "Host/Machine/VirtualClock.h"

namespace host {

// How fast a controller's bus runs: the controller clock, which turns the
// SCL counts into bit times, or everything on the next tick.
struct I2cTiming {
  uint64_t clock_hz = 250'000'000;
  bool instant = false;
};

class I2cController : public Device {
 public:
  static constexpr size_t kFifoDepth = 8;

  // Register offsets.
  static constexpr uint64_t kCon = 0x00;
  static constexpr uint64_t kTar = 0x04;
  static constexpr uint64_t kSar = 0x08;
  static constexpr uint64_t kDataCmd = 0x10;
  static constexpr uint64_t kSsSclHcnt = 0x14;
  static constexpr uint64_t kSsSclLcnt = 0x18;
  static constexpr uint64_t kFsSclHcnt = 0x1C;
  static constexpr uint64_t kFsSclLcnt = 0x20;
  static constexpr uint64_t kIntrStat = 0x2C;
  static constexpr uint64_t kIntrMask = 0x30;
  static constexpr uint64_t kRawIntrStat = 0x34;
  static constexpr uint64_t kRxTl = 0x38;
  static constexpr uint64_t kTxTl = 0x3C;
  static constexpr uint64_t kClrIntr = 0x40;
  static constexpr uint64_t kClrRxUnder = 0x44;
  static constexpr uint64_t kClrRxOver = 0x48;
  static constexpr uint64_t kClrTxOver = 0x4C;
  static constexpr uint64_t kClrRdReq = 0x50;
  static constexpr uint64_t kClrTxAbrt = 0x54;
  static constexpr uint64_t kClrRxDone = 0x58;
  static constexpr uint64_t kClrActivity = 0x5C;
  static constexpr uint64_t kClrStopDet = 0x60;
  static constexpr uint64_t kClrStartDet = 0x64;
  static constexpr uint64_t kClrGenCall = 0x68;
  static constexpr uint64_t kEnable = 0x6C;
  static constexpr uint64_t kStatus = 0x70;
  static constexpr uint64_t kTxflr = 0x74;
  static constexpr uint64_t kRxflr = 0x78;
  static constexpr uint64_t kSdaHold = 0x7C;
  static constexpr uint64_t kTxAbrtSource = 0x80;
  static constexpr uint64_t kSdaSetup = 0x94;
  static constexpr uint64_t kEnableStatus = 0x9C;
  static constexpr uint64_t kCompParam1 = 0xF4;
  static constexpr uint64_t kCompVersion = 0xF8;
  static constexpr uint64_t kCompType = 0xFC;

  // Raw interrupt bits.
  static constexpr uint32_t kIntrRxUnder = 1u << 0;
  static constexpr uint32_t kIntrRxOver = 1u << 1;
  static constexpr uint32_t kIntrRxFull = 1u << 2;
  static constexpr uint32_t kIntrTxOver = 1u << 3;
  static constexpr uint32_t kIntrTxEmpty = 1u << 4;
  static constexpr uint32_t kIntrTxAbrt = 1u << 6;
  static constexpr uint32_t kIntrActivity = 1u << 8;
  static constexpr uint32_t kIntrStopDet = 1u << 9;
  static constexpr uint32_t kIntrStartDet = 1u << 10;

  // Abort sources.
  static constexpr uint32_t kAbrt7bAddrNoack = 1u << 0;
  static constexpr uint32_t kAbrt10bAddr1Noack = 1u << 1;
  static constexpr uint32_t kAbrtTxdataNoack = 1u << 3;

  using Timing = I2cTiming;

  enum class BusHold : uint8_t { kNone, kUntilRecovered, kForGood };

  // One event on the bus wire.
  struct BusEvent {
    enum class Kind : uint8_t { kStart, kRestart, kWrite, kRead, kStop, kAbort };
    uint64_t time_ns = 0;
    Kind kind = Kind::kStart;
    uint16_t address = 0;  // kStart, kRestart: the target address
    bool read = false;     // kStart, kRestart: the direction
    uint8_t byte = 0;      // kWrite, kRead
    bool ack = false;      // kStart, kRestart, kWrite
    uint32_t source = 0;   // kAbort: the abort source bits
  };

  I2cController(Machine& machine, std::string name, Timing timing = {});
  ~I2cController() override;

  // The accesses its window allows.
  static AccessRules Rules();

  // Targets are not owned; each must outlive its attachment.
  void Attach(uint8_t address, I2cTarget& target);
  void Detach(uint8_t address);
  I2cTarget* TargetAt(uint8_t address) const;

  // Fault injection.
  void SetNeverEnables(bool never) { never_enables_ = never; }
  void HoldBus(BusHold hold) { hold_ = hold; }
  BusHold bus_hold() const { return hold_; }

  // From the bus recovery pins: SCL clocked `pulses` times with the pins
  // in GPIO mode. Nine free a bus held until recovered.
  void RecoveryClocks(unsigned pulses);
  // The reset line: asserted puts every register back to its reset value
  // and holds the controller there.
  void SetHeldInReset(bool held);
  bool held_in_reset() const { return in_reset_; }

  // Model-side register access by offset: no side effects, no faults.
  uint32_t Get(uint64_t offset) const;
  void Set(uint64_t offset, uint32_t value);
  size_t tx_level() const { return tx_.size(); }
  size_t rx_level() const { return rx_.size(); }

  const std::vector<BusEvent>& BusEvents() const { return events_; }
  void ClearBusEvents() { events_.clear(); }
  // One event a line: "+190240ns START 0x52 W ACK", "+278400ns W 0x0c ACK".
  std::string Transcript() const;
  // Every register, one a line: "IC_CON            0x00000063".
  std::string Dump() const;

  uint64_t Read(uint64_t offset, unsigned width) override;
  void Write(uint64_t offset, unsigned width, uint64_t value) override;
  void Reset() override;

 private:
  enum class Phase : uint8_t { kIdle, kAddress, kByte, kStop };

  uint32_t RawIntr() const;
  uint32_t StatusWord() const;
  bool Activity() const;
  uint64_t BitNs() const;
  uint16_t TargetAddress() const;
  bool TenBitMaster() const;
  bool RestartEnabled() const;
  void WriteLockedWhileEnabled(uint64_t offset, uint32_t value, uint32_t mask);
  void WriteEnable(uint32_t value);
  void PushCommand(uint32_t value);

  // The transfer engine.
  void Step();
  void Schedule(Phase phase, uint64_t bits);
  void PhaseDone();
  void AddressDone();
  void ByteDone();
  void StopDone();
  void Abort(uint32_t source);
  void BecomeDisabled();
  void ClearAbort();
  void Record(BusEvent event);
  void CancelEngine();

  Timing timing_;
  std::map<uint64_t, uint32_t> regs_;  // the plain registers, by offset
  std::map<uint8_t, I2cTarget*> targets_;

  bool enabled_ = false;  // IC_ENABLE_STATUS bit 0
  std::deque<uint32_t> tx_;
  std::deque<uint8_t> rx_;
  uint32_t latched_ = 0;  // latched raw interrupt bits
  uint32_t abort_source_ = 0;

  Phase phase_ = Phase::kIdle;
  VirtualClock::ActionId action_ = 0;
  bool transfer_open_ = false;  // START sent, no STOP yet
  bool transfer_read_ = false;
  I2cTarget* transfer_target_ = nullptr;
  bool address_changed_ = false;
  uint32_t byte_command_ = 0;  // the command whose byte is on the wire
  bool pending_read_ = false;  // the address phase in flight is for reading

  bool never_enables_ = false;
  BusHold hold_ = BusHold::kNone;
  bool in_reset_ = false;
  std::vector<BusEvent> events_;
};

}  // namespace host
