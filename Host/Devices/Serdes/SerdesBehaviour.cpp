/*
 * Plays the hardware side of a SerDes macro: status bits that follow control writes, and
 * calibrations that finish after a delay. The constructor sets up register rules and write hooks
 * on the two register blocks; from then on firmware's own accesses drive everything. Fault methods
 * add or end rules, or set fields that RunChanged consults when a calibration starts. Slice
 * registers are named by index and stored at twice that as a byte offset.
 */
#include "Host/Devices/Serdes/SerdesBehaviour.h"

namespace host {

namespace {

using Delay = RegisterRules::Delay;

// Control block: the clock-slice power words.
constexpr uint64_t kOlderClockSlicePower = 0x2A18;
constexpr uint64_t kNewerClockSlicePower = 0x2A1C;
// Slice: the PLL power words and their power bit.
constexpr uint64_t kPllPower[] = {16, 34};
constexpr unsigned kPllPowerBit = 15;

// Data slices.
constexpr uint64_t kOlderPowerControl = 0x13C;
constexpr unsigned kOlderPowerOnBit = 15;
constexpr unsigned kOlderPoweredBit = 12;
constexpr uint64_t kOlderReady = 0x13E;
constexpr unsigned kOlderReadyBit = 6;
constexpr uint64_t kNewerPowerControl = 0x100;
constexpr unsigned kNewerPowerOnBit = 15;
constexpr unsigned kNewerPoweredBit = 7;
constexpr uint64_t kTxFfeControl = 0x1A;
constexpr unsigned kTxFfeStartBit = 7;
constexpr uint64_t kTxFfeStatus = 0x36;
constexpr unsigned kTxFfeDoneBit = 14;

// What asks for a calibration.
constexpr uint64_t kClockSliceApiControl = 0x1FFE6;
constexpr unsigned kClockSliceRequestBit = 15;
// Either bit is enough to ask: the mask is 0x8080 and is tested for any overlap.
constexpr uint64_t kLaneRequestBits = (1u << 15) | (1u << 7);

}  // namespace

SerdesBehaviour::SerdesBehaviour(VirtualClock& clock, SparseRegisters& control, SparseRegisters& slice,
                                 bool newer)
    : clock_(clock), control_(control), slice_(slice), newer_(newer), rules_(clock) {
  AddClockSliceLock();
  if (newer_) {
    AddNewerDataSlices();
  } else {
    AddOlderDataSlices();
  }
  AddCalibration();
}

void SerdesBehaviour::AddClockSliceLock() {
  uint64_t power = newer_ ? kNewerClockSlicePower : kOlderClockSlicePower;
  const RegisterRules::Bit locks[] = {Slice(kClockStatus, kClockStatusLockBit),
                                      Slice(kClockStatusAlternate, kClockStatusAlternateLockBit)};
  for (const RegisterRules::Bit& lock : locks) {
    // The last two arguments are the value the lock takes and the trigger value that causes it:
    // writing bit 0 as 0 clears the lock without delay.
    rules_.After(Control(power, 0), lock, Delay::Polls(0), false, false);
    rules_.After(Control(power, 0), lock, Delay::Polls(kStatusPolls));
    for (uint64_t pll : kPllPower) {
      // One rule for the power bit written as 1 and one for 0, so a write of the PLL word brings
      // the lock whatever the bit holds.
      rules_.After(Slice(pll, kPllPowerBit), lock, Delay::Polls(kStatusPolls), true, true);
      rules_.After(Slice(pll, kPllPowerBit), lock, Delay::Polls(kStatusPolls), true, false);
    }
  }
  // Power writes, counted for a lock that stays clear through the first few.
  auto count = [this] {
    // Zero means stuck for good, so nothing is counted. With 2, the first two power writes leave
    // the lock clear and the third makes the count 3, which ends the stuck rules.
    if (lock_stuck_for_ != 0 && ++lock_power_ups_seen_ > lock_stuck_for_) {
      for (RegisterRules::RuleId& id : lock_stuck_) rules_.End(id);
    }
  };
  // Powering down is not counted, only writes with bit 0 set; the PLL words below count on any
  // write.
  control_.AddWriteHook(power, [count](uint64_t written, uint64_t) {
    if ((written & 1) != 0) count();
  });
  for (uint64_t pll : kPllPower) slice_.AddWriteHook(pll * 2, [count](uint64_t, uint64_t) { count(); });
}

void SerdesBehaviour::AddOlderDataSlices() {
  for (unsigned lane = 0; lane < kLaneSlots; ++lane) {
    // Ready from the start, with no trigger. The rule's id is kept so that HoldDataSliceUnready
    // can end it.
    ready_[lane] = rules_.StuckAt(Slice(DataSlice(lane, kOlderReady), kOlderReadyBit), true);
    // For lane 1 this is index 0x4000 + 0x200 + 0x13C = 0x433C, byte offset 0x8678.
    rules_.After(Slice(DataSlice(lane, kOlderPowerControl), kOlderPowerOnBit),
                 Slice(DataSlice(lane, kOlderPowerControl), kOlderPoweredBit), Delay::Polls(kStatusPolls));
  }
}

void SerdesBehaviour::AddNewerDataSlices() {
  for (unsigned lane = 0; lane < kLaneSlots; ++lane) {
    rules_.After(Slice(DataSlice(lane, kNewerPowerControl), kNewerPowerOnBit),
                 Slice(DataSlice(lane, kNewerPowerControl), kNewerPoweredBit), Delay::Polls(kStatusPolls));
    RegisterRules::Bit start = Slice(DataSlice(lane, kTxFfeControl), kTxFfeStartBit);
    RegisterRules::Bit done = Slice(DataSlice(lane, kTxFfeStatus), kTxFfeDoneBit);
    // Clearing at once lets firmware see a fresh 0 to 1 change on each start, even if the last run
    // left the bit set.
    rules_.After(start, done, Delay::Polls(0), false, false);
    rules_.After(start, done, Delay::Polls(1));
  }
}

void SerdesBehaviour::AddCalibration() {
  slice_.AddWriteHook(kRunControl * 2, [this](uint64_t written, uint64_t previous) {
    bool run = (written & 1) != 0;
    // Only a change of the run bit counts; writing 1 over 1 must not start a second calibration.
    if (run != ((previous & 1) != 0)) RunChanged(run);
  });
  // A reload after the SRAM error: from the first image word to the last
  // one of the partial range.
  slice_.AddWriteHook(ImageWord(0) * 2, [this](uint64_t, uint64_t) {
    if (awaiting_reload_) reloading_ = true;
  });
  // The last word is index 0x18000 + 2 x 0x3F61 = 0x1FEC2. It ends the wait only if the first word
  // was written since the error; the words between are not checked.
  slice_.AddWriteHook(ImageWord(kPartialReloadWords - 1) * 2, [this](uint64_t, uint64_t) {
    if (reloading_) awaiting_reload_ = reloading_ = false;
  });
}

bool SerdesBehaviour::CalibrationAskedFor() const {
  if ((slice_.Get(kClockSliceApiControl * 2) & (1u << kClockSliceRequestBit)) != 0) return true;
  for (unsigned lane = 0; lane < kLaneSlots; ++lane) {
    if ((slice_.Get(ApiWord(lane, 0) * 2) & kLaneRequestBits) != 0) return true;
  }
  return false;
}

bool SerdesBehaviour::Stuck(uint64_t calibration) const {
  // With first 2 and count 3, calibrations 2, 3 and 4 hang and 5 finishes; a count of 0 leaves the
  // range open.
  return stuck_ && calibration >= stuck_first_ && (stuck_count_ == 0 || calibration < stuck_first_ + stuck_count_);
}

void SerdesBehaviour::SetSliceBit(uint64_t index, unsigned bit, bool value) {
  uint64_t word = slice_.Get(index * 2);
  slice_.Set(index * 2, value ? word | (uint64_t{1} << bit) : word & ~(uint64_t{1} << bit));
}

void SerdesBehaviour::RunChanged(bool run) {
  if (!run) {
    // Without the cancel, a calibration stopped early would still raise the done bit later.
    if (pending_done_ != 0) clock_.Cancel(pending_done_);
    pending_done_ = 0;
    SetSliceBit(kDone, kDoneBit, false);
    return;
  }
  if (!CalibrationAskedFor()) return;
  // Counted before the faults are looked at, so calibrations that fail or hang also use up a
  // number.
  uint64_t calibration = ++calibrations_;
  if (error_ != Error::kNone && calibration == error_calibration_) {
    SetSliceBit(kErrorStatus, error_ == Error::kSramEcc ? kSramEccBit : kRomParityBit, true);
    if (error_ == Error::kSramEcc) {
      slice_.Set(kErrorAddress * 2, error_address_);
      awaiting_reload_ = true;
      // A reload already under way does not count; a new one has to begin at the first image word.
      reloading_ = false;
    }
    // Nothing is scheduled, so the done bit stays clear and firmware finds only the error bit.
    return;
  }
  if (awaiting_reload_ || Stuck(calibration)) return;
  pending_done_ = clock_.ScheduleAfter(
      kCalibrationNs,
      [this] {
        // Zero means nothing is scheduled; a later stop must not cancel an action that has already
        // run.
        pending_done_ = 0;
        SetSliceBit(kDone, kDoneBit, true);
      },
      "serdes calibration");
}

void SerdesBehaviour::StickClockSliceLock(uint64_t power_ups) {
  lock_stuck_[0] = rules_.StuckAt(Slice(kClockStatus, kClockStatusLockBit), false);
  lock_stuck_[1] = rules_.StuckAt(Slice(kClockStatusAlternate, kClockStatusAlternateLockBit), false);
  lock_stuck_for_ = power_ups;
  lock_power_ups_seen_ = 0;
}

void SerdesBehaviour::HoldDataSliceUnready(unsigned lane) {
  // Ids are stored only for the older generation, so on a newer macro the entry is 0 and the call
  // does nothing.
  if (lane < kLaneSlots && ready_[lane] != 0) rules_.End(ready_[lane]);
}

void SerdesBehaviour::StickDataSlicePower(unsigned lane) {
  if (lane >= kLaneSlots) return;
  if (newer_) {
    rules_.StuckAt(Slice(DataSlice(lane, kNewerPowerControl), kNewerPoweredBit), false);
  } else {
    rules_.StuckAt(Slice(DataSlice(lane, kOlderPowerControl), kOlderPoweredBit), false);
  }
}

void SerdesBehaviour::StickTxFfe(unsigned lane) {
  if (lane < kLaneSlots) rules_.StuckAt(Slice(DataSlice(lane, kTxFfeStatus), kTxFfeDoneBit), false);
}

void SerdesBehaviour::StickCalibrations(uint64_t first, uint64_t count) {
  stuck_ = true;
  // Calibrations are numbered from 1, so 0 is taken as the first.
  stuck_first_ = first == 0 ? 1 : first;
  stuck_count_ = count;
}

void SerdesBehaviour::CorruptImageWord(uint64_t k, uint16_t flip) {
  rules_.CorruptReads(slice_, ImageWord(k) * 2, flip);
}

void SerdesBehaviour::FailWithSramEcc(uint16_t address, bool cell_keeps, uint64_t calibration) {
  error_ = Error::kSramEcc;
  error_address_ = address;
  error_calibration_ = calibration;
  // The low address bit is dropped to reach the even register index: 0x0123 gives 0x10122, byte
  // offset 0x20244. Bit 0 of what is written there is then flipped.
  if (!cell_keeps) rules_.CorruptWrites(slice_, (0x10000 + (address & ~1u)) * 2, 0x0001);
}

// Uses the same single error slot as FailWithSramEcc, so the later call wins. No reload is awaited
// after it, so the next calibration can finish.
void SerdesBehaviour::FailWithRomParity(uint64_t calibration) {
  error_ = Error::kRomParity;
  error_calibration_ = calibration;
}

// Calibration faults stay configured while numbering restarts, so an error set for calibration 1
// strikes again after a reset.
void SerdesBehaviour::Reset() {
  if (pending_done_ != 0) clock_.Cancel(pending_done_);
  pending_done_ = 0;
  calibrations_ = 0;
  lock_power_ups_seen_ = 0;
  awaiting_reload_ = reloading_ = false;
}

}  // namespace host
