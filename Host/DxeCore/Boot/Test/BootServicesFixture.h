// A boot services instance on a TestCoreContext, with notify functions run
// as their event's image and the end of boot services passed to the
// context. A test fails on any fault it did not take.

#pragma once

#include <Uefi.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "Host/DxeCore/Boot/BootServices.h"
#include "Host/DxeCore/Testing/TestCoreContext.h"

namespace host::dxe::testing {

inline EFI_GUID kProtocolA = {
    0x8A2D1C10, 0x51E4, 0x4B7A, {0x9C, 0x01, 0x3E, 0x55, 0x20, 0x11, 0xA0, 0x01}};
inline EFI_GUID kProtocolB = {
    0x8A2D1C10, 0x51E4, 0x4B7A, {0x9C, 0x01, 0x3E, 0x55, 0x20, 0x11, 0xA0, 0x02}};
inline EFI_GUID kProtocolC = {
    0x8A2D1C10, 0x51E4, 0x4B7A, {0x9C, 0x01, 0x3E, 0x55, 0x20, 0x11, 0xA0, 0x03}};
inline EFI_GUID kGroup = {
    0x8A2D1C10, 0x51E4, 0x4B7A, {0x9C, 0x01, 0x3E, 0x55, 0x20, 0x11, 0xB0, 0x01}};

class BootServicesTest : public ::testing::Test {
 protected:
  BootServicesTest() {
    bs.SetImageRunner([this](ImageId image, const std::function<void()>& body) {
      struct Restore {
        TestCoreContext& core;
        ImageId old;
        ~Restore() { core.SetRunningImage(old); }
      } restore{core, core.RunningImage()};
      core.SetRunningImage(image);
      body();
    });
    bs.SetOnExitBootServices([this] { core.SetBootServicesEnded(true); });
  }

  void TearDown() override {
    for (const Fault& fault : faults().All())
      ADD_FAILURE() << "unexpected fault: " << Describe(fault);
    faults().Clear();
  }

  FaultLog& faults() { return core.machine().faults(); }
  VirtualClock& clock() { return core.machine().clock(); }
  size_t Take(FaultKind kind) { return faults().Take(kind); }

  // A handle with one protocol on it, as an image handle or a controller.
  EFI_HANDLE NewHandle(EFI_GUID& protocol = kProtocolC, void* interface = nullptr) {
    EFI_HANDLE handle = nullptr;
    EXPECT_EQ(gBS->InstallProtocolInterface(&handle, &protocol, EFI_NATIVE_INTERFACE, interface),
              EFI_SUCCESS);
    return handle;
  }

  TestCoreContext core;
  BootServices bs{core};
  EFI_BOOT_SERVICES* gBS = bs.table();
};

// Calls of a notify function: the event, the running image and the TPL of
// each call, and the virtual time.
struct NotifyLog {
  struct Call {
    EFI_EVENT event;
    ImageId image;
    EFI_TPL tpl;
    uint64_t time_ns;
    int tag;
  };
  std::vector<Call> calls;
  // Run inside the notify function after the call is logged.
  std::function<void(EFI_EVENT)> then;
};

struct NotifyContext {
  NotifyLog* log;
  int tag;
};

inline VOID EFIAPI LoggingNotify(EFI_EVENT Event, VOID* Context) {
  auto* context = static_cast<NotifyContext*>(Context);
  BootServices& bs = BootServices::Current();
  context->log->calls.push_back(NotifyLog::Call{Event, bs.core().RunningImage(), bs.CurrentTpl(),
                                                bs.core().machine().clock().Now(), context->tag});
  if (context->log->then) context->log->then(Event);
}

}  // namespace host::dxe::testing
