// The driver model on the wired core with the two binding fixture images:
// which driver ConnectController starts, recursion into children, exclusive
// opens taking a controller over, and Stop on disconnect and on unload
// leaving nothing of the driver behind.

#include <Library/PrintLib.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Host/DxeCore/Test/TestBoot.h"
#include "Tests/Images/ImageTest.h"

namespace host::dxe {
namespace {

using Boot = testing::TestBoot;
using Kind = BootServices::BindingCall::Kind;

// Load indexes this array with the slot, so the names must stand in the order of the
// ImageTestBindingA and ImageTestBindingB enumerators.
constexpr std::array<const char*, ImageTestBindingCount> kImages = {"BindingATestDxe",
                                                                   "BindingBTestDxe"};
constexpr UINT32 kByDriver = EFI_OPEN_PROTOCOL_BY_DRIVER;
// With EXCLUSIVE added, OpenProtocol first asks the core to disconnect whichever driver has the
// protocol open BY_DRIVER; plain kByDriver is refused instead.
constexpr UINT32 kExclusive = EFI_OPEN_PROTOCOL_BY_DRIVER | EFI_OPEN_PROTOCOL_EXCLUSIVE;

// A driver that manages handles carrying `binds` and marks each with the
// started protocol; CreatesChild makes it a bus driver with one child each.
IMAGE_TEST_BINDING Driver(const EFI_GUID& binds, UINT32 attributes = kByDriver,
                          UINT32 version = 0x10) {
  // Zeroing comes first, so assigning the result to a slot also clears its SupportedCalls,
  // StartCalls and BindingHandle. Tests that loop over cases need this: their expected counts are
  // per case.
  IMAGE_TEST_BINDING driver = {};
  driver.Version = version;
  driver.OpenAttributes = attributes;
  driver.Binds = binds;
  driver.EntryStatus = EFI_SUCCESS;
  driver.StopStatus = EFI_SUCCESS;
  return driver;
}

IMAGE_TEST_BINDING BusDriver(const EFI_GUID& binds) {
  IMAGE_TEST_BINDING driver = Driver(binds);
  driver.CreatesChild = TRUE;
  return driver;
}

// The %r format gives the status its UEFI text, so EFI_DEVICE_ERROR becomes "Device Error", the
// spelling the expected traces use.
std::string StatusName(EFI_STATUS status) {
  CHAR8 text[64];
  AsciiSPrint(text, sizeof(text), "%r", status);
  return text;
}

// The fixture and the driver images talk through `table`: a test fills the slots, BeginBoot
// publishes the table's address, Load runs an image's entry, and the images' counters and handles
// are read back from the same slots. What the core saw is read from its own records instead,
// through Trace, Holds and Installs.
class DriverBindingTest : public ::testing::Test {
 protected:
  DriverBindingTest() {
    // Both slots start as well-behaved drivers of the controller protocol, so a test sets only
    // what it wants different.
    for (IMAGE_TEST_BINDING& driver : table.Driver) driver = Driver(gImageTestControllerGuid);
  }

  // A boot whose binding images read `table`.
  void BeginBoot() {
    // The new Boot is built before the assignment destroys the old one. A test that boots more
    // than once therefore calls EndBoot first, so that two cores never share variables_ and rtc_.
    boot_ = std::make_unique<Boot>(variables_, rtc_, ++boots_);
    // Handles belong to one boot; a later boot may reuse a value, which must not inherit the old
    // name.
    names_.clear();
    EFI_GUID guid = gImageTestBindingGuid;
    // Only the address is installed, so later writes to `table` reach images that are already
    // loaded. This has to happen before the first Load.
    ASSERT_EQ(bs()->InstallConfigurationTable(&guid, &table), EFI_SUCCESS);
  }
  // Handles and record pointers from the boot are dead after this, while the counters in `table`
  // stay readable.
  void EndBoot() { boot_.reset(); }

  DxeCore& core() { return *boot_->core; }
  BootServices& boot() { return core().boot(); }
  EFI_BOOT_SERVICES* bs() { return boot().table(); }

  // The result is the image's entry status: with EntryStatus set to EFI_DEVICE_ERROR, Load returns
  // EFI_DEVICE_ERROR. The order of loads matters too, since it decides between bindings of equal
  // version.
  EFI_STATUS Load(IMAGE_TEST_BINDING_SLOT slot) { return core().Dispatch(kImages[slot]); }

  // A drives the controller "ctl" as a bus, B drives A's children; both are
  // loaded, nothing is connected yet.
  EFI_HANDLE BootBusAndChildDrivers() {
    table.Driver[ImageTestBindingA] = BusDriver(gImageTestControllerGuid);
    table.Driver[ImageTestBindingB] = Driver(gImageTestChildGuid);
    BeginBoot();
    // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
    // returns a value.
    EXPECT_EQ(Load(ImageTestBindingA), EFI_SUCCESS);
    EXPECT_EQ(Load(ImageTestBindingB), EFI_SUCCESS);
    return NewHandle("ctl");
  }
  // Null until the image has loaded, because Driver() zeroes the field. Tests must load first and
  // ask for the handle afterwards.
  EFI_HANDLE ImageHandle(IMAGE_TEST_BINDING_SLOT slot) { return table.Driver[slot].BindingHandle; }
  ImageId Id(IMAGE_TEST_BINDING_SLOT slot) {
    const ImageInfo* info = core().images().Find(ImageHandle(slot));
    // A handle that Find does not know yields kCoreImage, so Holds and Installs then look at what
    // belongs to the core.
    return info != nullptr ? info->id : kCoreImage;
  }

  // A handle carrying protocol, as the platform's bus code would make it.
  EFI_HANDLE NewHandle(const std::string& name, const EFI_GUID& protocol = gImageTestControllerGuid) {
    // A null handle asks for a new one. The interface is the address of marker_, which is not a
    // record, and the installer is kCoreImage, so Installs does not count it for a driver.
    EFI_HANDLE handle = nullptr;
    EXPECT_EQ(boot().InstallProtocol(&handle, protocol, &marker_, kCoreImage), EFI_SUCCESS);
    names_[handle] = name;
    return handle;
  }
  // The handles carrying protocol now, the children a bus driver made.
  std::vector<EFI_HANDLE> HandlesWith(const EFI_GUID& protocol) {
    std::vector<EFI_HANDLE> found;
    for (const auto& p : boot().Installed()) {
      if (SameGuid(p.protocol, protocol)) found.push_back(p.handle);
    }
    return found;
  }
  void Name(EFI_HANDLE handle, const std::string& name) { names_[handle] = name; }

  EFI_STATUS Connect(EFI_HANDLE controller, bool recursive = false,
                     std::vector<EFI_HANDLE> context = {}) {
    // UEFI wants the driver list ended by a null handle: {A} is passed as {A, null}. An empty list
    // goes as a null pointer, which leaves the choice to the core. The vector is a copy, so the
    // caller's list stays as it was.
    if (!context.empty()) context.push_back(nullptr);
    return bs()->ConnectController(controller, context.empty() ? nullptr : context.data(), nullptr,
                                   recursive);
  }

  // The record a driver installed on handle, or nullptr.
  const IMAGE_TEST_BINDING_RECORD* Record(EFI_HANDLE handle, const EFI_GUID& protocol) {
    // The cast is unchecked. It must not be used to read an interface that NewHandle installed,
    // since that one points at marker_.
    return static_cast<const IMAGE_TEST_BINDING_RECORD*>(boot().FindProtocol(handle, protocol));
  }
  bool Holds(IMAGE_TEST_BINDING_SLOT slot, const void* pointer) {
    auto held = boot().HeldBy(Id(slot));
    return std::any_of(held.begin(), held.end(), [&](const BootServices::Holding& h) {
      // Only the address is compared and the pointer is never followed, so a record that has been
      // freed can still be asked about.
      return h.address == reinterpret_cast<uint64_t>(pointer);
    });
  }
  bool Installs(IMAGE_TEST_BINDING_SLOT slot, const EFI_GUID& protocol) {
    auto installed = boot().Installed();
    return std::any_of(installed.begin(), installed.end(), [&](const auto& p) {
      return p.installer == Id(slot) && SameGuid(p.protocol, protocol);
    });
  }

  // The trace as "Start A ctl", "Stop A ctl [child]", with the status when
  // it is not EFI_SUCCESS.
  std::vector<std::string> Trace() {
    std::vector<std::string> lines;
    for (const auto& call : boot().BindingTrace()) {
      std::string line = call.kind == Kind::kStart ? "Start " : "Stop ";
      line += call.driver == Id(ImageTestBindingA)   ? "A"
              : call.driver == Id(ImageTestBindingB) ? "B"
                                                     : core().ImageName(call.driver);
      // Names are looked up when Trace is called, not when the driver was. A child can thus be
      // named after the connect that made it, and handles without a name print as "?".
      line += " " + NameOf(call.controller);
      if (!call.children.empty()) {
        line += " [";
        for (size_t i = 0; i < call.children.size(); i++) {
          line += (i != 0 ? " " : "") + NameOf(call.children[i]);
        }
        line += "]";
      }
      if (call.status != EFI_SUCCESS) line += ": " + StatusName(call.status);
      lines.push_back(line);
    }
    return lines;
  }

  // Declared before boot_, so it is destroyed after the core whose images hold its address.
  IMAGE_TEST_BINDINGS table = {};

 private:
  std::string NameOf(EFI_HANDLE handle) {
    auto it = names_.find(handle);
    return it != names_.end() ? it->second : "?";
  }

  VariableStore variables_;
  std::unique_ptr<RealTimeClock> rtc_;
  // Declared after variables_ and rtc_, so the core is gone before the store and the clock it was
  // given.
  std::unique_ptr<Boot> boot_;
  int boots_ = 0;
  std::map<EFI_HANDLE, std::string> names_;
  int marker_ = 0;
};

using Lines = std::vector<std::string>;

TEST_F(DriverBindingTest, SupportedChoosesTheControllerAndStartRunsOncePerController) {
  BeginBoot();
  ASSERT_EQ(Load(ImageTestBindingA), EFI_SUCCESS);
  const IMAGE_TEST_BINDING& a = table.Driver[ImageTestBindingA];
  EFI_HANDLE other = NewHandle("other", gImageTestChildGuid);
  EFI_HANDLE ctl = NewHandle("ctl");

  // The handle carries only the child protocol, which A does not bind: Supported is asked once and
  // refuses, so Start never runs.
  EXPECT_EQ(Connect(other), EFI_NOT_FOUND);
  EXPECT_EQ(a.SupportedCalls, 1u);
  EXPECT_EQ(a.StartCalls, 0u);

  ASSERT_EQ(Connect(ctl), EFI_SUCCESS);
  EXPECT_EQ(Trace(), Lines({"Start A ctl"}));
  const IMAGE_TEST_BINDING_RECORD* record = Record(ctl, gImageTestStartedGuid);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->Slot, ImageTestBindingA);
  EXPECT_TRUE(Holds(ImageTestBindingA, record)) << "Start's pool is the driver's";
  EXPECT_EQ(boot().BindingTrace()[0].driver, Id(ImageTestBindingA));

  // Connected already: Supported hears EFI_ALREADY_STARTED from OpenProtocol
  // and Start is not called again.
  EXPECT_EQ(Connect(ctl), EFI_NOT_FOUND);
  // One call for each Connect: one on "other" and two on "ctl".
  EXPECT_EQ(a.SupportedCalls, 3u);
  EXPECT_EQ(a.StartCalls, 1u);
  void* interface = nullptr;
  EXPECT_EQ(bs()->OpenProtocol(ctl, &gImageTestControllerGuid, &interface, ImageHandle(ImageTestBindingA),
                               ctl, kByDriver),
            EFI_ALREADY_STARTED);
  // The pointer began as null, so this shows that the interface is delivered even with
  // EFI_ALREADY_STARTED.
  EXPECT_NE(interface, nullptr);
  EXPECT_EQ(Trace(), Lines({"Start A ctl"}));
}

TEST_F(DriverBindingTest, RecursiveConnectReachesTheChildrenABusDriverMade) {
  EFI_HANDLE ctl = BootBusAndChildDrivers();

  ASSERT_EQ(Connect(ctl), EFI_SUCCESS);
  std::vector<EFI_HANDLE> children = HandlesWith(gImageTestChildGuid);
  ASSERT_EQ(children.size(), 1u);
  Name(children[0], "child");
  EXPECT_EQ(Trace(), Lines({"Start A ctl"})) << "without Recursive the child waits";

  // A has started already; the recursion still reaches its child.
  EXPECT_EQ(Connect(ctl, true), EFI_NOT_FOUND);
  EXPECT_EQ(Trace(), Lines({"Start A ctl", "Start B child"}));
  const IMAGE_TEST_BINDING_RECORD* record = Record(children[0], gImageTestStartedGuid);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->Slot, ImageTestBindingB);
}

TEST_F(DriverBindingTest, HigherVersionsGoFirstUnlessTheCallerNamesADriver) {
  struct Case {
    const char* what;
    UINT32 version_a;
    UINT32 version_b;
    std::vector<IMAGE_TEST_BINDING_SLOT> context;
    const char* started;
  };
  // In the last case A would win on version, 0x30 against 0x20, but the caller's list puts B
  // first. The tie at 0x10 goes to A because the loop loads A before B.
  const Case cases[] = {
      {"B's version is higher", 0x10, 0x20, {}, "Start B ctl"},
      {"A's version is higher", 0x30, 0x20, {}, "Start A ctl"},
      {"equal versions: install order", 0x10, 0x10, {}, "Start A ctl"},
      {"the caller names A", 0x10, 0x20, {ImageTestBindingA}, "Start A ctl"},
      {"the caller names B then A", 0x30, 0x20, {ImageTestBindingB, ImageTestBindingA},
       "Start B ctl"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.what);
    table.Driver[ImageTestBindingA] = Driver(gImageTestControllerGuid, kByDriver, test.version_a);
    table.Driver[ImageTestBindingB] = Driver(gImageTestControllerGuid, kByDriver, test.version_b);
    BeginBoot();
    ASSERT_EQ(Load(ImageTestBindingA), EFI_SUCCESS);
    ASSERT_EQ(Load(ImageTestBindingB), EFI_SUCCESS);
    EFI_HANDLE ctl = NewHandle("ctl");
    std::vector<EFI_HANDLE> context;
    // Cases store slots because the handles exist only after the loads of this boot.
    for (IMAGE_TEST_BINDING_SLOT slot : test.context) context.push_back(ImageHandle(slot));

    EXPECT_EQ(Connect(ctl, false, context), EFI_SUCCESS);
    EXPECT_EQ(Trace(), Lines({test.started}));
    // The other one was asked and found the controller taken.
    EXPECT_EQ(table.Driver[ImageTestBindingA].SupportedCalls, 1u);
    EXPECT_EQ(table.Driver[ImageTestBindingB].SupportedCalls, 1u);
    EndBoot();
  }
}

TEST_F(DriverBindingTest, AnExclusiveOpenTakesTheControllerFromAHolderThatStops) {
  struct Case {
    const char* what;
    EFI_STATUS holder_stop;
    EFI_STATUS connect;
    Lines trace;
    IMAGE_TEST_BINDING_SLOT manages;
  };
  // In the second case A's Stop fails, so B cannot get its exclusive open: no "Start B" follows
  // and the record on ctl is still A's.
  const Case cases[] = {
      {"the holder stops", EFI_SUCCESS, EFI_SUCCESS, {"Start A ctl", "Stop A ctl", "Start B ctl"},
       ImageTestBindingB},
      {"the holder will not let go", EFI_DEVICE_ERROR, EFI_NOT_FOUND,
       {"Start A ctl", "Stop A ctl: Device Error"}, ImageTestBindingA},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.what);
    table.Driver[ImageTestBindingA] = Driver(gImageTestControllerGuid);
    table.Driver[ImageTestBindingB] = Driver(gImageTestControllerGuid, kExclusive);
    BeginBoot();
    ASSERT_EQ(Load(ImageTestBindingA), EFI_SUCCESS);
    EFI_HANDLE ctl = NewHandle("ctl");
    // A must be managing ctl before B is loaded, otherwise there is no holder to displace.
    ASSERT_EQ(Connect(ctl), EFI_SUCCESS);
    const IMAGE_TEST_BINDING_RECORD* first = Record(ctl, gImageTestStartedGuid);
    ASSERT_NE(first, nullptr);

    // B comes later and wants the controller to itself.
    table.Driver[ImageTestBindingA].StopStatus = test.holder_stop;
    ASSERT_EQ(Load(ImageTestBindingB), EFI_SUCCESS);
    EXPECT_EQ(Connect(ctl), test.connect);
    EXPECT_EQ(Trace(), test.trace);
    const IMAGE_TEST_BINDING_RECORD* record = Record(ctl, gImageTestStartedGuid);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->Slot, test.manages);
    // Holds looks only at A's holdings, so the answer stays right even if B's record were given
    // the freed address.
    EXPECT_EQ(Holds(ImageTestBindingA, first), test.manages == ImageTestBindingA);

    // Whoever holds it now keeps it against the other's BY_DRIVER open.
    void* interface = nullptr;
    IMAGE_TEST_BINDING_SLOT other =
        test.manages == ImageTestBindingA ? ImageTestBindingB : ImageTestBindingA;
    // The open is plain BY_DRIVER even when the other is B, because an exclusive one would start
    // another takeover instead of being denied.
    EXPECT_EQ(bs()->OpenProtocol(ctl, &gImageTestControllerGuid, &interface, ImageHandle(other),
                                 ctl, kByDriver),
              EFI_ACCESS_DENIED);
    EndBoot();
  }
}

TEST_F(DriverBindingTest, DisconnectStopsChildrenFirstAndLeavesNothingOfTheDrivers) {
  EFI_HANDLE ctl = BootBusAndChildDrivers();
  ASSERT_EQ(Connect(ctl, true), EFI_SUCCESS);
  ASSERT_EQ(HandlesWith(gImageTestChildGuid).size(), 1u);
  EFI_HANDLE child = HandlesWith(gImageTestChildGuid)[0];
  Name(child, "child");
  const void* bus_record = Record(child, gImageTestChildGuid);
  const void* device_record = Record(child, gImageTestStartedGuid);
  // Shown as held beforehand, so that the checks after the disconnect prove a release.
  ASSERT_TRUE(Holds(ImageTestBindingA, bus_record));
  ASSERT_TRUE(Holds(ImageTestBindingB, device_record));

  // B holds the child, so A's Stop destroys the child only once the core
  // stopped B on it.
  EXPECT_EQ(bs()->DisconnectController(ctl, nullptr, nullptr), EFI_SUCCESS);
  // Calls are listed in the order they began. B's Stop runs inside A's first Stop, which names the
  // child; A's second Stop has no children and gives up ctl itself.
  EXPECT_EQ(Trace(), Lines({"Start A ctl", "Start B child", "Stop A ctl [child]", "Stop B child",
                            "Stop A ctl"}));
  // A handle lives as long as a protocol is installed on it, so both drivers' protocols must be
  // gone from the child.
  EXPECT_FALSE(boot().IsHandle(child));
  EXPECT_FALSE(Holds(ImageTestBindingA, bus_record));
  EXPECT_FALSE(Holds(ImageTestBindingB, device_record));
  EXPECT_FALSE(Installs(ImageTestBindingA, gImageTestChildGuid));
  EXPECT_FALSE(Installs(ImageTestBindingB, gImageTestStartedGuid));
  EFI_OPEN_PROTOCOL_INFORMATION_ENTRY* entries = nullptr;
  UINTN count = 0;
  ASSERT_EQ(bs()->OpenProtocolInformation(ctl, &gImageTestControllerGuid, &entries, &count),
            EFI_SUCCESS);
  EXPECT_EQ(count, 0u);
  // The list is allocated from pool for the caller, who frees it even though it has no entries.
  bs()->FreePool(entries);

  // Nothing manages it now; connecting again starts both afresh.
  EXPECT_EQ(bs()->DisconnectController(ctl, nullptr, nullptr), EFI_SUCCESS);
  EXPECT_EQ(Connect(ctl, true), EFI_SUCCESS);
  EXPECT_EQ(HandlesWith(gImageTestChildGuid).size(), 1u);
  EXPECT_TRUE(Installs(ImageTestBindingB, gImageTestStartedGuid));
}

TEST_F(DriverBindingTest, UnloadStopsTheDriverAndAFailedEntryLeavesNoBinding) {
  // Set before Load, since the entry point runs during it.
  table.Driver[ImageTestBindingB].EntryStatus = EFI_DEVICE_ERROR;
  BeginBoot();
  ASSERT_EQ(Load(ImageTestBindingA), EFI_SUCCESS);
  EXPECT_EQ(Load(ImageTestBindingB), EFI_DEVICE_ERROR);
  EXPECT_FALSE(Installs(ImageTestBindingB, gEfiDriverBindingProtocolGuid));
  // This counts handles whoever installed the protocol, so it does not depend on B's image still
  // being known.
  EXPECT_EQ(HandlesWith(gEfiDriverBindingProtocolGuid).size(), 1u) << "A's alone";

  EFI_HANDLE ctl = NewHandle("ctl");
  ASSERT_EQ(Connect(ctl), EFI_SUCCESS);
  const void* record = Record(ctl, gImageTestStartedGuid);
  ASSERT_TRUE(Holds(ImageTestBindingA, record));

  ASSERT_EQ(bs()->UnloadImage(ImageHandle(ImageTestBindingA)), EFI_SUCCESS);
  EXPECT_EQ(Trace(), Lines({"Start A ctl", "Stop A ctl"}));
  EXPECT_EQ(Record(ctl, gImageTestStartedGuid), nullptr);
  EXPECT_FALSE(Holds(ImageTestBindingA, record));
  EXPECT_TRUE(HandlesWith(gEfiDriverBindingProtocolGuid).empty());
  // The controller still exists and is free, but no binding is left to try.
  EXPECT_EQ(Connect(ctl), EFI_NOT_FOUND);
}

}  // namespace
}  // namespace host::dxe
