#include <Uefi.h>

#include <Guid/EventGroup.h>
#include <Library/UefiBootServicesTableLib.h>
#include <Library/UefiLib.h>
#include <Protocol/SimpleTextOut.h>

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Host/Testing/CapturedSerialPort.h"

namespace {

bool SameGuid(const EFI_GUID &a, const EFI_GUID &b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Just enough of the event and protocol services to watch what the
// library asks for: signal events whose notify function runs when they are
// signalled, protocol notify registrations that installs signal.
class FakeEventServices {
 public:
  struct Event {
    UINT32 Type;
    EFI_TPL Tpl;
    EFI_EVENT_NOTIFY Notify;
    VOID *Context;
    EFI_GUID Group;
    bool InGroup;
    bool Closed;
  };
  struct Install {
    EFI_HANDLE Handle;
    EFI_GUID Protocol;
    VOID *Interface;
  };

  FakeEventServices() {
    current_ = this;
    boot_.CreateEvent = CreateEvent;
    boot_.CreateEventEx = CreateEventEx;
    boot_.CloseEvent = CloseEvent;
    boot_.SignalEvent = SignalEvent;
    boot_.RegisterProtocolNotify = RegisterProtocolNotify;
    boot_.InstallProtocolInterface = InstallProtocolInterface;
    boot_.UninstallProtocolInterface = UninstallProtocolInterface;
    system_.Hdr.Revision = EFI_2_70_SYSTEM_TABLE_REVISION;
    system_.BootServices = &boot_;
    UefiBootServicesTableLibConstructor(this, &system_);
  }
  ~FakeEventServices() { current_ = nullptr; }

  EFI_SYSTEM_TABLE &system() { return system_; }
  Event &EventOf(EFI_EVENT e) { return *static_cast<Event *>(e); }
  size_t EventCount() const { return events_.size(); }
  const std::vector<Install> &Installed() const { return installed_; }
  int installs = 0;
  EFI_STATUS register_status = EFI_SUCCESS;

 private:
  static EFI_STATUS EFIAPI CreateEvent(UINT32 Type, EFI_TPL Tpl, EFI_EVENT_NOTIFY Notify,
                                       VOID *Context, EFI_EVENT *Out) {
    return CreateEventEx(Type, Tpl, Notify, Context, nullptr, Out);
  }
  static EFI_STATUS EFIAPI CreateEventEx(UINT32 Type, EFI_TPL Tpl, EFI_EVENT_NOTIFY Notify,
                                         CONST VOID *Context, CONST EFI_GUID *Group,
                                         EFI_EVENT *Out) {
    if ((Type & EVT_NOTIFY_SIGNAL) && Notify == nullptr) return EFI_INVALID_PARAMETER;
    auto event = std::make_unique<Event>(Event{Type, Tpl, Notify, const_cast<VOID *>(Context),
                                               Group ? *Group : EFI_GUID{}, Group != nullptr,
                                               false});
    *Out = event.get();
    current_->events_.push_back(std::move(event));
    return EFI_SUCCESS;
  }
  static EFI_STATUS EFIAPI CloseEvent(EFI_EVENT e) {
    current_->EventOf(e).Closed = true;
    return EFI_SUCCESS;
  }
  static EFI_STATUS EFIAPI SignalEvent(EFI_EVENT e) {
    Event &event = current_->EventOf(e);
    if (!event.Closed) event.Notify(e, event.Context);
    return EFI_SUCCESS;
  }
  static EFI_STATUS EFIAPI RegisterProtocolNotify(EFI_GUID *Protocol, EFI_EVENT e,
                                                  VOID **Registration) {
    if (EFI_ERROR(current_->register_status)) return current_->register_status;
    current_->notify_.push_back({*Protocol, e});
    *Registration = &current_->notify_.back();
    return EFI_SUCCESS;
  }
  static EFI_STATUS EFIAPI InstallProtocolInterface(EFI_HANDLE *Handle, EFI_GUID *Protocol,
                                                    EFI_INTERFACE_TYPE, VOID *Interface) {
    FakeEventServices &self = *current_;
    self.installs++;
    if (*Handle == nullptr) *Handle = &self.handles_.emplace_back();
    self.installed_.push_back({*Handle, *Protocol, Interface});
    for (auto &[guid, e] : self.notify_) {
      if (SameGuid(guid, *Protocol)) SignalEvent(e);
    }
    return EFI_SUCCESS;
  }
  static EFI_STATUS EFIAPI UninstallProtocolInterface(EFI_HANDLE Handle, EFI_GUID *Protocol,
                                                      VOID *Interface) {
    auto &list = current_->installed_;
    for (auto it = list.begin(); it != list.end(); ++it) {
      if (it->Handle == Handle && SameGuid(it->Protocol, *Protocol) && it->Interface == Interface) {
        list.erase(it);
        return EFI_SUCCESS;
      }
    }
    return EFI_NOT_FOUND;
  }

  static inline FakeEventServices *current_ = nullptr;
  EFI_BOOT_SERVICES boot_ = {};
  EFI_SYSTEM_TABLE system_ = {};
  std::vector<std::unique_ptr<Event>> events_;
  std::vector<std::pair<EFI_GUID, EFI_EVENT>> notify_;
  std::vector<Install> installed_;
  std::deque<int> handles_;
};

constexpr EFI_GUID kWidgetProtocolGuid = {
    0x1A2B3C4D, 0x0001, 0x4002, {0x80, 0x03, 0x00, 0x11, 0x22, 0x33, 0x44, 0x55}};
constexpr EFI_GUID kFlushNowGuid = {
    0x1A2B3C4D, 0x0002, 0x4002, {0x80, 0x03, 0x00, 0x11, 0x22, 0x33, 0x44, 0x66}};

struct NotifyLog {
  std::vector<VOID *> Contexts;
  static VOID EFIAPI Record(EFI_EVENT, VOID *Context) {
    static_cast<NotifyLog *>(Context)->Contexts.push_back(Context);
  }
};

class UefiLibTest : public ::testing::Test {
 protected:
  void SetUp() override { host::testing::ClearCapturedSerialOutput(); }
  FakeEventServices services;
};

TEST_F(UefiLibTest, ConfigurationTableIsFoundByGuidOrNotAtAll) {
  int Hob = 0, Dxe = 0;
  EFI_CONFIGURATION_TABLE Tables[] = {{kWidgetProtocolGuid, &Hob}, {kFlushNowGuid, &Dxe}};
  services.system().NumberOfTableEntries = 2;
  services.system().ConfigurationTable = Tables;

  VOID *Table = nullptr;
  EFI_GUID Guid = kFlushNowGuid;
  EXPECT_EQ(EfiGetSystemConfigurationTable(&Guid, &Table), EFI_SUCCESS);
  EXPECT_EQ(Table, &Dxe);

  Guid = gEfiEventReadyToBootGuid;
  EXPECT_EQ(EfiGetSystemConfigurationTable(&Guid, &Table), EFI_NOT_FOUND);
  EXPECT_EQ(Table, nullptr);
}

TEST_F(UefiLibTest, ReadyToBootEventJoinsTheGroupAndAlwaysHasANotifyFunction) {
  NotifyLog Log;
  EFI_EVENT Event = nullptr;
  ASSERT_EQ(EfiCreateEventReadyToBootEx(TPL_CALLBACK, NotifyLog::Record, &Log, &Event),
            EFI_SUCCESS);
  FakeEventServices::Event &Created = services.EventOf(Event);
  EXPECT_EQ(Created.Type, EVT_NOTIFY_SIGNAL);
  EXPECT_EQ(Created.Tpl, static_cast<EFI_TPL>(TPL_CALLBACK));
  EXPECT_TRUE(Created.InGroup && SameGuid(Created.Group, gEfiEventReadyToBootGuid));
  EXPECT_EQ(Created.Context, &Log);

  ASSERT_EQ(EfiCreateEventReadyToBootEx(TPL_NOTIFY, NULL, NULL, &Event), EFI_SUCCESS);
  EXPECT_EQ(services.EventOf(Event).Notify, EfiEventEmptyFunction);

  services.system().Hdr.Revision = EFI_1_10_SYSTEM_TABLE_REVISION;
  size_t Before = services.EventCount();
  EXPECT_EQ(EfiCreateEventReadyToBootEx(TPL_CALLBACK, NULL, NULL, &Event), EFI_UNSUPPORTED);
  EXPECT_EQ(services.EventCount(), Before);
}

TEST_F(UefiLibTest, ProtocolNotifyEventRunsOnceAtOnceThenOnEachInstall) {
  NotifyLog Log;
  VOID *Registration = nullptr;
  EFI_GUID Protocol = kWidgetProtocolGuid;
  EFI_EVENT Event =
      EfiCreateProtocolNotifyEvent(&Protocol, TPL_CALLBACK, NotifyLog::Record, &Log, &Registration);
  ASSERT_NE(Event, nullptr);
  EXPECT_NE(Registration, nullptr);
  EXPECT_EQ(Log.Contexts.size(), 1u) << "the initial pass";

  EFI_HANDLE Handle = nullptr;
  int Widget = 0;
  gBS->InstallProtocolInterface(&Handle, &Protocol, EFI_NATIVE_INTERFACE, &Widget);
  EXPECT_EQ(Log.Contexts.size(), 2u);

  // A registration that fails leaves no live event behind.
  services.register_status = EFI_OUT_OF_RESOURCES;
  Event =
      EfiCreateProtocolNotifyEvent(&Protocol, TPL_CALLBACK, NotifyLog::Record, &Log, &Registration);
  EXPECT_EQ(Event, nullptr);
  EXPECT_EQ(Log.Contexts.size(), 2u);
  EXPECT_NE(host::testing::CapturedSerialOutput().find("ASSERT_EFI_ERROR"), std::string::npos);
}

TEST_F(UefiLibTest, NamedEventReachesItsListenersAndLeavesNoProtocolBehind) {
  NotifyLog First, Second;
  VOID *Registration = nullptr;
  ASSERT_EQ(EfiNamedEventListen(&kFlushNowGuid, TPL_CALLBACK, NotifyLog::Record, &First,
                                &Registration),
            EFI_SUCCESS);
  EXPECT_NE(Registration, nullptr);
  ASSERT_EQ(EfiNamedEventListen(&kFlushNowGuid, TPL_NOTIFY, NotifyLog::Record, &Second, NULL),
            EFI_SUCCESS);
  EXPECT_TRUE(First.Contexts.empty()) << "listening alone signals nothing";

  EXPECT_EQ(EfiNamedEventSignal(&kFlushNowGuid), EFI_SUCCESS);
  EXPECT_EQ(EfiNamedEventSignal(&kFlushNowGuid), EFI_SUCCESS);
  EXPECT_EQ(First.Contexts, std::vector<VOID *>(2, &First));
  EXPECT_EQ(Second.Contexts, std::vector<VOID *>(2, &Second));
  EXPECT_EQ(services.installs, 2);
  EXPECT_TRUE(services.Installed().empty());
}

TEST_F(UefiLibTest, DriverBindingGoesOnItsHandleKnowingItsImage) {
  EFI_DRIVER_BINDING_PROTOCOL Binding = {};
  EFI_HANDLE Image = &Binding;  // any distinct value stands for the image handle
  ASSERT_EQ(EfiLibInstallDriverBinding(Image, &services.system(), &Binding, Image), EFI_SUCCESS);
  EXPECT_EQ(Binding.ImageHandle, Image);
  EXPECT_EQ(Binding.DriverBindingHandle, Image);
  ASSERT_EQ(services.Installed().size(), 1u);
  EXPECT_EQ(services.Installed()[0].Handle, Image);
  EXPECT_TRUE(SameGuid(services.Installed()[0].Protocol, gEfiDriverBindingProtocolGuid));
  EXPECT_EQ(services.Installed()[0].Interface, &Binding);

  // A NULL binding handle asks for a new one, which the binding then names.
  EFI_DRIVER_BINDING_PROTOCOL Second = {};
  ASSERT_EQ(EfiLibInstallDriverBinding(Image, &services.system(), &Second, NULL), EFI_SUCCESS);
  EXPECT_EQ(Second.ImageHandle, Image);
  ASSERT_NE(Second.DriverBindingHandle, nullptr);
  EXPECT_EQ(services.Installed().back().Handle, Second.DriverBindingHandle);
}

// A console output that keeps what it is given.
struct CapturingConsole {
  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL Protocol{};
  std::u16string Text;
  EFI_STATUS Answer = EFI_SUCCESS;

  CapturingConsole() { Protocol.OutputString = OutputString; }
  static EFI_STATUS EFIAPI OutputString(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *This, CONST CHAR16 *String) {
    auto *self = reinterpret_cast<CapturingConsole *>(This);
    self->Text += String;
    return self->Answer;
  }
};

TEST_F(UefiLibTest, PrintFormatsToTheConsoleAndCutsLongText) {
  CapturingConsole console;
  services.system().ConOut = &console.Protocol;
  EXPECT_EQ(Print(u"\r%s     (%d%%)", u"BIOS", 66), 15u);
  EXPECT_EQ(console.Text, u"\rBIOS     (66%)");

  console.Text.clear();
  std::u16string wide(400, u'x');
  EXPECT_EQ(Print(u"%s", wide.c_str()), UEFI_LIB_MAX_PRINT_LENGTH);
  EXPECT_EQ(console.Text, wide.substr(0, UEFI_LIB_MAX_PRINT_LENGTH));

  console.Answer = EFI_DEVICE_ERROR;
  EXPECT_EQ(Print(u"lost"), 0u);
  services.system().ConOut = nullptr;
  EXPECT_EQ(Print(u"no console"), 0u);
}

}  // namespace
