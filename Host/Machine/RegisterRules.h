// Register behaviour given by rules instead of code, for any hookable
// register set (a RegisterFile, a SparseRegisters block):
//
//   After      once bit X of register A is written as 1 (or 0), bit Y of
//              register B takes 1 (or 0) after N reads of B or after some
//              virtual time: a done bit that sets, a busy bit that clears
//   StuckAt    a bit that every read sees at one value
//   Corrupt... reads, or stored writes, of a register with bits flipped
//
// A rule acts on the register's stored content (After) or on what reads
// see (StuckAt, CorruptReads), through the set's hooks, so it adds to the
// model's own behaviour rather than replacing it. Time-based rules run on
// the machine's virtual clock (VirtualClock::ScheduleAfter). A rule lives as
// long as the registers it hooks; End switches it off.
//
//   RegisterRules rules(machine.clock());
//   // The calibration done bit 15 of word 0x3FFFC reads 1 three polls
//   // after the run bit 0 of word 0x7FFE0 is written as 1.
//   rules.After({&slice, 0x7FFE0, 0}, {&slice, 0x3FFFC, 15}, RegisterRules::Delay::Polls(3));

#pragma once

#include <cstdint>
#include <map>
#include <memory>

#include "Host/Machine/HookableRegisters.h"
#include "Host/Machine/VirtualClock.h"

namespace host {

class RegisterRules {
 public:
  using RuleId = uint64_t;

  // Bit `bit` of the register at `offset` of a register set.
  struct Bit {
    HookableRegisters* registers = nullptr;
    uint64_t offset = 0;
    unsigned bit = 0;
  };

  // How long after its trigger an After rule acts: once N reads of the
  // effect's register have still seen it unchanged (0: the first read
  // after the trigger sees the change), or once this much virtual time has
  // passed.
  struct Delay {
    enum class Kind : uint8_t { kPolls, kTime };
    Kind kind = Kind::kPolls;
    uint64_t amount = 0;
    static Delay Polls(uint64_t reads) { return {Kind::kPolls, reads}; }
    static Delay Time(uint64_t ns) { return {Kind::kTime, ns}; }
  };

  explicit RegisterRules(VirtualClock& clock) : clock_(clock) {}

  // Every firmware write that leaves trigger at trigger_value arms the
  // rule, again if it was armed (the delay starts over); after the delay
  // the effect bit is stored as effect_value and keeps it until something
  // writes it.
  RuleId After(Bit trigger, Bit effect, Delay delay, bool effect_value = true,
               bool trigger_value = true);
  // Every firmware read sees the bit at value; what is stored is untouched.
  RuleId StuckAt(Bit bit, bool value);
  // Reads of the register see flip XORed in: `count` of them (0: every
  // one) after the first `skip`.
  RuleId CorruptReads(HookableRegisters& registers, uint64_t offset, uint64_t flip,
                      uint64_t skip = 0, uint64_t count = 0);
  // Firmware writes of the register are stored with flip XORed in, as
  // above.
  RuleId CorruptWrites(HookableRegisters& registers, uint64_t offset, uint64_t flip,
                       uint64_t skip = 0, uint64_t count = 0);

  // The rule no longer arms or acts; a pending action is dropped.
  void End(RuleId id);
  // How often the rule acted: effects stored, reads forced or corrupted,
  // writes corrupted.
  uint64_t Fired(RuleId id) const;

 private:
  struct State;
  RuleId Add(std::shared_ptr<State>* state);
  RuleId Corrupt(HookableRegisters& registers, uint64_t offset, uint64_t flip, uint64_t skip,
                 uint64_t count, bool writes);

  VirtualClock& clock_;
  std::map<RuleId, std::shared_ptr<State>> rules_;
  RuleId next_id_ = 1;
};

}  // namespace host
