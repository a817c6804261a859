/*
 * Turns rules into hooks on register sets. Each rule has one State, shared by the rule table and
 * the hooks' closures, so End can switch off hooks that stay installed and Fired can read their
 * count. Effects are stored with Set, while forced or corrupted reads change only the value passed
 * along the hook chain. Rules on the same register act in the order they were added, so a later
 * read rule has the last word.
 */
#include "Host/Machine/RegisterRules.h"

#include <stdexcept>

namespace host {

struct RegisterRules::State {
  // Cleared by End; the hooks test it on each call and then do nothing.
  bool active = true;
  uint64_t fired = 0;
  // After, by polls: armed and the reads seen since; by time: the action.
  bool armed = false;
  uint64_t seen = 0;
  // 0 means no action is pending on the clock.
  VirtualClock::ActionId action = 0;
  // Corruption: the accesses seen and corrupted.
  uint64_t accesses = 0;
  uint64_t corrupted = 0;
};

namespace {

uint64_t Mask(unsigned bit) { return uint64_t{1} << bit; }

uint64_t WithBit(uint64_t value, unsigned bit, bool set) {
  return set ? value | Mask(bit) : value & ~Mask(bit);
}

// Changes one bit of the stored content and keeps the others. In a RegisterFile or
// SparseRegisters, Set runs no hooks, so an effect stored here does not trigger another After
// rule.
void Store(const RegisterRules::Bit& bit, bool value) {
  bit.registers->Set(bit.offset, WithBit(bit.registers->Get(bit.offset), bit.bit, value));
}

// A bit number of 64 or more would make the shift in Mask undefined.
void CheckBit(const RegisterRules::Bit& bit) {
  if (bit.registers == nullptr || bit.bit >= 64) throw std::logic_error("a rule names no register bit");
}

}  // namespace

RegisterRules::RuleId RegisterRules::Add(std::shared_ptr<State>* state) {
  *state = std::make_shared<State>();
  rules_[next_id_] = *state;
  return next_id_++;
}

RegisterRules::RuleId RegisterRules::After(Bit trigger, Bit effect, Delay delay, bool effect_value,
                                           bool trigger_value) {
  CheckBit(trigger);
  CheckBit(effect);
  std::shared_ptr<State> state;
  RuleId id = Add(&state);
  // A local copy lets the hook capture the clock's address instead of this, so it does not depend
  // on the RegisterRules object staying alive.
  VirtualClock* clock = &clock_;
  trigger.registers->AddWriteHook(
      trigger.offset, [=](uint64_t written, uint64_t) {
        // Tests the full register value as written, so a narrow write to other bytes also triggers
        // when the trigger bit already holds trigger_value.
        if (!state->active || ((written & Mask(trigger.bit)) != 0) != trigger_value) return;
        if (delay.kind == Delay::Kind::kPolls) {
          state->armed = true;
          state->seen = 0;
          return;
        }
        // A new trigger replaces the pending action, which starts the delay over.
        if (state->action != 0) clock->Cancel(state->action);
        state->action = clock->ScheduleAfter(
            delay.amount,
            [state, effect, effect_value] {
              // Cleared first, so that neither a later trigger nor End cancels an action that has
              // already run.
              state->action = 0;
              if (!state->active) return;
              Store(effect, effect_value);
              state->fired++;
            },
            "register rule");
      });
  if (delay.kind == Delay::Kind::kPolls) {
    effect.registers->AddReadHook(effect.offset, [=](uint64_t value) {
      if (!state->active || !state->armed) return value;
      // With Polls(3), reads one to three pass unchanged and raise seen to 3; the fourth stores
      // the effect and disarms the rule.
      if (state->seen < delay.amount) {
        state->seen++;
        return value;
      }
      state->armed = false;
      Store(effect, effect_value);
      state->fired++;
      // The value was fetched before Store, so the bit has to be put into it as well.
      return WithBit(value, effect.bit, effect_value);
    });
  }
  return id;
}

RegisterRules::RuleId RegisterRules::StuckAt(Bit bit, bool value) {
  CheckBit(bit);
  std::shared_ptr<State> state;
  RuleId id = Add(&state);
  bit.registers->AddReadHook(bit.offset, [state, bit, value](uint64_t read) {
    if (!state->active) return read;
    // Counts each read, even one where the bit already had the forced value.
    state->fired++;
    return WithBit(read, bit.bit, value);
  });
  return id;
}

RegisterRules::RuleId RegisterRules::Corrupt(HookableRegisters& registers, uint64_t offset,
                                             uint64_t flip, uint64_t skip, uint64_t count,
                                             bool writes) {
  std::shared_ptr<State> state;
  RuleId id = Add(&state);
  // Whether this access is one to corrupt.
  auto take = [state, skip, count] {
    // With skip 2 and count 1, the first two accesses pass, the third is corrupted and later ones
    // pass again. Accesses made after End are not counted.
    if (!state->active || state->accesses++ < skip) return false;
    if (count != 0 && state->corrupted >= count) return false;
    state->corrupted++;
    state->fired++;
    return true;
  };
  if (writes) {
    HookableRegisters* set = &registers;
    registers.AddWriteHook(offset, [=](uint64_t, uint64_t) {
      // The write is already stored when the hook runs, so the flip is applied to the current
      // content, including what earlier hooks changed.
      if (take()) set->Set(offset, set->Get(offset) ^ flip);
    });
  } else {
    registers.AddReadHook(offset, [=](uint64_t value) { return take() ? value ^ flip : value; });
  }
  return id;
}

RegisterRules::RuleId RegisterRules::CorruptReads(HookableRegisters& registers, uint64_t offset,
                                                  uint64_t flip, uint64_t skip, uint64_t count) {
  return Corrupt(registers, offset, flip, skip, count, false);
}

RegisterRules::RuleId RegisterRules::CorruptWrites(HookableRegisters& registers, uint64_t offset,
                                                   uint64_t flip, uint64_t skip, uint64_t count) {
  return Corrupt(registers, offset, flip, skip, count, true);
}

// The state stays in the table, so Fired still answers for an ended rule; an unknown id is
// ignored.
void RegisterRules::End(RuleId id) {
  auto it = rules_.find(id);
  if (it == rules_.end()) return;
  it->second->active = false;
  if (it->second->action != 0) clock_.Cancel(it->second->action);
  it->second->action = 0;
}

uint64_t RegisterRules::Fired(RuleId id) const {
  auto it = rules_.find(id);
  return it == rules_.end() ? 0 : it->second->fired;
}

}  // namespace host
