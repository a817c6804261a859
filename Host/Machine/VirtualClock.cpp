/*
 * Keeps simulated time and runs actions as it passes their due times. Actions sit in a map ordered
 * by due time and id, with a second map from id to due time for Cancel and Pending; both must
 * change together. Advance, RunNext and ReadCounter all move time through AdvanceTo.
 */
#include "Host/Machine/VirtualClock.h"

#include <stdexcept>

namespace host {

void VirtualClock::Advance(uint64_t delay_ns) {
  uint64_t target = now_ns_ + delay_ns;
  // An unsigned sum below its start has wrapped, so time stops at the maximum instead.
  if (target < now_ns_) target = ~uint64_t{0};
  AdvanceTo(target);
}

void VirtualClock::AdvanceTo(uint64_t time_ns) {
  if (time_ns < now_ns_) return;
  if (advancing_) {
    // An action that delays (a device model calling back into firmware
    // that stalls) only moves the clock; the outer advance keeps order.
    now_ns_ = time_ns;
    return;
  }
  // An action may end the boot by throwing out of here; the clock must
  // still work for whoever catches it.
  struct Advancing {
    bool& flag;
    explicit Advancing(bool& f) : flag(f) { flag = true; }
    ~Advancing() { flag = false; }
  } advancing(advancing_);
  // The first entry is looked up afresh each pass, since an action may schedule or cancel others.
  while (!actions_.empty() && actions_.begin()->first.due <= time_ns) {
    // Taken out before it runs: it cannot run twice, even if it throws, and cancelling itself
    // simply returns false.
    auto node = actions_.extract(actions_.begin());
    due_by_id_.erase(node.key().id);
    // The action sees its own due time as now. One scheduled in the past, or overtaken by a nested
    // advance, must not turn the clock back.
    if (node.key().due > now_ns_) now_ns_ = node.key().due;
    node.mapped().fn();
  }
  if (time_ns > now_ns_) now_ns_ = time_ns;
}

VirtualClock::ActionId VirtualClock::ScheduleAt(uint64_t when_ns, std::function<void()> fn,
                                                std::string name) {
  // Ids only grow, so actions due at the same time run in the order they were scheduled.
  ActionId id = next_id_++;
  actions_.emplace(Key{when_ns, id}, Action{std::move(fn), std::move(name)});
  due_by_id_.emplace(id, when_ns);
  return id;
}

VirtualClock::ActionId VirtualClock::ScheduleAfter(uint64_t delay_ns, std::function<void()> fn,
                                                   std::string name) {
  return ScheduleAt(now_ns_ + delay_ns, std::move(fn), std::move(name));
}

bool VirtualClock::Cancel(ActionId id) {
  auto it = due_by_id_.find(id);
  if (it == due_by_id_.end()) return false;
  actions_.erase(Key{it->second, id});
  due_by_id_.erase(it);
  return true;
}

bool VirtualClock::Pending(ActionId id) const { return due_by_id_.count(id) != 0; }

std::optional<uint64_t> VirtualClock::NextDue() const {
  if (actions_.empty()) return std::nullopt;
  return actions_.begin()->first.due;
}

bool VirtualClock::RunNext() {
  auto due = NextDue();
  if (!due) return false;
  // AdvanceTo ignores times before now, so an overdue action would not run without this clamp.
  AdvanceTo(*due < now_ns_ ? now_ns_ : *due);
  return true;
}

void VirtualClock::SetCounterFrequency(uint64_t hz) {
  if (hz == 0) throw std::invalid_argument("counter frequency must not be 0");
  counter_hz_ = hz;
}

uint64_t VirtualClock::CounterAt(uint64_t time_ns) const {
  // The product needs 128 bits: at 100 MHz, 64 would overflow after about 184 seconds. The sum may
  // wrap, as a hardware counter does.
  return counter_start_ + static_cast<uint64_t>(static_cast<unsigned __int128>(time_ns) *
                                                counter_hz_ / 1'000'000'000u);
}

// Charges the cost first, which may run due actions, and then reports the counter at the new time.
uint64_t VirtualClock::ReadCounter() {
  Advance(counter_read_cost_ns_);
  return CounterAt(now_ns_);
}

}  // namespace host
