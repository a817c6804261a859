// Events, event groups, the TPL and its notify queues, and timers on the
// virtual clock.
//
// Notify functions wait in one queue per TPL, in the order they were
// signalled. Whenever the TPL is lowered (RestoreTPL, or the end of a
// service that signalled something) the queues above the new TPL are run,
// highest first, each at its own TPL. A timer expiry is an interrupt: it
// signals its event from inside whatever moved the clock and runs what the
// current TPL allows at once; while interrupts are masked the expiry waits
// until they are unmasked.

#include <Guid/EventGroup.h>

#include <algorithm>

#include "Host/DxeCore/Boot/BootServices.h"
#include "Host/DxeCore/Boot/Services.h"

namespace host::dxe {
namespace {

// The period of the system timer: a timer set to 0 fires on its next tick.
constexpr uint64_t kTickNs = 10'000'000;

// A type must equal one of these values as a whole. Combinations that are not listed, such as
// EVT_NOTIFY_WAIT with EVT_NOTIFY_SIGNAL, are refused. The 0 entry is a plain event with neither
// timer nor notify function.
constexpr UINT32 kEventTypes[] = {
    0,
    EVT_TIMER,
    EVT_NOTIFY_WAIT,
    EVT_NOTIFY_SIGNAL,
    EVT_TIMER | EVT_NOTIFY_WAIT,
    EVT_TIMER | EVT_NOTIFY_SIGNAL,
    EVT_RUNTIME | EVT_NOTIFY_SIGNAL,
    EVT_SIGNAL_EXIT_BOOT_SERVICES,
    EVT_SIGNAL_VIRTUAL_ADDRESS_CHANGE,
};

bool ValidEventType(UINT32 type) {
  return std::find(std::begin(kEventTypes), std::end(kEventTypes), type) != std::end(kEventTypes);
}

// The result is strictly later than now: 25,000,000 gives 30,000,000, and 20,000,000, exactly on a
// tick, also gives 30,000,000. A wait that advances to it therefore makes progress each time.
uint64_t NextTick(uint64_t now_ns) { return (now_ns / kTickNs + 1) * kTickNs; }

}  // namespace

//
// Lookup.
//

BootServices::Event* BootServices::LiveEvent(EFI_EVENT event) const {
  // The pointer is used as a lookup key and is not followed, so any value a caller passes can be
  // tested here.
  auto it = events_.find(event);
  return it != events_.end() ? it->second.get() : nullptr;
}

bool BootServices::IsEvent(EFI_EVENT event) const { return LiveEvent(event) != nullptr; }

// Returns null after reporting, so callers have only to turn null into an error. Closed events are
// kept in dead_events_, which lets the report tell a stale event from a pointer that was never
// one.
BootServices::Event* BootServices::ValidateEvent(EFI_EVENT event, const char* service) {
  if (Event* live = LiveEvent(event)) return live;
  std::string address = Hex(reinterpret_cast<uintptr_t>(event));
  std::string detail = event == nullptr                 ? "NULL event"
                       : dead_events_.count(event) != 0 ? "event " + address + " was closed"
                                                        : "not an event: " + address;
  Report(FaultKind::kService, service, detail);
  return nullptr;
}

//
// Creation and closing.
//

EFI_STATUS BootServices::CreateEventInternal(UINT32 type, EFI_TPL notify_tpl,
                                             EFI_EVENT_NOTIFY notify, const void* context,
                                             const EFI_GUID* group, EFI_EVENT* event,
                                             ImageId creator) {
  if (event == nullptr || !ValidEventType(type)) return EFI_INVALID_PARAMETER;
  std::optional<EFI_GUID> member_of;
  if (group != nullptr) {
    // The two old-style group types name their group themselves.
    if (type == EVT_SIGNAL_EXIT_BOOT_SERVICES || type == EVT_SIGNAL_VIRTUAL_ADDRESS_CHANGE) {
      return EFI_INVALID_PARAMETER;
    }
    member_of = *group;
    // Naming one of these groups by GUID gives the event the matching old-style type, whatever
    // type was passed. Both types include EVT_NOTIFY_SIGNAL, so the check below then demands a
    // notify function even if the caller passed type 0.
    if (SameGuid(*group, gEfiEventExitBootServicesGuid)) {
      type = EVT_SIGNAL_EXIT_BOOT_SERVICES;
    } else if (SameGuid(*group, gEfiEventVirtualAddressChangeGuid)) {
      type = EVT_SIGNAL_VIRTUAL_ADDRESS_CHANGE;
    }
  } else if (type == EVT_SIGNAL_EXIT_BOOT_SERVICES) {
    member_of = gEfiEventExitBootServicesGuid;
  } else if (type == EVT_SIGNAL_VIRTUAL_ADDRESS_CHANGE) {
    member_of = gEfiEventVirtualAddressChangeGuid;
  }
  if ((type & (EVT_NOTIFY_WAIT | EVT_NOTIFY_SIGNAL)) != 0) {
    // The notify TPL must lie strictly between TPL_APPLICATION (4) and TPL_HIGH_LEVEL (31), so 5
    // to 30 are accepted. It later serves as the index into queues_.
    if (notify == nullptr || notify_tpl <= TPL_APPLICATION || notify_tpl >= TPL_HIGH_LEVEL) {
      return EFI_INVALID_PARAMETER;
    }
  } else {
    // Without a notify bit, the caller's notify arguments are ignored instead of being checked.
    notify_tpl = 0;
    notify = nullptr;
    context = nullptr;
  }

  auto record = std::make_unique<Event>();
  // The number records creation order, which SignalGroupMembers uses to sort a group.
  record->seq = next_seq_++;
  record->type = type;
  record->notify_tpl = notify_tpl;
  record->notify = notify;
  record->context = const_cast<void*>(context);
  record->group = member_of;
  // The event is charged to the image that contains the notify function, which may differ from the
  // image that created it. RunNotify runs the function as this image. The creator is used only
  // where there is no function.
  record->image =
      notify != nullptr ? core_.ImageOfCode(reinterpret_cast<const void*>(notify)) : creator;
  // Taken before the record is moved into the map. This address is the EFI_EVENT the caller
  // receives, and also the key.
  Event* created = record.get();
  events_.emplace(created, std::move(record));
  *event = created;
  return EFI_SUCCESS;
}

EFI_STATUS BootServices::CloseEventInternal(Event* event) {
  // The event is taken out of the clock, the deferred expiries, its notify queue and its protocol
  // registrations first. A timer or queue entry left behind would later act on a closed event.
  CancelTimer(event);
  Unqueue(event);
  DropRegistrationsOf(event);
  // CheckEventInternal reads this flag to notice that a notify function closed the very event
  // being checked.
  event->closed = true;
  // The record stays allocated: a notify function may be closing its own
  // event, and a stale pointer must never name a newer event.
  auto node = events_.extract(event);
  dead_events_.insert(std::move(node));
  return EFI_SUCCESS;
}

//
// Signalling and the notify queues.
//

void BootServices::Queue(Event* event) {
  // An event waits in its queue at most once, however often it is signalled before its function
  // runs.
  if (event->queued) return;
  queues_[event->notify_tpl].push_back(event);
  event->queued = true;
}

void BootServices::Unqueue(Event* event) {
  if (!event->queued) return;
  auto& queue = queues_[event->notify_tpl];
  // The search finds the event because `queued` is true exactly while it stands in the queue of
  // its own notify TPL.
  queue.erase(std::find(queue.begin(), queue.end(), event));
  event->queued = false;
}

// Only marks and queues; no notify function runs here. The caller has to follow with
// RestoreInternal to run what the TPL allows. An event in a group signals the whole group, itself
// included.
void BootServices::SignalInternal(Event* event) {
  if (event->group) {
    SignalGroupMembers(*event->group);
    return;
  }
  // For an event outside any group, a second signal has no effect until the first has been
  // consumed: by dispatch for a signal event, by a check for the others.
  if (event->signaled) return;
  event->signaled = true;
  if ((event->type & EVT_NOTIFY_SIGNAL) != 0) Queue(event);
}

void BootServices::SignalGroupMembers(const EFI_GUID& group) {
  std::vector<Event*> members;
  for (const auto& [key, event] : events_) {
    if (event->group && SameGuid(*event->group, group)) members.push_back(event.get());
  }
  // The map is not ordered by creation, so the members are sorted by sequence number. Within one
  // TPL, the older event's function then runs first.
  std::sort(members.begin(), members.end(),
            [](const Event* a, const Event* b) { return a->seq < b->seq; });
  for (Event* member : members) {
    // Unlike a single event, a member that is already signalled still goes to Queue, which itself
    // drops the request if the member is waiting there.
    member->signaled = true;
    if ((member->type & EVT_NOTIFY_SIGNAL) != 0) Queue(member);
  }
}

void BootServices::SignalEventGroup(const EFI_GUID& group) {
  SignalGroupMembers(group);
  // Restoring to the level already in force changes nothing but runs whatever is now pending above
  // it.
  RestoreInternal(current_tpl_);
}

void BootServices::SetInterrupts(bool enabled) {
  // After ExitBootServices the interrupt mask is no longer the core's.
  if (!exited_) core_.machine().set_interrupts_enabled(enabled);
}

// Returns -1 when every queue is empty, hence the signed type.
int BootServices::HighestPendingTpl() const {
  for (int tpl = TPL_HIGH_LEVEL; tpl >= 0; tpl--) {
    if (!queues_[tpl].empty()) return tpl;
  }
  return -1;
}

EFI_TPL BootServices::RaiseInternal(EFI_TPL tpl) {
  EFI_TPL old = current_tpl_;
  // Interrupts are masked only on the step up into TPL_HIGH_LEVEL. Raising between lower levels
  // leaves them as they are.
  if (tpl >= TPL_HIGH_LEVEL && old < TPL_HIGH_LEVEL) SetInterrupts(false);
  current_tpl_ = tpl;
  return old;
}

// With events queued at 16 and 8, restoring to 4 runs the 16 queue, then the 8 queue, and then
// sets 4. Restoring to 8 runs only the 16 queue, because work at the target level itself has to
// wait. The highest level is looked up afresh on each pass, since a notify function may have
// queued more.
void BootServices::RestoreInternal(EFI_TPL tpl) {
  for (;;) {
    // Waiting expiries are signalled before the queues are looked at, so that their events take
    // part in the choice of the highest level.
    if (tpl < TPL_HIGH_LEVEL) DeliverDeferredExpiries();
    int pending = HighestPendingTpl();
    if (pending < 0 || static_cast<EFI_TPL>(pending) <= tpl) break;
    current_tpl_ = static_cast<EFI_TPL>(pending);
    if (current_tpl_ < TPL_HIGH_LEVEL) SetInterrupts(true);
    DispatchLevel(current_tpl_);
  }
  // Set only after the loop: until then the TPL is that of the queue being run.
  current_tpl_ = tpl;
  if (tpl < TPL_HIGH_LEVEL) SetInterrupts(true);
}

void BootServices::DispatchLevel(EFI_TPL tpl) {
  auto& queue = queues_[tpl];
  // Runs until the queue is empty, so an event queued at this level by one of the functions is
  // handled in the same call.
  while (!queue.empty()) {
    Event* event = queue.front();
    queue.pop_front();
    // Both flags are cleared before the function runs. It can then signal its own event again and
    // be queued for another run.
    event->queued = false;
    // A wait event stays signalled until CheckEvent or WaitForEvent sees it.
    if ((event->type & EVT_NOTIFY_SIGNAL) != 0) event->signaled = false;
    RunNotify(event);
    // `event` may be closed now; it is not touched again.
    if (current_tpl_ != tpl) {
      Report(FaultKind::kService, "RestoreTPL",
             "a notify function run at TPL " + std::to_string(tpl) + " returned at TPL " +
                 std::to_string(current_tpl_));
      // Puts the level back, so one function's missing restore does not change the TPL at which
      // the next one runs.
      current_tpl_ = tpl;
    }
  }
}

void BootServices::RunNotify(Event* event) {
  // The guard holds the address of the counter, not the event, because the function may close its
  // event. It counts down again however the call is left.
  struct DepthGuard {
    int* depth;
    ~DepthGuard() {
      if (depth != nullptr) --*depth;
    }
  } guard{nullptr};
  if (event->group && SameGuid(*event->group, gEfiEventExitBootServicesGuid)) {
    ++exit_notify_depth_;
    guard.depth = &exit_notify_depth_;
  }
  // The function and its context are copied out first and captured by value, so the call does not
  // depend on the record while it runs.
  EFI_EVENT_NOTIFY notify = event->notify;
  void* context = event->context;
  RunAs(event->image, [notify, event, context] { notify(event, context); });
}

//
// Timers.
//

EFI_STATUS BootServices::SetTimerInternal(Event* event, EFI_TIMER_DELAY type, UINT64 trigger_time) {
  if ((event->type & EVT_TIMER) == 0) return EFI_INVALID_PARAMETER;
  // The cast turns a negative value into a large one, so a single comparison rejects both ends.
  if (static_cast<UINT32>(type) > TimerRelative) return EFI_INVALID_PARAMETER;
  // Comes after the checks, so a rejected call leaves a running timer alone. A new setting
  // replaces the old one, including an expiry that has not been delivered yet.
  CancelTimer(event);
  if (type == TimerCancel) return EFI_SUCCESS;

  VirtualClock& clock = core_.machine().clock();
  uint64_t now = clock.Now();
  // The trigger time is in units of 100 ns: 10,000 becomes 1,000,000 ns, or 1 ms. A value too
  // large to multiply is held at the maximum.
  uint64_t delay_ns = trigger_time > ~0ull / 100 ? ~0ull : trigger_time * 100;
  if (trigger_time == 0) {
    // A periodic timer set to 0 fires on every tick, 10 ms apart.
    event->due_ns = NextTick(now);
    event->period_ns = type == TimerPeriodic ? kTickNs : 0;
  } else {
    // An unsigned sum smaller than `now` has wrapped, and the due time is then held at the
    // maximum.
    event->due_ns = now + delay_ns < now ? ~0ull : now + delay_ns;
    event->period_ns = type == TimerPeriodic ? delay_ns : 0;
  }
  event->timer = clock.ScheduleAt(
      event->due_ns, [this, event] { OnTimerExpired(event); },
      "timer event of " + core_.ImageName(event->image));
  return EFI_SUCCESS;
}

// May be called for an event with no timer running, since 0 stands for none. It does not undo a
// signal already given: the event stays signalled and a queued notify function still runs.
void BootServices::CancelTimer(Event* event) {
  if (event->timer != 0) core_.machine().clock().Cancel(event->timer);
  event->timer = 0;
  event->period_ns = 0;
  // The timer has already fired here but its signal is still held back, so the entry is removed
  // before it can be delivered.
  if (event->expiry_deferred) {
    deferred_expiries_.erase(
        std::find(deferred_expiries_.begin(), deferred_expiries_.end(), event));
    event->expiry_deferred = false;
  }
}

void BootServices::OnTimerExpired(Event* event) {
  // The scheduled action has just been used up, so its identifier must not be cancelled later.
  event->timer = 0;
  if (event->period_ns != 0) {
    // The next expiry keeps the phase of the first one, however late the
    // notify function of this one runs.
    event->due_ns += event->period_ns;
    // Scheduled before the event is signalled, so the notify function can cancel or change the
    // timer. With a first expiry at 30 ms and a period of 10 ms, the next are due at 40 and 50 ms.
    event->timer = core_.machine().clock().ScheduleAt(
        event->due_ns, [this, event] { OnTimerExpired(event); },
        "timer event of " + core_.ImageName(event->image));
  }
  if (!core_.machine().interrupts_enabled() || current_tpl_ >= TPL_HIGH_LEVEL) {
    // A periodic timer that expires several times while interrupts are masked is entered once, so
    // it gives one signal when they are unmasked.
    if (!event->expiry_deferred) {
      deferred_expiries_.push_back(event);
      event->expiry_deferred = true;
    }
    return;
  }
  // Expiries held back earlier are signalled first, so events of equal notify TPL are queued in
  // the order in which they expired.
  DeliverDeferredExpiries();
  SignalInternal(event);
  RestoreInternal(current_tpl_);
}

// Signals the events in expiry order but runs none of their functions; both callers do that
// afterwards in RestoreInternal. The flag is cleared first, so a later expiry can be deferred
// again.
void BootServices::DeliverDeferredExpiries() {
  while (!deferred_expiries_.empty()) {
    Event* event = deferred_expiries_.front();
    deferred_expiries_.pop_front();
    event->expiry_deferred = false;
    SignalInternal(event);
  }
}

void BootServices::StopAllTimers() {
  // CancelTimer leaves events_ itself unchanged, so the map can be walked while it is called.
  for (const auto& [key, event] : events_) CancelTimer(event.get());
  deferred_expiries_.clear();
}

//
// Checking and waiting.
//

EFI_STATUS BootServices::CheckEventInternal(Event* event) {
  // A signal event's state is consumed when its notify function is dispatched, so it cannot be
  // checked or waited for.
  if ((event->type & EVT_NOTIFY_SIGNAL) != 0) return EFI_INVALID_PARAMETER;
  if (!event->signaled && (event->type & EVT_NOTIFY_WAIT) != 0) {
    // A wait event's notify function is how it polls: run it (as far as the
    // TPL allows), then look again.
    Queue(event);
    // The function runs at once only if its notify TPL is above the current one. With both at 8 it
    // stays queued, and the check returns EFI_NOT_READY.
    RestoreInternal(current_tpl_);
    if (event->closed) return EFI_INVALID_PARAMETER;
  }
  if (event->signaled) {
    // A successful check consumes the signal, so a second one needs a new signal.
    event->signaled = false;
    return EFI_SUCCESS;
  }
  return EFI_NOT_READY;
}

EFI_STATUS BootServices::WaitForEventInternal(UINTN count, EFI_EVENT* events, UINTN* index) {
  if (count == 0 || events == nullptr) return EFI_INVALID_PARAMETER;
  if (current_tpl_ != TPL_APPLICATION) {
    Report(FaultKind::kService, "WaitForEvent",
           "called at TPL " + std::to_string(current_tpl_) + "; only TPL_APPLICATION may wait");
    return EFI_UNSUPPORTED;
  }
  Machine& machine = core_.machine();
  VirtualClock& clock = machine.clock();
  uint64_t start = clock.Now();
  // Each round checks the events in array order, and the first one that is ready wins. Later ones
  // are not looked at and keep their signals.
  for (;;) {
    bool polls = false;
    for (UINTN i = 0; i < count; i++) {
      // Validated again in every round, because a notify function that ran during the wait may
      // have closed one of the events.
      Event* event = ValidateEvent(events[i], "WaitForEvent");
      EFI_STATUS status = event != nullptr ? CheckEventInternal(event) : EFI_INVALID_PARAMETER;
      if (status != EFI_NOT_READY) {
        // The index is also set when an event is invalid, so the caller can tell which entry
        // caused the error.
        if (index != nullptr) *index = i;
        return status;
      }
      // `event` is not null here: a null one gave EFI_INVALID_PARAMETER and has returned above.
      if ((event->type & EVT_NOTIFY_WAIT) != 0) polls = true;
    }

    std::string hang;
    uint64_t now = clock.Now();
    std::optional<uint64_t> next = clock.NextDue();
    if (now - start > wait_limit_ns_) {
      hang = "WaitForEvent waited " + std::to_string((now - start) / 1'000'000) +
             " ms of virtual time for " + std::to_string(count) + " event(s) that never came";
    } else if (polls) {
      // The idle loop polls the wait events again on every timer tick.
      uint64_t tick = NextTick(now);
      // Goes to whichever comes first. At 12 ms with an action due at 15 ms the clock moves to 15;
      // with one due at 27 ms it moves to the tick at 20.
      clock.AdvanceTo(next && *next < tick ? *next : tick);
    } else if (!next) {
      hang = "WaitForEvent on " + std::to_string(count) +
             " event(s) with nothing scheduled that could signal them";
    } else {
      clock.RunNext();
      // If neither the time nor the next due time has changed, the clock made no progress, and the
      // loop would spin here forever.
      if (clock.Now() == now && clock.NextDue() == next) {
        hang = "WaitForEvent called where the clock cannot run its scheduled actions";
      }
    }
    if (!hang.empty()) {
      Report(FaultKind::kHang, "WaitForEvent", hang);
      machine.EndBoot(BootEndReason::kHang, hang);
    }
  }
}

//
// The table members.
//

EFI_TPL EFIAPI BootServices::Services::RaiseTPL(EFI_TPL NewTpl) {
  BootServices* self = Enter("RaiseTPL");
  // The return type has no room for an error, so a refused call returns a current TPL and leaves
  // the level unchanged.
  if (self == nullptr) return Current().current_tpl_;
  EFI_TPL current = self->current_tpl_;
  if (NewTpl > TPL_HIGH_LEVEL) {
    self->Report(FaultKind::kService, "RaiseTPL",
                 "TPL " + std::to_string(NewTpl) + " does not exist");
    return current;
  }
  if (NewTpl < current) {
    self->Report(FaultKind::kService, "RaiseTPL",
                 "RaiseTPL to " + std::to_string(NewTpl) + " is below the current TPL " +
                     std::to_string(current));
    return current;
  }
  return self->RaiseInternal(NewTpl);
}

VOID EFIAPI BootServices::Services::RestoreTPL(EFI_TPL OldTpl) {
  BootServices* self = Enter("RestoreTPL");
  if (self == nullptr) return;
  EFI_TPL current = self->current_tpl_;
  // Restoring to the current TPL is allowed and still runs anything pending above it.
  if (OldTpl > current || OldTpl < TPL_APPLICATION) {
    self->Report(FaultKind::kService, "RestoreTPL",
                 "RestoreTPL to " + std::to_string(OldTpl) + " from TPL " +
                     std::to_string(current) +
                     (OldTpl > current ? ": above the current TPL" : ": below TPL_APPLICATION"));
    return;
  }
  self->RestoreInternal(OldTpl);
}

EFI_STATUS EFIAPI BootServices::Services::CreateEvent(UINT32 Type, EFI_TPL NotifyTpl,
                                                      EFI_EVENT_NOTIFY NotifyFunction,
                                                      VOID* NotifyContext, EFI_EVENT* Event) {
  BootServices* self = Enter("CreateEvent");
  if (self == nullptr) return EFI_UNSUPPORTED;
  // Has to be taken in this function itself, where it gives the address in the code that called
  // the service. Inside a helper it would point back into the core.
  ImageId creator = self->core_.ImageOfCode(__builtin_return_address(0));
  self->CheckTpl("CreateEvent", TPL_HIGH_LEVEL - 1);
  return self->CreateEventInternal(Type, NotifyTpl, NotifyFunction, NotifyContext, nullptr, Event,
                                   creator);
}

EFI_STATUS EFIAPI BootServices::Services::CreateEventEx(UINT32 Type, EFI_TPL NotifyTpl,
                                                        EFI_EVENT_NOTIFY NotifyFunction,
                                                        CONST VOID* NotifyContext,
                                                        CONST EFI_GUID* EventGroup,
                                                        EFI_EVENT* Event) {
  BootServices* self = Enter("CreateEventEx");
  if (self == nullptr) return EFI_UNSUPPORTED;
  ImageId creator = self->core_.ImageOfCode(__builtin_return_address(0));
  self->CheckTpl("CreateEventEx", TPL_HIGH_LEVEL - 1);
  return self->CreateEventInternal(Type, NotifyTpl, NotifyFunction, NotifyContext, EventGroup,
                                   Event, creator);
}

EFI_STATUS EFIAPI BootServices::Services::SetTimer(EFI_EVENT Event, EFI_TIMER_DELAY Type,
                                                   UINT64 TriggerTime) {
  BootServices* self = Enter("SetTimer");
  if (self == nullptr) return EFI_UNSUPPORTED;
  BootServices::Event* event = self->ValidateEvent(Event, "SetTimer");
  if (event == nullptr) return EFI_INVALID_PARAMETER;
  return self->SetTimerInternal(event, Type, TriggerTime);
}

EFI_STATUS EFIAPI BootServices::Services::WaitForEvent(UINTN NumberOfEvents, EFI_EVENT* Event,
                                                       UINTN* Index) {
  BootServices* self = Enter("WaitForEvent");
  if (self == nullptr) return EFI_UNSUPPORTED;
  return self->WaitForEventInternal(NumberOfEvents, Event, Index);
}

EFI_STATUS EFIAPI BootServices::Services::SignalEvent(EFI_EVENT Event) {
  BootServices* self = Enter("SignalEvent");
  if (self == nullptr) return EFI_UNSUPPORTED;
  BootServices::Event* event = self->ValidateEvent(Event, "SignalEvent");
  if (event == nullptr) return EFI_INVALID_PARAMETER;
  self->SignalInternal(event);
  // For a caller at TPL 4, a notify function at 8 has run before SignalEvent returns. For a caller
  // at 8 it waits until the TPL is lowered.
  self->RestoreInternal(self->current_tpl_);
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI BootServices::Services::CloseEvent(EFI_EVENT Event) {
  BootServices* self = Enter("CloseEvent");
  if (self == nullptr) return EFI_UNSUPPORTED;
  BootServices::Event* event = self->ValidateEvent(Event, "CloseEvent");
  if (event == nullptr) return EFI_INVALID_PARAMETER;
  self->CheckTpl("CloseEvent", TPL_HIGH_LEVEL - 1);
  return self->CloseEventInternal(event);
}

EFI_STATUS EFIAPI BootServices::Services::CheckEvent(EFI_EVENT Event) {
  BootServices* self = Enter("CheckEvent");
  if (self == nullptr) return EFI_UNSUPPORTED;
  BootServices::Event* event = self->ValidateEvent(Event, "CheckEvent");
  if (event == nullptr) return EFI_INVALID_PARAMETER;
  return self->CheckEventInternal(event);
}

}  // namespace host::dxe
