// Virtual time. Nothing on the host sleeps: delays and counter reads move
// this clock forward, and actions that device models schedule fire, in time
// order, as it passes their due time.

#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>

namespace host {

class VirtualClock {
 public:
  using ActionId = uint64_t;

  uint64_t Now() const { return now_ns_; }

  // Moves time forward by delay_ns, running every action due on the way at
  // its own due time (Now() reads that time inside the action). Actions
  // scheduled by actions run too when they fall due before the end.
  void Advance(uint64_t delay_ns);
  void AdvanceTo(uint64_t time_ns);

  // Runs fn when time reaches when_ns (at once on the next advance if it is
  // already past). Actions due at the same time run in scheduling order.
  ActionId ScheduleAt(uint64_t when_ns, std::function<void()> fn, std::string name = {});
  ActionId ScheduleAfter(uint64_t delay_ns, std::function<void()> fn, std::string name = {});
  bool Cancel(ActionId id);
  bool Pending(ActionId id) const;

  // The due time of the next pending action, if any.
  std::optional<uint64_t> NextDue() const;
  // Moves time to the next pending action and runs it; false when none.
  bool RunNext();

  // The free-running performance counter.
  uint64_t CounterFrequency() const { return counter_hz_; }
  void SetCounterFrequency(uint64_t hz);
  // Reading the counter costs counter_read_cost_ns of virtual time, so a
  // loop that polls the counter without any delay still ends.
  uint64_t ReadCounter();
  // The counter at a virtual time: its start value (0 unless set) plus the
  // ticks since time 0, wrapping at 2^64.
  uint64_t CounterAt(uint64_t time_ns) const;
  // A test starts the counter near the top to see firmware cope with its wrap.
  void SetCounterStart(uint64_t value) { counter_start_ = value; }
  void SetCounterReadCost(uint64_t ns) { counter_read_cost_ns_ = ns; }

 private:
  struct Key {
    uint64_t due;
    ActionId id;  // ids grow, so equal due times keep scheduling order
    bool operator<(const Key& other) const {
      return due != other.due ? due < other.due : id < other.id;
    }
  };
  struct Action {
    std::function<void()> fn;
    std::string name;
  };

  uint64_t now_ns_ = 0;
  uint64_t counter_hz_ = 100'000'000;  // 100 MHz generic timer
  uint64_t counter_start_ = 0;
  uint64_t counter_read_cost_ns_ = 1'000;
  ActionId next_id_ = 1;
  bool advancing_ = false;
  std::map<Key, Action> actions_;
  std::map<ActionId, uint64_t> due_by_id_;
};

}  // namespace host
