// What a SerDes macro does on its own while firmware brings it up, and
// the faults a test or a board file can give it. Every macro has it
// (SerdesMacro::behaviour()); indices are slice register indices, offsets
// of the control block are byte offsets.
//
//   clock-slice lock   bit 9 of R(392) and bit 0 of R(476) clear when the
//                      clock-slice power word (control 0x2A18 on the older
//                      generation, 0x2A1C on the newer) is written with
//                      bit 0 clear, and set a few polls after it is
//                      written with bit 0 set, or after any write of a
//                      PLL power word R(16) or R(34)
//   data-slice power   older: D(L, 0x13E) bit 6 reads 1 (ready); D(L,
//                      0x13C) bit 12 sets a few polls after bit 15 is
//                      written as 1. Newer: D(L, 0x100) bit 7 sets a few
//                      polls after bit 15 is written as 1
//   TX FFE (newer)     D(L, 0x36) bit 14 clears when bit 7 of D(L, 0x1A)
//                      is written as 0 and sets the poll after it is
//                      written as 1
//   calibration        when the run bit (bit 0 of R(0x3FFF0)) goes from 0
//                      to 1 while a calibration is asked for (bit 15 of
//                      R(0x1FFE6), or bit 15 or bit 7 of a lane's first
//                      API word W(L, 0)), the done bit 15 of R(0x1FFFE)
//                      sets kCalibrationNs later; the run bit going to 0
//                      cancels that and clears the done bit, so that the
//                      next calibration waits again
//
// D(L, r) is index 0x4000 + 0x200 x L + r and W(L, k) index 0x1FFC2 - 36
// x L + 2k, for the eight lane slots of every macro. Most of this is
// register rules (Host/Machine/RegisterRules.h); the calibration, which
// looks at several registers when it starts, is a hook of its own.

#pragma once

#include <cstdint>

#include "Host/Machine/RegisterRules.h"
#include "Host/Machine/SparseRegisters.h"
#include "Host/Machine/VirtualClock.h"

namespace host {

class SerdesBehaviour {
 public:
  static constexpr unsigned kLaneSlots = 8;
  // Reads of a status register that still see it unchanged after its
  // trigger.
  static constexpr uint64_t kStatusPolls = 2;
  static constexpr uint64_t kCalibrationNs = 3'000'000;

  static constexpr uint64_t DataSlice(unsigned lane, uint64_t reg) { return 0x4000 + 0x200 * lane + reg; }
  static constexpr uint64_t ApiWord(unsigned lane, unsigned word) { return 0x1FFC2 - 36 * lane + 2 * word; }
  // The microcontroller RAM word that image word k is downloaded to.
  static constexpr uint64_t ImageWord(uint64_t k) { return 0x18000 + 2 * k; }
  // The words a partial reload of the calibration image rewrites.
  static constexpr uint64_t kPartialReloadWords = 0x3F62;

  // Registers the behaviour and the faults use.
  static constexpr uint64_t kClockStatus = 392;
  static constexpr unsigned kClockStatusLockBit = 9;
  static constexpr uint64_t kClockStatusAlternate = 476;
  static constexpr unsigned kClockStatusAlternateLockBit = 0;
  static constexpr uint64_t kRunControl = 0x3FFF0;
  static constexpr uint64_t kErrorStatus = 0x3FFF2;
  static constexpr unsigned kSramEccBit = 10;
  static constexpr unsigned kRomParityBit = 11;
  static constexpr uint64_t kErrorAddress = 0x3FFE6;
  static constexpr uint64_t kDone = 0x1FFFE;
  static constexpr unsigned kDoneBit = 15;

  // newer: a macro of the newer generation (0..3).
  SerdesBehaviour(VirtualClock& clock, SparseRegisters& control, SparseRegisters& slice, bool newer);

  // Faults. A count of 0 means for good.
  //
  // The lock bits stay clear through the first `power_ups` power writes.
  void StickClockSliceLock(uint64_t power_ups = 0);
  // Older: the lane's ready bit reads 0.
  void HoldDataSliceUnready(unsigned lane);
  // The lane's data-slice power status never sets.
  void StickDataSlicePower(unsigned lane);
  // Newer: the lane's TX FFE status never sets.
  void StickTxFfe(unsigned lane);
  // Calibrations first .. first + count - 1 (1-based, as started) never
  // finish.
  void StickCalibrations(uint64_t first, uint64_t count = 0);
  // Image word k reads back with flip XORed in.
  void CorruptImageWord(uint64_t k, uint16_t flip = 0x0100);
  // Calibration `calibration` stops on a two-bit SRAM ECC error at
  // `address` (bit 10 of R(0x3FFF2), the address in R(0x3FFE6)); later
  // ones finish only once a partial reload has rewritten the calibration
  // image. The cell at R(0x10000 + address) (its register, for an odd
  // address) keeps what is written to it unless cell_keeps is false.
  void FailWithSramEcc(uint16_t address, bool cell_keeps = true, uint64_t calibration = 1);
  // Calibration `calibration` stops on a ROM parity error (bit 11).
  void FailWithRomParity(uint64_t calibration = 1);

  // Calibrations started (asked for, with the run bit going to 1).
  uint64_t calibrations() const { return calibrations_; }
  void Reset();

 private:
  RegisterRules::Bit Slice(uint64_t index, unsigned bit) { return {&slice_, index * 2, bit}; }
  RegisterRules::Bit Control(uint64_t offset, unsigned bit) { return {&control_, offset, bit}; }
  void AddClockSliceLock();
  void AddOlderDataSlices();
  void AddNewerDataSlices();
  void AddCalibration();
  void RunChanged(bool run);
  bool CalibrationAskedFor() const;
  bool Stuck(uint64_t calibration) const;
  void SetSliceBit(uint64_t index, unsigned bit, bool value);

  VirtualClock& clock_;
  SparseRegisters& control_;
  SparseRegisters& slice_;
  bool newer_;
  RegisterRules rules_;

  uint64_t lock_power_ups_seen_ = 0;
  uint64_t lock_stuck_for_ = 0;
  RegisterRules::RuleId lock_stuck_[2] = {0, 0};
  RegisterRules::RuleId ready_[kLaneSlots] = {};

  uint64_t calibrations_ = 0;
  VirtualClock::ActionId pending_done_ = 0;
  uint64_t stuck_first_ = 0;
  uint64_t stuck_count_ = 0;
  bool stuck_ = false;
  enum class Error : uint8_t { kNone, kSramEcc, kRomParity };
  Error error_ = Error::kNone;
  uint64_t error_calibration_ = 0;
  uint16_t error_address_ = 0;
  // After the SRAM error: a reload has started (the first image word was
  // written) and has reached the end of the partial range.
  bool awaiting_reload_ = false;
  bool reloading_ = false;
};

}  // namespace host
