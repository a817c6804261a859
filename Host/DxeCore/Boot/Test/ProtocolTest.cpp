// The protocol database: installs and their notifications, all-or-nothing
// multiple installs, opens that keep an interface in place, the locate
// services and the search by device path.

#include <Protocol/DevicePath.h>

#include <cstring>
#include <functional>
#include <vector>

#include "Host/DxeCore/Boot/Test/BootServicesFixture.h"

namespace host::dxe::testing {
namespace {

// Builds handles with protocols on them, then checks what the services return and what the
// database lists afterwards. The interfaces are plain addresses, so a test can tell by pointer
// which install it was given. Notifications go through Watcher: Watch creates the event and its
// registration key, and TakeNewHandles empties the key on each signal. The device path tests put
// three nested paths on handles first and then search with queries made by the same builder. A
// path has to be complete before its pointer is handed out.
EFI_BOOT_SERVICES* Bs() { return BootServices::Current().table(); }

// Device paths built node by node.
class DevicePath {
 public:
  // Packs both values in host byte order behind the 4-byte node header, which makes a node of 12
  // bytes.
  DevicePath& Acpi(uint32_t hid, uint32_t uid) {
    uint8_t data[8];
    std::memcpy(data, &hid, 4);
    std::memcpy(data + 4, &uid, 4);
    return Node(ACPI_DEVICE_PATH, ACPI_DP, data, sizeof data);
  }
  DevicePath& Pci(uint8_t device, uint8_t function) {
    // The node stores the function before the device, the reverse of the argument order.
    uint8_t data[2] = {function, device};
    return Node(HARDWARE_DEVICE_PATH, HW_PCI_DP, data, sizeof data);
  }
  // Ends one instance but not the path: further nodes can follow and form the next instance.
  DevicePath& EndInstance() {
    return Node(END_DEVICE_PATH_TYPE, END_INSTANCE_DEVICE_PATH_SUBTYPE, nullptr, 0);
  }
  // Ends the whole path, and so has to be the last node added.
  DevicePath& End() {
    return Node(END_DEVICE_PATH_TYPE, END_ENTIRE_DEVICE_PATH_SUBTYPE, nullptr, 0);
  }
  // A node whose Length field says `length`, whatever it holds.
  DevicePath& Broken(uint16_t length) {
    // Appends 6 bytes whatever length says, with the low byte of the length first. The next node
    // therefore begins 6 bytes on, where a reader that trusts the length field would not look for
    // it.
    bytes_.insert(bytes_.end(), {HARDWARE_DEVICE_PATH, HW_PCI_DP, static_cast<uint8_t>(length),
                                 static_cast<uint8_t>(length >> 8), 0, 0});
    return *this;
  }

  // Points into the vector, so adding another node may move the bytes and leave this pointer
  // dangling. Take it once the path is finished, and keep the object alive as long as a handle
  // carries the path.
  EFI_DEVICE_PATH_PROTOCOL* get() {
    return reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL*>(bytes_.data());
  }
  uint8_t* at(size_t offset) { return bytes_.data() + offset; }

 private:
  DevicePath& Node(uint8_t type, uint8_t subtype, const uint8_t* data, size_t size) {
    // The length includes the 4 header bytes. Only its low byte is stored and the high byte is
    // written as 0, so a node must stay below 256 bytes in all.
    size_t length = 4 + size;
    bytes_.insert(bytes_.end(), {type, subtype, static_cast<uint8_t>(length), 0});
    // For end nodes data is null and size is 0, which is an empty range and adds nothing.
    bytes_.insert(bytes_.end(), data, data + size);
    return *this;
  }
  std::vector<uint8_t> bytes_;
};

// The node sizes are used to work out where a search should have stopped: 12 bytes here and 6 for
// a PCI node, the same as the builder writes.
constexpr size_t kAcpiNode = sizeof(ACPI_HID_DEVICE_PATH);
constexpr size_t kPciNode = sizeof(PCI_DEVICE_PATH);

// A protocol notify function as drivers write it: on each signal, take every
// new handle the key has.
struct Watcher {
  EFI_EVENT event = nullptr;
  // Filled in by RegisterProtocolNotify; it stands for a position in the sequence of installs and
  // is passed back to get the new ones.
  void* key = nullptr;
  // Counts runs of the notify function, which can differ from the number of handles: a run may
  // find none.
  int fired = 0;
  std::vector<EFI_HANDLE> seen;
  // Optional; runs inside the notify function, so it sees the database as it is at that moment.
  std::function<void(EFI_HANDLE)> check;
};

// Drains the key completely. Several installs can be waiting when the function runs, and taking
// just one handle would leave the rest until the next signal.
VOID EFIAPI TakeNewHandles(EFI_EVENT, VOID* Context) {
  auto* watcher = static_cast<Watcher*>(Context);
  watcher->fired++;
  for (;;) {
    EFI_HANDLE handle = nullptr;
    // Set again on each pass, because the service writes to it.
    UINTN size = sizeof handle;
    // There is room for one handle, and a key hands out one at a time. Any status but success ends
    // the loop; normally that is EFI_NOT_FOUND when nothing new is left.
    if (Bs()->LocateHandle(ByRegisterNotify, nullptr, watcher->key, &size, &handle) !=
        EFI_SUCCESS) {
      break;
    }
    watcher->seen.push_back(handle);
    if (watcher->check) watcher->check(handle);
  }
}

class ProtocolTest : public BootServicesTest {
 protected:
  // The event has to exist before it can be registered. Its context is the watcher's address, so
  // the watcher must live as long as the event can fire.
  void Watch(Watcher& watcher, EFI_GUID& protocol) {
    ASSERT_EQ(
        gBS->CreateEvent(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, TakeNewHandles, &watcher, &watcher.event),
        EFI_SUCCESS);
    ASSERT_EQ(gBS->RegisterProtocolNotify(&protocol, watcher.event, &watcher.key), EFI_SUCCESS);
  }

  // With a null handle the service makes a new one; otherwise the protocol is added to the handle
  // given. The check is an EXPECT because an ASSERT cannot be used in a function that returns a
  // value.
  EFI_HANDLE Install(EFI_GUID& protocol, void* interface, EFI_HANDLE handle = nullptr) {
    EXPECT_EQ(gBS->InstallProtocolInterface(&handle, &protocol, EFI_NATIVE_INTERFACE, interface),
              EFI_SUCCESS);
    return handle;
  }

  // Only their addresses are used, as three interfaces that can be told apart.
  int a = 1, b = 2, c = 3;
};

TEST_F(ProtocolTest, InstallMakesHandlesAndRecordsTheInstaller) {
  core.SetRunningImage(4);
  EFI_HANDLE handle = Install(kProtocolA, &a);
  ASSERT_NE(handle, nullptr);
  EXPECT_TRUE(bs.IsHandle(handle));
  // A handle holds a protocol once at most, so the second install is refused even though the
  // interface is a different one.
  EXPECT_EQ(gBS->InstallProtocolInterface(&handle, &kProtocolA, EFI_NATIVE_INTERFACE, &b),
            EFI_INVALID_PARAMETER);
  core.SetRunningImage(5);
  // Adding to an existing handle returns the same handle, while the installer is recorded per
  // protocol: image 4 for the first and image 5 for this one.
  EXPECT_EQ(Install(kProtocolB, &b, handle), handle);

  // Starts non-null, so the null after the failed lookup below shows that the service clears the
  // result.
  void* found = &c;
  EXPECT_EQ(gBS->HandleProtocol(handle, &kProtocolA, &found), EFI_SUCCESS);
  EXPECT_EQ(found, &a);
  EXPECT_EQ(gBS->HandleProtocol(handle, &kProtocolC, &found), EFI_UNSUPPORTED);
  EXPECT_EQ(found, nullptr);

  auto installed = bs.Installed();
  ASSERT_EQ(installed.size(), 2u);
  EXPECT_TRUE(SameGuid(installed[0].protocol, kProtocolA));
  EXPECT_EQ(installed[0].installer, 4u);
  EXPECT_EQ(installed[1].interface, &b);
  EXPECT_EQ(installed[1].installer, 5u);

  EFI_GUID** guids = nullptr;
  UINTN count = 0;
  ASSERT_EQ(gBS->ProtocolsPerHandle(handle, &guids, &count), EFI_SUCCESS);
  ASSERT_EQ(count, 2u);
  // The entries are pointers to GUIDs, not GUIDs. Only the array is the caller's pool, so one
  // FreePool is enough.
  EXPECT_TRUE(SameGuid(*guids[0], kProtocolA));
  EXPECT_TRUE(SameGuid(*guids[1], kProtocolB));
  EXPECT_EQ(gBS->FreePool(guids), EFI_SUCCESS);
}

TEST_F(ProtocolTest, HandleWithNoProtocolLeftDisappears) {
  EFI_HANDLE handle = Install(kProtocolA, &a);
  Install(kProtocolB, &b, handle);
  // Protocol and interface have to match as a pair: kProtocolA is there, but with &a and not &b.
  EXPECT_EQ(gBS->UninstallProtocolInterface(handle, &kProtocolA, &b), EFI_NOT_FOUND);
  EXPECT_EQ(gBS->UninstallProtocolInterface(handle, &kProtocolA, &a), EFI_SUCCESS);
  // One protocol is still left, and that keeps the handle valid.
  EXPECT_TRUE(bs.IsHandle(handle));
  EXPECT_EQ(gBS->UninstallProtocolInterface(handle, &kProtocolB, &b), EFI_SUCCESS);
  EXPECT_FALSE(bs.IsHandle(handle));

  // The stale handle is told apart from a new one and refused.
  EFI_HANDLE fresh = Install(kProtocolA, &a);
  EXPECT_NE(fresh, handle);
  void* found = nullptr;
  // The status says the handle itself is bad, unlike the EFI_UNSUPPORTED for a live handle without
  // the protocol, and the use is recorded as a fault.
  EXPECT_EQ(gBS->HandleProtocol(handle, &kProtocolA, &found), EFI_INVALID_PARAMETER);
  EXPECT_EQ(Take(FaultKind::kService), 1u);
}

TEST_F(ProtocolTest, TheInstallTraceKeepsWhatWasUninstalledAndReinstalled) {
  core.SetRunningImage(4);
  EFI_HANDLE handle = Install(kProtocolA, &a);
  // Swaps &a for &b on the same handle. The trace counts it as a second install and keeps the
  // first entry.
  ASSERT_EQ(gBS->ReinstallProtocolInterface(handle, &kProtocolA, &a, &b), EFI_SUCCESS);
  ASSERT_EQ(gBS->UninstallProtocolInterface(handle, &kProtocolA, &b), EFI_SUCCESS);
  // The list of current installs is empty while the trace still has both, so the two answer
  // different questions.
  EXPECT_TRUE(bs.Installed().empty());
  const auto& trace = bs.InstallTrace();
  ASSERT_EQ(trace.size(), 2u);
  EXPECT_EQ(trace[0].interface, &a);
  EXPECT_EQ(trace[1].interface, &b);
  EXPECT_EQ(trace[1].installer, 4u);
}

TEST_F(ProtocolTest, NotifyFiresOncePerInstallAndHandsEachNewHandleOnce) {
  Watcher early;
  Watch(early, kProtocolA);
  EFI_HANDLE first = Install(kProtocolA, &a);
  // The notify function has already run when Install returns, since the test runs below
  // TPL_CALLBACK. That is why the counts can be checked straight away.
  EXPECT_EQ(early.fired, 1);
  EXPECT_EQ(early.seen, std::vector<EFI_HANDLE>{first});

  // A key made now knows nothing of the install before it.
  Watcher late;
  Watch(late, kProtocolA);
  EFI_HANDLE second = Install(kProtocolA, &b);
  // Another protocol: neither key is registered for it, so no count moves.
  Install(kProtocolB, &c);
  EXPECT_EQ(early.fired, 2);
  EXPECT_EQ(early.seen, (std::vector<EFI_HANDLE>{first, second}));
  EXPECT_EQ(late.fired, 1);
  EXPECT_EQ(late.seen, std::vector<EFI_HANDLE>{second});

  // A reinstall is a new install to every key.
  EXPECT_EQ(gBS->ReinstallProtocolInterface(first, &kProtocolA, &a, &c), EFI_SUCCESS);
  EXPECT_EQ(early.fired, 3);
  EXPECT_EQ(early.seen, (std::vector<EFI_HANDLE>{first, second, first}));
  EXPECT_EQ(late.seen, (std::vector<EFI_HANDLE>{second, first}));
  // The interface is now &c, so naming the old &a finds nothing to replace, and no key fires.
  EXPECT_EQ(gBS->ReinstallProtocolInterface(first, &kProtocolA, &a, &b), EFI_NOT_FOUND);

  // Closing the event ends its key.
  ASSERT_EQ(gBS->CloseEvent(late.event), EFI_SUCCESS);
  Install(kProtocolA, &a);
  // The count had reached 2, with the second install and the reinstall, and stays there.
  EXPECT_EQ(late.fired, 2);
  EFI_HANDLE handle = nullptr;
  UINTN size = sizeof handle;
  // A key whose event is closed is refused as invalid and leaves a fault, instead of looking like
  // a key with nothing new.
  EXPECT_EQ(gBS->LocateHandle(ByRegisterNotify, nullptr, late.key, &size, &handle),
            EFI_INVALID_PARAMETER);
  EXPECT_EQ(Take(FaultKind::kService), 1u);
}

TEST_F(ProtocolTest, RegistrationKeyHandsOutInterfacesInInstallOrder) {
  EFI_EVENT event = nullptr;
  void* key = nullptr;
  // An event without a notify function: nothing takes the handles behind the test's back, so it
  // can empty the key step by step.
  ASSERT_EQ(gBS->CreateEvent(0, 0, nullptr, nullptr, &event), EFI_SUCCESS);
  ASSERT_EQ(gBS->RegisterProtocolNotify(&kProtocolA, event, &key), EFI_SUCCESS);
  EFI_HANDLE first = Install(kProtocolA, &a);
  EFI_HANDLE second = Install(kProtocolA, &b);
  EFI_HANDLE third = Install(kProtocolA, &c);
  // Three installs have signalled the event by now; signals do not add up, so one check reports
  // them.
  EXPECT_EQ(gBS->CheckEvent(event), EFI_SUCCESS);
  // Taken away before anyone looked: never handed out.
  ASSERT_EQ(gBS->UninstallProtocolInterface(second, &kProtocolA, &b), EFI_SUCCESS);

  // A buffer too small for the answer consumes nothing.
  EFI_HANDLE handle = nullptr;
  // Asks for the size only. Two installs are still waiting, but the answer is the room for one
  // handle, since a key gives out one at a time.
  UINTN size = 0;
  EXPECT_EQ(gBS->LocateHandle(ByRegisterNotify, nullptr, key, &size, nullptr),
            EFI_BUFFER_TOO_SMALL);
  EXPECT_EQ(size, sizeof(EFI_HANDLE));
  EXPECT_EQ(gBS->LocateHandle(ByRegisterNotify, nullptr, key, &size, &handle), EFI_SUCCESS);
  // The call that was too small did not use up the first install.
  EXPECT_EQ(handle, first);

  void* interface = nullptr;
  EXPECT_EQ(gBS->LocateProtocol(&kProtocolA, key, &interface), EFI_SUCCESS);
  // LocateProtocol moves the same key forward. The second install is gone, so the third one is
  // next and its interface is &c.
  EXPECT_EQ(interface, &c);
  // The key is used up, although the protocol is still on two handles.
  EXPECT_EQ(gBS->LocateProtocol(&kProtocolA, key, &interface), EFI_NOT_FOUND);
  EXPECT_EQ(interface, nullptr);
  // Without a key: the first interface installed.
  EXPECT_EQ(gBS->LocateProtocol(&kProtocolA, nullptr, &interface), EFI_SUCCESS);
  EXPECT_EQ(interface, &a);
  (void)third;
}

TEST_F(ProtocolTest, InstallMultipleIsAllOrNothing) {
  Watcher watcher;
  Watch(watcher, kProtocolA);
  DevicePath path;
  path.Acpi(0x0A0341D0, 0).End();
  EFI_HANDLE owner = Install(gEfiDevicePathProtocolGuid, path.get());
  EFI_HANDLE existing = Install(kProtocolB, &b);
  // A different interface for protocols given twice, so the refusal is about the protocol and not
  // about equal pointers.
  int other = 9;

  struct Case {
    const char* what;
    EFI_HANDLE start;
    // Takes the address of the handle, so the loop can check that a failed call leaves the
    // variable as it was.
    std::function<EFI_STATUS(EFI_HANDLE*)> call;
    EFI_STATUS expected;
  };
  // Each case begins with kProtocolA, which goes in without trouble, and fails on a later entry.
  // That way there is something to take back.
  const Case cases[] = {
      {"a protocol twice in the list", nullptr,
       [&](EFI_HANDLE* handle) {
         return gBS->InstallMultipleProtocolInterfaces(handle, &kProtocolA, &a, &kProtocolC, &c,
                                                       &kProtocolA, &other, nullptr);
       },
       EFI_INVALID_PARAMETER},
      {"a device path another handle has", nullptr,
       [&](EFI_HANDLE* handle) {
         return gBS->InstallMultipleProtocolInterfaces(
             handle, &kProtocolA, &a, &gEfiDevicePathProtocolGuid, path.get(), nullptr);
       },
       EFI_ALREADY_STARTED},
      {"a protocol the handle has", existing,
       [&](EFI_HANDLE* handle) {
         return gBS->InstallMultipleProtocolInterfaces(handle, &kProtocolA, &a, &kProtocolB, &other,
                                                       nullptr);
       },
       EFI_INVALID_PARAMETER},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.what);
    size_t before = bs.Installed().size();
    EFI_HANDLE handle = test.start;
    EXPECT_EQ(test.call(&handle), test.expected);
    // A handle made for the failed call must not reach the caller: a null start stays null.
    EXPECT_EQ(handle, test.start);
    EXPECT_EQ(bs.Installed().size(), before);
  }
  // The notify function ran for each install of A, and found none of them.
  EXPECT_EQ(watcher.fired, 3);
  // The signals went out, but the installs had been taken back before the notify function looked,
  // so no half-finished handle was seen.
  EXPECT_TRUE(watcher.seen.empty());
  EXPECT_TRUE(bs.IsHandle(owner));

  // When all go in, the notify function sees the whole set.
  bool had_c = false;
  watcher.check = [&](EFI_HANDLE handle) {
    void* interface = nullptr;
    // kProtocolC comes after kProtocolA in the list. If the notify function ran as soon as the
    // first one was in, this would be false.
    had_c = Bs()->HandleProtocol(handle, &kProtocolC, &interface) == EFI_SUCCESS;
  };
  EFI_HANDLE handle = nullptr;
  EXPECT_EQ(
      gBS->InstallMultipleProtocolInterfaces(&handle, &kProtocolA, &a, &kProtocolC, &c, nullptr),
      EFI_SUCCESS);
  EXPECT_EQ(watcher.seen, std::vector<EFI_HANDLE>{handle});
  EXPECT_TRUE(had_c);
}

TEST_F(ProtocolTest, UninstallMultipleIsAllOrNothing) {
  EFI_HANDLE handle = nullptr;
  ASSERT_EQ(
      gBS->InstallMultipleProtocolInterfaces(&handle, &kProtocolA, &a, &kProtocolB, &b, nullptr),
      EFI_SUCCESS);
  // The second pair has the wrong interface. The status is EFI_INVALID_PARAMETER, where the single
  // uninstall answers EFI_NOT_FOUND.
  EXPECT_EQ(
      gBS->UninstallMultipleProtocolInterfaces(handle, &kProtocolA, &a, &kProtocolB, &c, nullptr),
      EFI_INVALID_PARAMETER);
  // kProtocolA matched and stood first in the list, yet it is still in place with its old
  // interface.
  EXPECT_EQ(bs.FindProtocol(handle, kProtocolA), &a);
  EXPECT_EQ(bs.FindProtocol(handle, kProtocolB), &b);
  EXPECT_EQ(
      gBS->UninstallMultipleProtocolInterfaces(handle, &kProtocolA, &a, &kProtocolB, &b, nullptr),
      EFI_SUCCESS);
  // With both protocols gone the handle goes too, as it does after single uninstalls.
  EXPECT_FALSE(bs.IsHandle(handle));
}

TEST_F(ProtocolTest, ByDriverOpenKeepsTheInterfaceInPlace) {
  EFI_HANDLE controller = Install(kProtocolA, &a);
  EFI_HANDLE driver = NewHandle();
  EFI_HANDLE rival = NewHandle();
  void* interface = nullptr;

  // A plain look by the same agent comes first; it neither blocks the BY_DRIVER open that follows
  // nor is replaced by it.
  ASSERT_EQ(gBS->OpenProtocol(controller, &kProtocolA, &interface, driver, controller,
                              EFI_OPEN_PROTOCOL_GET_PROTOCOL),
            EFI_SUCCESS);
  ASSERT_EQ(gBS->OpenProtocol(controller, &kProtocolA, &interface, driver, controller,
                              EFI_OPEN_PROTOCOL_BY_DRIVER),
            EFI_SUCCESS);
  EXPECT_EQ(interface, &a);
  // Cleared so that the check below shows the interface is returned even with EFI_ALREADY_STARTED.
  interface = nullptr;
  EXPECT_EQ(gBS->OpenProtocol(controller, &kProtocolA, &interface, driver, controller,
                              EFI_OPEN_PROTOCOL_BY_DRIVER),
            EFI_ALREADY_STARTED);
  EXPECT_EQ(interface, &a);
  // The same request gets another answer by who asks: the holder hears that it already started, a
  // rival is denied.
  EXPECT_EQ(gBS->OpenProtocol(controller, &kProtocolA, &interface, rival, controller,
                              EFI_OPEN_PROTOCOL_BY_DRIVER),
            EFI_ACCESS_DENIED);
  // An exclusive open would first have to make the driver let go, which cannot be done here, so it
  // is denied.
  EXPECT_EQ(gBS->OpenProtocol(controller, &kProtocolA, &interface, rival, nullptr,
                              EFI_OPEN_PROTOCOL_EXCLUSIVE),
            EFI_ACCESS_DENIED);

  // The holder has no driver binding, so nothing can stop it.
  EXPECT_EQ(gBS->UninstallProtocolInterface(controller, &kProtocolA, &a), EFI_ACCESS_DENIED);
  EXPECT_EQ(gBS->ReinstallProtocolInterface(controller, &kProtocolA, &a, &b), EFI_ACCESS_DENIED);
  EXPECT_EQ(gBS->ConnectController(controller, nullptr, nullptr, TRUE), EFI_NOT_FOUND);
  // With no driver named, the attempt to stop the holder fails with EFI_DEVICE_ERROR. Naming the
  // holder, as the next line does, is an invalid parameter because it has no driver binding.
  EXPECT_EQ(gBS->DisconnectController(controller, nullptr, nullptr), EFI_DEVICE_ERROR);
  EXPECT_EQ(gBS->DisconnectController(controller, driver, nullptr), EFI_INVALID_PARAMETER);

  core.SetRunningImage(6);
  EFI_OPEN_PROTOCOL_INFORMATION_ENTRY* entries = nullptr;
  UINTN count = 0;
  ASSERT_EQ(gBS->OpenProtocolInformation(controller, &kProtocolA, &entries, &count), EFI_SUCCESS);
  // Two opens are listed in the order they were made; the refused attempts left no entry.
  ASSERT_EQ(count, 2u);
  EXPECT_EQ(entries[0].Attributes, EFI_OPEN_PROTOCOL_GET_PROTOCOL);
  EXPECT_EQ(entries[1].Attributes, EFI_OPEN_PROTOCOL_BY_DRIVER);
  EXPECT_EQ(entries[1].AgentHandle, driver);
  EXPECT_EQ(entries[1].ControllerHandle, controller);
  // The repeated BY_DRIVER open was refused and did not raise the count.
  EXPECT_EQ(entries[1].OpenCount, 1u);
  // The list is pool memory charged to the image that asked for it, so that image has to free it.
  ASSERT_EQ(bs.HeldBy(6).size(), 1u);
  EXPECT_EQ(bs.HeldBy(6)[0].address, reinterpret_cast<uint64_t>(entries));
  EXPECT_EQ(gBS->FreePool(entries), EFI_SUCCESS);

  // Closing drops every open of that agent on that controller.
  EXPECT_EQ(gBS->CloseProtocol(controller, &kProtocolA, driver, controller), EFI_SUCCESS);
  // The first close removed both the GET_PROTOCOL and the BY_DRIVER open, so there is nothing left
  // to close.
  EXPECT_EQ(gBS->CloseProtocol(controller, &kProtocolA, driver, controller), EFI_NOT_FOUND);
  EXPECT_EQ(gBS->DisconnectController(controller, nullptr, nullptr), EFI_SUCCESS);
  // Opens that only look at the interface do not hold it.
  ASSERT_EQ(gBS->OpenProtocol(controller, &kProtocolA, &interface, rival, nullptr,
                              EFI_OPEN_PROTOCOL_GET_PROTOCOL),
            EFI_SUCCESS);
  // The rival's GET_PROTOCOL open is still on record, and the uninstall goes through all the same.
  EXPECT_EQ(gBS->UninstallProtocolInterface(controller, &kProtocolA, &a), EFI_SUCCESS);
}

TEST_F(ProtocolTest, OpenProtocolChecksAgentControllerAndAttributes) {
  EFI_HANDLE handle = Install(kProtocolA, &a);
  EFI_HANDLE agent = NewHandle();
  EFI_HANDLE controller = NewHandle(kProtocolB);
  struct Case {
    const char* what;
    UINT32 attributes;
    EFI_HANDLE agent;
    EFI_HANDLE controller;
    // Tells the loop whether to pass a place for the interface or null.
    bool with_interface;
    EFI_STATUS expected;
  };
  // The order matters for the end: the last case succeeds and leaves a child controller's open
  // behind, which the final uninstall runs into.
  const Case cases[] = {
      {"BY_DRIVER without agent", EFI_OPEN_PROTOCOL_BY_DRIVER, nullptr, controller, true,
       EFI_INVALID_PARAMETER},
      {"BY_DRIVER without controller", EFI_OPEN_PROTOCOL_BY_DRIVER, agent, nullptr, true,
       EFI_INVALID_PARAMETER},
      {"EXCLUSIVE without agent", EFI_OPEN_PROTOCOL_EXCLUSIVE, nullptr, nullptr, true,
       EFI_INVALID_PARAMETER},
      {"BY_CHILD_CONTROLLER of itself", EFI_OPEN_PROTOCOL_BY_CHILD_CONTROLLER, agent, handle, true,
       EFI_INVALID_PARAMETER},
      {"no attribute", 0, agent, controller, true, EFI_INVALID_PARAMETER},
      {"two kinds at once", EFI_OPEN_PROTOCOL_BY_DRIVER | EFI_OPEN_PROTOCOL_GET_PROTOCOL, agent,
       controller, true, EFI_INVALID_PARAMETER},
      {"GET without Interface", EFI_OPEN_PROTOCOL_GET_PROTOCOL, agent, nullptr, false,
       EFI_INVALID_PARAMETER},
      {"TEST without Interface", EFI_OPEN_PROTOCOL_TEST_PROTOCOL, agent, nullptr, false,
       EFI_SUCCESS},
      {"BY_CHILD_CONTROLLER", EFI_OPEN_PROTOCOL_BY_CHILD_CONTROLLER, agent, controller, true,
       EFI_SUCCESS},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.what);
    void* interface = nullptr;
    EXPECT_EQ(gBS->OpenProtocol(handle, &kProtocolA, test.with_interface ? &interface : nullptr,
                                test.agent, test.controller, test.attributes),
              test.expected);
  }
  // A test for a protocol the handle lacks answers EFI_UNSUPPORTED and needs no place for an
  // interface.
  EXPECT_EQ(gBS->OpenProtocol(handle, &kProtocolC, nullptr, agent, nullptr,
                              EFI_OPEN_PROTOCOL_TEST_PROTOCOL),
            EFI_UNSUPPORTED);
  // A child controller's open holds the parent's interface too.
  EXPECT_EQ(gBS->UninstallProtocolInterface(handle, &kProtocolA, &a), EFI_ACCESS_DENIED);
}

TEST_F(ProtocolTest, LocateHandleAndItsBuffer) {
  // The handle without kProtocolA is made between the two that have it, so a search that only took
  // a run of neighbours would go wrong.
  EFI_HANDLE first = Install(kProtocolA, &a);
  EFI_HANDLE middle = Install(kProtocolB, &b);
  EFI_HANDLE last = Install(kProtocolA, &c);

  EFI_HANDLE handles[4] = {};
  UINTN size = 0;
  EXPECT_EQ(gBS->LocateHandle(ByProtocol, &kProtocolA, nullptr, &size, nullptr),
            EFI_BUFFER_TOO_SMALL);
  EXPECT_EQ(size, 2 * sizeof(EFI_HANDLE));
  // size now holds the 16 bytes reported above, so the room is enough and the null buffer is what
  // is wrong.
  EXPECT_EQ(gBS->LocateHandle(ByProtocol, &kProtocolA, nullptr, &size, nullptr),
            EFI_INVALID_PARAMETER);
  EXPECT_EQ(gBS->LocateHandle(ByProtocol, &kProtocolA, nullptr, &size, handles), EFI_SUCCESS);
  EXPECT_EQ(handles[0], first);
  EXPECT_EQ(handles[1], last);
  // size is both input and output, so it is set back to the full 4 handles; the call reduces it to
  // the 3 found.
  size = sizeof handles;
  EXPECT_EQ(gBS->LocateHandle(AllHandles, nullptr, nullptr, &size, handles), EFI_SUCCESS);
  EXPECT_EQ(size, 3 * sizeof(EFI_HANDLE));
  // Handles come in the order they were made, which puts the middle one at index 1.
  EXPECT_EQ(handles[1], middle);
  EXPECT_EQ(gBS->LocateHandle(ByProtocol, &kProtocolC, nullptr, &size, handles), EFI_NOT_FOUND);
  // Searching by protocol needs a protocol; null is an error here and not a wildcard.
  EXPECT_EQ(gBS->LocateHandle(ByProtocol, nullptr, nullptr, &size, handles), EFI_INVALID_PARAMETER);

  core.SetRunningImage(7);
  UINTN count = 0;
  EFI_HANDLE* buffer = nullptr;
  ASSERT_EQ(gBS->LocateHandleBuffer(ByProtocol, &kProtocolA, nullptr, &count, &buffer),
            EFI_SUCCESS);
  ASSERT_EQ(count, 2u);
  EXPECT_EQ(buffer[1], last);
  auto held = bs.HeldBy(7);
  ASSERT_EQ(held.size(), 1u);
  // The buffer is made to measure, 2 handles and no more, and is charged to the image that called.
  EXPECT_EQ(held[0].size, 2 * sizeof(EFI_HANDLE));
  EXPECT_EQ(held[0].type, EfiBootServicesData);
  EXPECT_FALSE(held[0].pages);
  EXPECT_EQ(gBS->FreePool(buffer), EFI_SUCCESS);
  EXPECT_EQ(gBS->LocateHandleBuffer(ByProtocol, &kProtocolC, nullptr, &count, &buffer),
            EFI_NOT_FOUND);
  // count was 2 and buffer pointed to freed pool before this call. Both are reset on failure, so a
  // caller that ignores the status finds nothing to use.
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(buffer, nullptr);
}

class LocateDevicePathTest : public ProtocolTest {
 protected:
  // Each path extends the one before by a PCI node, so a query can match several of them and the
  // longest has to win. The nodes are all added before get() is called, because the handles keep
  // the pointer.
  void SetUp() override {
    root.Acpi(0x0A0341D0, 0).End();
    bridge.Acpi(0x0A0341D0, 0).Pci(1, 0).End();
    deep.Acpi(0x0A0341D0, 0).Pci(1, 0).Pci(0, 0).End();
    ASSERT_EQ(gBS->InstallMultipleProtocolInterfaces(&root_handle, &gEfiDevicePathProtocolGuid,
                                                     root.get(), &kProtocolA, &a, nullptr),
              EFI_SUCCESS);
    ASSERT_EQ(gBS->InstallMultipleProtocolInterfaces(&bridge_handle, &gEfiDevicePathProtocolGuid,
                                                     bridge.get(), &kProtocolA, &b, nullptr),
              EFI_SUCCESS);
    // The longest prefix, but without the protocol searched for.
    ASSERT_EQ(gBS->InstallMultipleProtocolInterfaces(&deep_handle, &gEfiDevicePathProtocolGuid,
                                                     deep.get(), &kProtocolB, &c, nullptr),
              EFI_SUCCESS);
  }

  // Members, not locals of SetUp: the installed pointers refer to the bytes these objects hold.
  DevicePath root, bridge, deep;
  EFI_HANDLE root_handle = nullptr, bridge_handle = nullptr, deep_handle = nullptr;
};

TEST_F(LocateDevicePathTest, FindsTheLongestPrefixAndAdvancesThePath) {
  DevicePath query;
  query.Acpi(0x0A0341D0, 0).Pci(1, 0).Pci(0, 0).Pci(3, 0).End();
  EFI_DEVICE_PATH_PROTOCOL* path = query.get();
  EFI_HANDLE device = nullptr;
  ASSERT_EQ(gBS->LocateDevicePath(&kProtocolA, &path, &device), EFI_SUCCESS);
  // deep matches one node more but lacks kProtocolA, so the longest match that has the protocol is
  // bridge.
  EXPECT_EQ(device, bridge_handle);
  // The path moves past what matched: 12 + 6 = 18 bytes, leaving the two PCI nodes that bridge
  // does not cover.
  EXPECT_EQ(reinterpret_cast<uint8_t*>(path), query.at(kAcpiNode + kPciNode));

  // The search above advanced the pointer, so it has to be set back to the start.
  path = query.get();
  ASSERT_EQ(gBS->LocateDevicePath(&kProtocolB, &path, &device), EFI_SUCCESS);
  EXPECT_EQ(device, deep_handle);
  // With kProtocolB the deep handle qualifies: 12 + 2 * 6 = 24 bytes matched, and one PCI node is
  // left.
  EXPECT_EQ(reinterpret_cast<uint8_t*>(path), query.at(kAcpiNode + 2 * kPciNode));
}

TEST_F(LocateDevicePathTest, ExactMatchesOtherInstancesAndMisses) {
  DevicePath exact;
  exact.Acpi(0x0A0341D0, 0).Pci(1, 0).End();
  EFI_DEVICE_PATH_PROTOCOL* path = exact.get();
  EFI_HANDLE device = nullptr;
  ASSERT_EQ(gBS->LocateDevicePath(&kProtocolA, &path, &device), EFI_SUCCESS);
  EXPECT_EQ(device, bridge_handle);
  // Nothing is left over after an exact match, so the path stands on its end node.
  EXPECT_EQ(path->Type, END_DEVICE_PATH_TYPE);

  // Only the first instance of a multi-instance path is searched.
  DevicePath multi;
  // The second instance would match bridge, the longer path. Finding root shows that it was not
  // looked at.
  multi.Acpi(0x0A0341D0, 0).EndInstance().Acpi(0x0A0341D0, 0).Pci(1, 0).End();
  path = multi.get();
  ASSERT_EQ(gBS->LocateDevicePath(&kProtocolA, &path, &device), EFI_SUCCESS);
  EXPECT_EQ(device, root_handle);
  EXPECT_EQ(path->SubType, END_INSTANCE_DEVICE_PATH_SUBTYPE);

  DevicePath elsewhere;
  elsewhere.Acpi(0x0A0841D0, 1).Pci(1, 0).End();
  path = elsewhere.get();
  EXPECT_EQ(gBS->LocateDevicePath(&kProtocolA, &path, &device), EFI_NOT_FOUND);
  // A miss leaves the caller's path where it was.
  EXPECT_EQ(path, elsewhere.get());
  path = exact.get();
  EXPECT_EQ(gBS->LocateDevicePath(&kProtocolA, &path, nullptr), EFI_INVALID_PARAMETER);
  EXPECT_EQ(gBS->LocateDevicePath(&kProtocolC, &path, &device), EFI_NOT_FOUND);
}

// The lengths tried are all below the 4 bytes of a node header. A walk that trusted them would
// stay in place with 0, or step into the middle of the header with 2 or 3.
TEST_F(LocateDevicePathTest, NodeShorterThanItsHeaderEndsTheWalk) {
  for (uint16_t length : {0, 2, 3}) {
    SCOPED_TRACE(length);
    DevicePath broken;
    broken.Acpi(0x0A0341D0, 0).Broken(length).Pci(1, 0).End();
    EFI_DEVICE_PATH_PROTOCOL* path = broken.get();
    EFI_HANDLE device = nullptr;
    // Not an error for the caller: the nodes before the broken one still count, and they match
    // root. The PCI node after it would have made no difference.
    ASSERT_EQ(gBS->LocateDevicePath(&kProtocolA, &path, &device), EFI_SUCCESS);
    EXPECT_EQ(device, root_handle);
    // The path is left on the broken node, 12 bytes in, as the first node that did not match.
    EXPECT_EQ(reinterpret_cast<uint8_t*>(path), broken.at(kAcpiNode));
    EXPECT_EQ(Take(FaultKind::kService), 1u);
  }
}

}  // namespace
}  // namespace host::dxe::testing
