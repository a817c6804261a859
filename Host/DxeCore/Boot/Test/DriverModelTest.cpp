// The driver model's rules on the boot services alone: the open rules
// between drivers and exclusive users, and a binding called as its image
// at the caller's TPL, with the controller as it was in the trace. The
// whole flows (connect, exclusive take-over, stop) run with real images in
// Host/DxeCore/Test/DriverBindingTest.cpp.

#include <Protocol/DevicePath.h>
#include <Protocol/DriverBinding.h>

#include <cstring>
#include <vector>

#include "Host/DxeCore/Boot/Test/BootServicesFixture.h"

namespace host::dxe::testing {
namespace {

constexpr UINT32 kByDriver = EFI_OPEN_PROTOCOL_BY_DRIVER;
constexpr UINT32 kExclusiveDriver = EFI_OPEN_PROTOCOL_BY_DRIVER | EFI_OPEN_PROTOCOL_EXCLUSIVE;
constexpr UINT32 kExclusive = EFI_OPEN_PROTOCOL_EXCLUSIVE;
constexpr UINT32 kChild = EFI_OPEN_PROTOCOL_BY_CHILD_CONTROLLER;
constexpr UINT32 kGet = EFI_OPEN_PROTOCOL_GET_PROTOCOL;

using DriverModelTest = BootServicesTest;

TEST_F(DriverModelTest, OpenRulesBetweenDriversAndExclusiveUsers) {
  struct Case {
    const char* what;
    UINT32 first;       // by agent x
    bool same_agent;    // the second open is x's too, else y's
    bool other_target;  // the second open is for another controller
    UINT32 second;
    EFI_STATUS expected;
  };
  const Case cases[] = {
      {"BY_DRIVER again", kByDriver, true, false, kByDriver, EFI_ALREADY_STARTED},
      {"BY_DRIVER again, for another controller", kByDriver, true, true, kByDriver,
       EFI_ALREADY_STARTED},
      {"BY_DRIVER past another driver", kByDriver, false, false, kByDriver, EFI_ACCESS_DENIED},
      {"BY_DRIVER|EXCLUSIVE again", kExclusiveDriver, true, false, kExclusiveDriver,
       EFI_ALREADY_STARTED},
      {"BY_DRIVER past an exclusive driver", kExclusiveDriver, false, false, kByDriver,
       EFI_ACCESS_DENIED},
      {"EXCLUSIVE past a holder that has no binding to stop it", kByDriver, false, false,
       kExclusive, EFI_ACCESS_DENIED},
      {"EXCLUSIVE past an EXCLUSIVE", kExclusive, true, false, kExclusive, EFI_ACCESS_DENIED},
      {"GET past an EXCLUSIVE", kExclusive, false, false, kGet, EFI_SUCCESS},
      {"BY_DRIVER beside a child's open", kChild, false, false, kByDriver, EFI_SUCCESS},
  };
  int interface = 0;
  EFI_HANDLE x = NewHandle();
  EFI_HANDLE y = NewHandle();
  EFI_HANDLE other = NewHandle();
  for (const Case& test : cases) {
    SCOPED_TRACE(test.what);
    EFI_HANDLE controller = NewHandle(kProtocolA, &interface);
    void* got = nullptr;
    ASSERT_EQ(gBS->OpenProtocol(controller, &kProtocolA, &got, x,
                                test.first == kChild ? other : controller, test.first),
              EFI_SUCCESS);
    got = nullptr;
    EXPECT_EQ(gBS->OpenProtocol(controller, &kProtocolA, &got, test.same_agent ? x : y,
                                test.other_target ? other : controller, test.second),
              test.expected);
    // A driver that has it already is told where it is.
    bool handed = test.expected == EFI_SUCCESS || test.expected == EFI_ALREADY_STARTED;
    EXPECT_EQ(got, handed ? &interface : nullptr);
  }
}

// A binding made on the host: it manages every controller that carries
// kProtocolA and logs the image and TPL each of its calls ran at.
struct HostDriver {
  EFI_DRIVER_BINDING_PROTOCOL binding;  // first: This is the HostDriver
  struct Call {
    char what;  // 'S'upported, s'T'art
    ImageId image;
    EFI_TPL tpl;
  };
  std::vector<Call> calls;

  HostDriver() : binding{Supported, Start, Stop, 0x10, nullptr, nullptr} {}

  static HostDriver& Of(EFI_DRIVER_BINDING_PROTOCOL* This) {
    return *reinterpret_cast<HostDriver*>(This);
  }
  static void Log(EFI_DRIVER_BINDING_PROTOCOL* This, char what) {
    BootServices& bs = BootServices::Current();
    Of(This).calls.push_back({what, bs.core().RunningImage(), bs.CurrentTpl()});
  }
  static EFI_STATUS Open(EFI_DRIVER_BINDING_PROTOCOL* This, EFI_HANDLE Controller) {
    void* interface = nullptr;
    return BootServices::Current().table()->OpenProtocol(
        Controller, &kProtocolA, &interface, This->DriverBindingHandle, Controller, kByDriver);
  }
  static EFI_STATUS EFIAPI Supported(EFI_DRIVER_BINDING_PROTOCOL* This, EFI_HANDLE Controller,
                                     EFI_DEVICE_PATH_PROTOCOL*) {
    Log(This, 'S');
    EFI_STATUS status = Open(This, Controller);
    if (status == EFI_SUCCESS) {
      BootServices::Current().table()->CloseProtocol(Controller, &kProtocolA,
                                                     This->DriverBindingHandle, Controller);
    }
    return status;
  }
  static EFI_STATUS EFIAPI Start(EFI_DRIVER_BINDING_PROTOCOL* This, EFI_HANDLE Controller,
                                 EFI_DEVICE_PATH_PROTOCOL*) {
    Log(This, 'T');
    return Open(This, Controller);
  }
  static EFI_STATUS EFIAPI Stop(EFI_DRIVER_BINDING_PROTOCOL*, EFI_HANDLE, UINTN, EFI_HANDLE*) {
    return EFI_DEVICE_ERROR;
  }
};

TEST_F(DriverModelTest, BindingRunsAsItsImageAtTheCallersTplAndTheTraceKeepsTheController) {
  HostDriver driver;
  core.SetRunningImage(5);
  ASSERT_EQ(gBS->InstallProtocolInterface(&driver.binding.DriverBindingHandle,
                                          &gEfiDriverBindingProtocolGuid, EFI_NATIVE_INTERFACE,
                                          &driver.binding),
            EFI_SUCCESS);
  core.SetRunningImage(kCoreImage);

  // A PCI node and the end: the trace keeps the path and the protocols.
  const uint8_t path[] = {HARDWARE_DEVICE_PATH, HW_PCI_DP, 6, 0, 0, 3,
                          END_DEVICE_PATH_TYPE, END_ENTIRE_DEVICE_PATH_SUBTYPE, 4, 0};
  int interface = 0;
  EFI_HANDLE controller = nullptr;
  ASSERT_EQ(gBS->InstallMultipleProtocolInterfaces(&controller, &kProtocolA, &interface,
                                                   &gEfiDevicePathProtocolGuid,
                                                   const_cast<uint8_t*>(path), nullptr),
            EFI_SUCCESS);
  ASSERT_EQ(gBS->ConnectController(controller, nullptr, nullptr, FALSE), EFI_SUCCESS);
  ASSERT_EQ(driver.calls.size(), 2u);
  for (const HostDriver::Call& call : driver.calls) {
    EXPECT_EQ(call.image, 5u) << call.what;
    EXPECT_EQ(call.tpl, static_cast<EFI_TPL>(TPL_APPLICATION)) << call.what;
  }
  EXPECT_EQ(core.RunningImage(), kCoreImage);
  ASSERT_EQ(bs.BindingTrace().size(), 1u);
  const BootServices::BindingCall& start = bs.BindingTrace()[0];
  EXPECT_EQ(start.driver, 5u);
  EXPECT_EQ(start.controller, controller);
  EXPECT_EQ(start.status, EFI_SUCCESS);
  EXPECT_EQ(start.controller_path, std::vector<uint8_t>(path, path + sizeof path));
  ASSERT_EQ(start.controller_protocols.size(), 2u);
  EXPECT_TRUE(SameGuid(start.controller_protocols[0], kProtocolA));

  // Above TPL_CALLBACK the call is a fault; a Stop that fails leaves the
  // driver where it is.
  EFI_TPL old = gBS->RaiseTPL(TPL_NOTIFY);
  EXPECT_EQ(gBS->DisconnectController(controller, nullptr, nullptr), EFI_DEVICE_ERROR);
  gBS->RestoreTPL(old);
  EXPECT_EQ(Take(FaultKind::kService), 1u);
  EXPECT_EQ(gBS->DisconnectController(controller, driver.binding.DriverBindingHandle, nullptr),
            EFI_DEVICE_ERROR);
  EXPECT_EQ(gBS->UninstallMultipleProtocolInterfaces(controller, &kProtocolA, &interface,
                                                     nullptr),
            EFI_INVALID_PARAMETER);
  EXPECT_EQ(bs.FindProtocol(controller, kProtocolA), &interface);
}

}  // namespace
}  // namespace host::dxe::testing
