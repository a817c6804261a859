// Events, groups and the TPL: who runs when, at what TPL and as which image;
// timers on virtual time; waiting.

#include <Guid/EventGroup.h>

#include <vector>

#include "Host/DxeCore/Boot/Test/BootServicesFixture.h"

namespace host::dxe::testing {
namespace {

// Drives the event services through the table on a virtual clock, so the order, TPL, image and
// time of each notify can be checked exactly. Create ties an event to a tag; LoggingNotify records
// each run in log and then calls log.then, the hook through which a test acts from inside a
// notify. Tests raise the TPL to let signals pile up and restore it to release them. A call that
// records a fault has to be followed by Take, because the fixture's TearDown fails on any fault
// left over.
EFI_BOOT_SERVICES* Bs() { return BootServices::Current().table(); }

// Clock times are in nanoseconds, while SetTimer takes kTimerMs: 10'000 units of 100 ns are the
// same 1'000'000 ns. Stall takes a third unit, microseconds, so 2'000 there is 2 ms.
constexpr uint64_t kMs = 1'000'000;
// TriggerTime units of 100 ns.
constexpr UINT64 kTimerMs = 10'000;

class EventTest : public BootServicesTest {
 protected:
  // Makes an event whose runs show up in log under tag. Each context has its own heap allocation
  // because the event is given its raw address, which must stay valid while contexts_ grows.
  EFI_EVENT Create(UINT32 type, EFI_TPL tpl, int tag, const EFI_GUID* group = nullptr) {
    contexts_.push_back(std::make_unique<NotifyContext>(NotifyContext{&log, tag}));
    EFI_EVENT event = nullptr;
    EXPECT_EQ(gBS->CreateEventEx(type, tpl, LoggingNotify, contexts_.back().get(), group, &event),
              EFI_SUCCESS);
    return event;
  }
  std::vector<int> Tags() const {
    std::vector<int> tags;
    for (const auto& call : log.calls) tags.push_back(call.tag);
    return tags;
  }

  NotifyLog log;

 private:
  std::vector<std::unique_ptr<NotifyContext>> contexts_;
};

TEST_F(EventTest, NotifiesRunHighestTplFirstAndInSignalOrderWithinOne) {
  EFI_EVENT callback_first = Create(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, 1);
  EFI_EVENT notify = Create(EVT_NOTIFY_SIGNAL, TPL_NOTIFY, 2);
  EFI_EVENT callback_second = Create(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, 3);
  EFI_EVENT between = Create(EVT_NOTIFY_SIGNAL, TPL_CALLBACK + 2, 4);

  // A notify runs only when its TPL is strictly above the current one, so at TPL_NOTIFY even the
  // event with a TPL_NOTIFY notify is held back.
  EFI_TPL old = gBS->RaiseTPL(TPL_NOTIFY);
  EXPECT_EQ(old, static_cast<EFI_TPL>(TPL_APPLICATION));
  gBS->SignalEvent(callback_second);
  gBS->SignalEvent(notify);
  gBS->SignalEvent(callback_first);
  gBS->SignalEvent(between);
  gBS->SignalEvent(callback_second);  // already pending: still once
  EXPECT_TRUE(log.calls.empty());
  gBS->RestoreTPL(old);

  // Tag 2 comes first at TPL_NOTIFY, then 4 at TPL_CALLBACK + 2. Tags 3 and 1 share TPL_CALLBACK
  // and run in signal order, not creation order; the repeated signal of tag 3 neither adds a run
  // nor moves it behind 1.
  EXPECT_EQ(Tags(), (std::vector<int>{2, 4, 3, 1}));
  EXPECT_EQ(log.calls[0].tpl, static_cast<EFI_TPL>(TPL_NOTIFY));
  EXPECT_EQ(log.calls[1].tpl, static_cast<EFI_TPL>(TPL_CALLBACK + 2));
  EXPECT_EQ(log.calls[3].tpl, static_cast<EFI_TPL>(TPL_CALLBACK));
  EXPECT_EQ(bs.CurrentTpl(), static_cast<EFI_TPL>(TPL_APPLICATION));
}

TEST_F(EventTest, NotifyRunsAtOnceOnlyBelowItsTpl) {
  struct Case {
    EFI_TPL current;
    EFI_TPL notify;
    bool at_once;
  };
  // Equal levels hold the notify back just as a higher current level does.
  const Case cases[] = {
      {TPL_APPLICATION, TPL_CALLBACK, true}, {TPL_CALLBACK, TPL_CALLBACK, false},
      {TPL_CALLBACK, TPL_NOTIFY, true},      {TPL_NOTIFY, TPL_CALLBACK, false},
      {TPL_HIGH_LEVEL, TPL_NOTIFY, false},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(::testing::Message() << "at " << test.current << ", notify " << test.notify);
    log.calls.clear();
    EFI_EVENT event = Create(EVT_NOTIFY_SIGNAL, test.notify, 0);
    EFI_TPL old = gBS->RaiseTPL(test.current);
    EXPECT_EQ(gBS->SignalEvent(event), EFI_SUCCESS);
    EXPECT_EQ(log.calls.size(), test.at_once ? 1u : 0u);
    gBS->RestoreTPL(old);
    // Held back or not, the notify has run exactly once by now: restoring to TPL_APPLICATION
    // releases a pending one and does not repeat one that already ran.
    ASSERT_EQ(log.calls.size(), 1u);
    EXPECT_EQ(log.calls[0].tpl, test.notify);
    gBS->CloseEvent(event);
  }
}

TEST_F(EventTest, RaiseAndRestoreMisuseChangesNothing) {
  EFI_TPL old = gBS->RaiseTPL(TPL_NOTIFY);
  // Raising to a lower level is refused and returns the level still in force. This and the
  // RestoreTPL to a higher level below make the two faults taken.
  EXPECT_EQ(gBS->RaiseTPL(TPL_CALLBACK), static_cast<EFI_TPL>(TPL_NOTIFY));
  EXPECT_EQ(bs.CurrentTpl(), static_cast<EFI_TPL>(TPL_NOTIFY));
  gBS->RestoreTPL(TPL_HIGH_LEVEL);
  EXPECT_EQ(bs.CurrentTpl(), static_cast<EFI_TPL>(TPL_NOTIFY));
  EXPECT_EQ(Take(FaultKind::kService), 2u);

  // TPL_HIGH_LEVEL masks interrupts; lowering it unmasks them.
  EFI_TPL notify = gBS->RaiseTPL(TPL_HIGH_LEVEL);
  EXPECT_FALSE(core.machine().interrupts_enabled());
  gBS->RestoreTPL(notify);
  EXPECT_TRUE(core.machine().interrupts_enabled());
  gBS->RestoreTPL(old);
  EXPECT_EQ(bs.CurrentTpl(), static_cast<EFI_TPL>(TPL_APPLICATION));
}

TEST_F(EventTest, NotifyFunctionRunsAsTheImageThatCreatedItsEvent) {
  core.SetRunningImage(3);
  EFI_EVENT event = Create(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, 0);
  void* buffer = nullptr;
  // Allocates from inside the notify, so that HeldBy can show whom the memory is charged to: image
  // 3, which created the event, not image 8, which signals it.
  log.then = [&](EFI_EVENT) { Bs()->AllocatePool(EfiBootServicesData, 32, &buffer); };
  core.SetRunningImage(8);
  gBS->SignalEvent(event);
  ASSERT_EQ(log.calls.size(), 1u);
  EXPECT_EQ(log.calls[0].image, 3u);
  EXPECT_EQ(core.RunningImage(), 8u);
  ASSERT_EQ(bs.HeldBy(3).size(), 1u);
  EXPECT_EQ(gBS->FreePool(buffer), EFI_SUCCESS);
}

TEST_F(EventTest, GroupSignalReachesEveryMemberAndSelfClosingMemberRunsOnce) {
  EFI_EVENT closer = Create(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, 1, &kGroup);
  Create(EVT_NOTIFY_SIGNAL, TPL_NOTIFY, 2, &kGroup);
  EFI_EVENT member = Create(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, 3, &kGroup);
  Create(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, 4);  // in no group
  log.then = [&](EFI_EVENT event) {
    if (event == closer) {
      EXPECT_EQ(Bs()->CloseEvent(event), EFI_SUCCESS);
    }
  };

  // Signalled twice before anything runs, then twice more one at a time.
  EFI_TPL old = gBS->RaiseTPL(TPL_NOTIFY);
  // This queues tags 1, 2 and 3. Signalling member then signals the whole group again, but all
  // three are still pending, so each runs once.
  bs.SignalEventGroup(kGroup);
  gBS->SignalEvent(member);
  gBS->RestoreTPL(old);
  EXPECT_EQ(Tags(), (std::vector<int>{2, 1, 3}));
  bs.SignalEventGroup(kGroup);
  gBS->SignalEvent(member);
  // With the closer gone, each of the two later signals reaches tags 2 and 3 only, which appends
  // 2, 3, 2, 3. Tag 4 never appears because its event is in no group.
  EXPECT_EQ(Tags(), (std::vector<int>{2, 1, 3, 2, 3, 2, 3}));

  // The handle is dead after the event closed itself; each of these two calls is refused and
  // records one fault.
  EXPECT_EQ(gBS->SignalEvent(closer), EFI_INVALID_PARAMETER);
  EXPECT_EQ(gBS->CloseEvent(closer), EFI_INVALID_PARAMETER);
  EXPECT_EQ(Take(FaultKind::kService), 2u);
}

TEST_F(EventTest, SelfClosingMemberSignalledAgainFromItsOwnNotifyRunsOnce) {
  EFI_EVENT closer = Create(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, 1, &kGroup);
  Create(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, 2, &kGroup);
  log.then = [&](EFI_EVENT event) {
    if (event != closer) return;
    // The closer is already running and so no longer pending, which lets this signal queue it
    // again. Closing it straight afterwards must remove that queued run, or the log would read 1,
    // 2, 1.
    BootServices::Current().SignalEventGroup(kGroup);
    Bs()->CloseEvent(event);
  };
  bs.SignalEventGroup(kGroup);
  // The other member ran once for both signals; the closer's second run was
  // dropped with its event.
  EXPECT_EQ(Tags(), (std::vector<int>{1, 2}));
}

TEST_F(EventTest, ExitBootServicesTypeJoinsTheExitBootServicesGroup) {
  EFI_EVENT old_style = nullptr;
  NotifyContext context{&log, 1};
  ASSERT_EQ(gBS->CreateEvent(EVT_SIGNAL_EXIT_BOOT_SERVICES, TPL_NOTIFY, LoggingNotify, &context,
                             &old_style),
            EFI_SUCCESS);
  Create(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, 2, &gEfiEventExitBootServicesGuid);
  // Belongs to a different group, so tag 3 must stay out of the log when boot services end.
  Create(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, 3, &gEfiEventReadyToBootGuid);
  EXPECT_EQ(bs.ExitBootServices(nullptr), EFI_SUCCESS);
  EXPECT_EQ(Tags(), (std::vector<int>{1, 2}));
}

TEST_F(EventTest, CreateEventRefusesBadArguments) {
  struct Case {
    const char* what;
    UINT32 type;
    EFI_TPL tpl;
    bool with_notify;
    const EFI_GUID* group;
  };
  // Each row is refused for the reason it names. The last shows that an event in the
  // ExitBootServices group must have a notify to run, as a plain event has none.
  const Case cases[] = {
      {"unknown type bit", EVT_NOTIFY_SIGNAL | 0x1000, TPL_CALLBACK, true, nullptr},
      {"wait and signal at once", EVT_NOTIFY_SIGNAL | EVT_NOTIFY_WAIT, TPL_CALLBACK, true, nullptr},
      {"notify without function", EVT_NOTIFY_SIGNAL, TPL_CALLBACK, false, nullptr},
      {"notify at TPL_APPLICATION", EVT_NOTIFY_WAIT, TPL_APPLICATION, true, nullptr},
      {"notify at TPL_HIGH_LEVEL", EVT_NOTIFY_SIGNAL, TPL_HIGH_LEVEL, true, nullptr},
      {"old group type with a group", EVT_SIGNAL_EXIT_BOOT_SERVICES, TPL_CALLBACK, true, &kGroup},
      {"plain event in the ExitBootServices group", 0, 0, false, &gEfiEventExitBootServicesGuid},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.what);
    EFI_EVENT event = nullptr;
    // Refused arguments here return an error without recording a fault, so no Take follows.
    EXPECT_EQ(gBS->CreateEventEx(test.type, test.tpl, test.with_notify ? LoggingNotify : nullptr,
                                 nullptr, test.group, &event),
              EFI_INVALID_PARAMETER);
  }
  EXPECT_EQ(gBS->CreateEvent(0, 0, nullptr, nullptr, nullptr), EFI_INVALID_PARAMETER);
}

TEST_F(EventTest, CheckEventOfEachKind) {
  EFI_EVENT signal = Create(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, 1);
  // An event of this type delivers its signal by running its notify, so it cannot be polled.
  EXPECT_EQ(gBS->CheckEvent(signal), EFI_INVALID_PARAMETER);

  EFI_EVENT plain = nullptr;
  ASSERT_EQ(gBS->CreateEvent(0, 0, nullptr, nullptr, &plain), EFI_SUCCESS);
  EXPECT_EQ(gBS->CheckEvent(plain), EFI_NOT_READY);
  gBS->SignalEvent(plain);
  EXPECT_EQ(gBS->CheckEvent(plain), EFI_SUCCESS);
  // The successful check above consumed the signal.
  EXPECT_EQ(gBS->CheckEvent(plain), EFI_NOT_READY);

  // A wait event polls through its notify function, which signals it on
  // the second look.
  EFI_EVENT wait = Create(EVT_NOTIFY_WAIT, TPL_NOTIFY, 2);
  // The first event is never signalled, so log holds only runs for the wait event, and a size of 2
  // means its second poll. The first check therefore finds no signal, and the second finds the one
  // set here.
  log.then = [&](EFI_EVENT event) {
    if (event == wait && log.calls.size() == 2) Bs()->SignalEvent(event);
  };
  EXPECT_EQ(gBS->CheckEvent(wait), EFI_NOT_READY);
  EXPECT_EQ(gBS->CheckEvent(wait), EFI_SUCCESS);
  EXPECT_EQ(log.calls.size(), 2u);
}

TEST_F(EventTest, PeriodicTimerKeepsItsPhase) {
  EFI_EVENT timer = Create(EVT_TIMER | EVT_NOTIFY_SIGNAL, TPL_CALLBACK, 0);
  // Each notify takes 300 us, which must not push the next expiry back.
  log.then = [&](EFI_EVENT) { Bs()->Stall(300); };
  // Starting at 0.25 ms gives the timer a phase that is not a multiple of its period, so the
  // expected times show that it counts from the SetTimer call.
  clock().Advance(250'000);
  ASSERT_EQ(gBS->SetTimer(timer, TimerPeriodic, 2 * kTimerMs), EFI_SUCCESS);
  gBS->Stall(7'000);
  std::vector<uint64_t> times;
  for (const auto& call : log.calls) times.push_back(call.time_ns);
  // Expiries are 0.25 ms plus multiples of 2 ms. Had the 300 us notify delayed the next one, the
  // second would come at 4.55 ms. The fourth, at 8.25 ms, lies beyond the stall.
  EXPECT_EQ(times, (std::vector<uint64_t>{2'250'000, 4'250'000, 6'250'000}));

  ASSERT_EQ(gBS->SetTimer(timer, TimerCancel, 0), EFI_SUCCESS);
  gBS->Stall(10'000);
  EXPECT_EQ(log.calls.size(), 3u);
}

TEST_F(EventTest, TimerOfZeroFiresOnTheNextSystemTick) {
  EFI_EVENT timer = Create(EVT_TIMER | EVT_NOTIFY_SIGNAL, TPL_CALLBACK, 0);
  clock().Advance(3 * kMs);
  ASSERT_EQ(gBS->SetTimer(timer, TimerPeriodic, 0), EFI_SUCCESS);
  // Runs from 3 ms to 28 ms and so crosses the ticks at 10 and 20 ms.
  gBS->Stall(25'000);
  ASSERT_EQ(log.calls.size(), 2u);
  EXPECT_EQ(log.calls[0].time_ns, 10 * kMs);
  EXPECT_EQ(log.calls[1].time_ns, 20 * kMs);

  // Replaces the periodic setting. From 28 ms the next tick is at 30 ms, and although the stall
  // goes on to 48 ms, the tick at 40 ms adds no call because a relative timer fires once.
  ASSERT_EQ(gBS->SetTimer(timer, TimerRelative, 0), EFI_SUCCESS);
  gBS->Stall(20'000);
  ASSERT_EQ(log.calls.size(), 3u);
  EXPECT_EQ(log.calls[2].time_ns, 30 * kMs);

  EFI_EVENT not_a_timer = Create(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, 1);
  EXPECT_EQ(gBS->SetTimer(not_a_timer, TimerRelative, 1), EFI_INVALID_PARAMETER);
  // The delay types are 0 to 2, so 3 is the first invalid value.
  EXPECT_EQ(gBS->SetTimer(timer, static_cast<EFI_TIMER_DELAY>(3), 1), EFI_INVALID_PARAMETER);
}

TEST_F(EventTest, ExpiryAtRaisedTplNotifiesAtRestore) {
  EFI_EVENT timer = Create(EVT_TIMER | EVT_NOTIFY_SIGNAL, TPL_CALLBACK, 0);
  ASSERT_EQ(gBS->SetTimer(timer, TimerRelative, kTimerMs), EFI_SUCCESS);
  EFI_TPL old = gBS->RaiseTPL(TPL_CALLBACK);
  gBS->Stall(2'000);
  EXPECT_TRUE(log.calls.empty());
  gBS->RestoreTPL(old);
  ASSERT_EQ(log.calls.size(), 1u);
  // The timer expired at 1 ms, but its notify waited for the restore and logs the time it ran, 2
  // ms.
  EXPECT_EQ(log.calls[0].time_ns, 2 * kMs);

  // With interrupts masked the timer itself waits: the event is not even
  // signalled until the TPL drops.
  EFI_EVENT plain = nullptr;
  ASSERT_EQ(gBS->CreateEvent(EVT_TIMER, 0, nullptr, nullptr, &plain), EFI_SUCCESS);
  ASSERT_EQ(gBS->SetTimer(plain, TimerRelative, kTimerMs), EFI_SUCCESS);
  old = gBS->RaiseTPL(TPL_HIGH_LEVEL);
  gBS->Stall(2'000);
  EXPECT_EQ(gBS->CheckEvent(plain), EFI_NOT_READY);
  gBS->RestoreTPL(old);
  EXPECT_EQ(gBS->CheckEvent(plain), EFI_SUCCESS);
}

TEST_F(EventTest, WaitForEventMovesTheClockToTheFirstTimer) {
  EFI_EVENT slow = nullptr;
  EFI_EVENT fast = nullptr;
  ASSERT_EQ(gBS->CreateEvent(EVT_TIMER, 0, nullptr, nullptr, &slow), EFI_SUCCESS);
  ASSERT_EQ(gBS->CreateEvent(EVT_TIMER, 0, nullptr, nullptr, &fast), EFI_SUCCESS);
  ASSERT_EQ(gBS->SetTimer(slow, TimerRelative, 50 * kTimerMs), EFI_SUCCESS);
  ASSERT_EQ(gBS->SetTimer(fast, TimerRelative, 5 * kTimerMs), EFI_SUCCESS);
  // A device action before either timer does not end the wait.
  bool device_ran = false;
  // Runs at 1 ms, so the wait has to step over it and go on to the timer at 5 ms.
  clock().ScheduleAfter(1 * kMs, [&] { device_ran = true; });

  EFI_EVENT events[] = {slow, fast};
  UINTN index = 99;
  ASSERT_EQ(gBS->WaitForEvent(2, events, &index), EFI_SUCCESS);
  EXPECT_EQ(index, 1u);
  EXPECT_EQ(clock().Now(), 5 * kMs);
  EXPECT_TRUE(device_ran);
  // Waiting clears the signal it reports.
  EXPECT_EQ(gBS->CheckEvent(fast), EFI_NOT_READY);

  EFI_TPL old = gBS->RaiseTPL(TPL_CALLBACK);
  EXPECT_EQ(gBS->WaitForEvent(1, &slow, &index), EFI_UNSUPPORTED);
  EXPECT_EQ(Take(FaultKind::kService), 1u);
  gBS->RestoreTPL(old);

  EFI_EVENT signal = Create(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, 0);
  // The first event is valid but unsignalled; the second is of the type that cannot be polled, and
  // Index names it.
  EFI_EVENT mixed[] = {slow, signal};
  EXPECT_EQ(gBS->WaitForEvent(2, mixed, &index), EFI_INVALID_PARAMETER);
  EXPECT_EQ(index, 1u);
}

TEST_F(EventTest, WaitForEventWithNothingToComeEndsTheBootAsHung) {
  EFI_EVENT never = nullptr;
  ASSERT_EQ(gBS->CreateEvent(0, 0, nullptr, nullptr, &never), EFI_SUCCESS);
  UINTN index = 0;
  // No timer or device action is scheduled, so nothing could ever signal the event. The wait ends
  // by an exception instead of returning, and a kHang fault is recorded as well.
  try {
    gBS->WaitForEvent(1, &never, &index);
    ADD_FAILURE() << "WaitForEvent returned";
  } catch (const BootEnded& ended) {
    EXPECT_EQ(ended.reason, BootEndReason::kHang);
  }
  EXPECT_EQ(Take(FaultKind::kHang), 1u);
}

TEST_F(EventTest, WaitThatOnlyPollsForeverHitsTheWaitLimit) {
  // A wait event could be signalled by its notify on any poll, so this wait is not hopeless from
  // the start as in the test above. Only the limit ends it, since log.then is empty and nothing
  // signals the event.
  bs.SetWaitLimit(100 * kMs);
  EFI_EVENT wait = Create(EVT_NOTIFY_WAIT, TPL_NOTIFY, 0);
  UINTN index = 0;
  EXPECT_THROW(gBS->WaitForEvent(1, &wait, &index), BootEnded);
  EXPECT_EQ(Take(FaultKind::kHang), 1u);
  // It polled on every system tick until then.
  EXPECT_GE(log.calls.size(), 10u);
  // With a tick of 10 ms, a limit of 100 ms allows about ten polls; the bound leaves two ticks of
  // slack.
  EXPECT_LE(clock().Now(), 120 * kMs);
}

}  // namespace
}  // namespace host::dxe::testing
