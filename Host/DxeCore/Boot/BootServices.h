// The boot services of the DXE core model: the EFI_BOOT_SERVICES table that
// firmware calls through gBS, and the host side that the rest of the core and
// the boot simulator use (the protocol database as installed, the holdings of
// each image, the host half of ExitBootServices).
//
// The table's members act on the current instance: the most recently
// constructed one; destroying it makes the one before current again.
//
// Misuse that would be undefined on a real core (a stale handle or event, a
// call after ExitBootServices, lowering the TPL with RaiseTPL) is recorded as
// a fault through the CoreContext and answered with a safe status.

#pragma once

#include <Uefi.h>

#include <Protocol/DevicePath.h>
#include <Protocol/DriverBinding.h>

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Host/DxeCore/CoreContext.h"
#include "Host/DxeCore/ImageServices.h"
#include "Host/Machine/VirtualClock.h"

namespace host::dxe {

bool SameGuid(const EFI_GUID& a, const EFI_GUID& b);
struct GuidLess {
  bool operator()(const EFI_GUID& a, const EFI_GUID& b) const;
};

class BootServices {
 public:
  // The machine of `core` must outlive the instance: the destructor gives
  // back every allocation the boot still holds.
  explicit BootServices(CoreContext& core);
  ~BootServices();
  BootServices(const BootServices&) = delete;
  BootServices& operator=(const BootServices&) = delete;

  // The instance the table acts on; std::logic_error when there is none.
  static BootServices& Current();
  static BootServices* CurrentOrNull();

  EFI_BOOT_SERVICES* table() { return table_; }
  CoreContext& core() { return core_; }

  //
  // Wiring by the core.
  //

  // The system table whose configuration table InstallConfigurationTable
  // edits (and whose header CRC it keeps right).
  void SetSystemTable(EFI_SYSTEM_TABLE* system_table);
  // The image services LoadImage/StartImage/Exit/UnloadImage call; without
  // them those members return EFI_UNSUPPORTED and record kUnsupported.
  void SetImageServices(ImageServices* images) { images_ = images; }
  // Runs body as `image` (the core makes it the running image meanwhile).
  // Notify functions run through it as the image that created their event.
  // Without one, body just runs.
  using ImageRunner = std::function<void(ImageId image, const std::function<void()>& body)>;
  void SetImageRunner(ImageRunner runner) { runner_ = std::move(runner); }
  // Called once ExitBootServices has signalled its group and taken the
  // snapshot, so the core can report BootServicesEnded from then on.
  void SetOnExitBootServices(std::function<void()> callback) { on_exit_ = std::move(callback); }
  // The agent HandleProtocol records its opens under (the core's image
  // handle). With none, HandleProtocol records no open.
  void SetCoreImageHandle(EFI_HANDLE handle) { core_image_handle_ = handle; }

  //
  // Protocols.
  //

  // As InstallProtocolInterface, with the installer given.
  EFI_STATUS InstallProtocol(EFI_HANDLE* handle, const EFI_GUID& protocol, void* interface,
                             ImageId installer);
  // As UninstallProtocolInterface: the drivers that hold the interface
  // BY_DRIVER are asked to stop first.
  EFI_STATUS UninstallProtocol(EFI_HANDLE handle, const EFI_GUID& protocol, void* interface);
  // The interface of protocol on handle, or nullptr; records no open.
  void* FindProtocol(EFI_HANDLE handle, const EFI_GUID& protocol) const;
  // Drops every open whose agent is `agent` (an image being unloaded).
  void CloseOpensBy(EFI_HANDLE agent);

  struct InstalledProtocol {
    EFI_HANDLE handle;
    EFI_GUID protocol;
    void* interface;
    ImageId installer;
  };
  // The live interfaces in install order (a reinstall counts as a new
  // install).
  std::vector<InstalledProtocol> Installed() const;
  // Every interface installed so far, in order, whether or not it is still
  // there (a reinstall counts as an install): a trace for tests.
  const std::vector<InstalledProtocol>& InstallTrace() const { return install_trace_; }
  bool IsHandle(EFI_HANDLE handle) const;
  // Every live handle, oldest first.
  std::vector<EFI_HANDLE> Handles() const;

  //
  // Driver model (DriverModel.cpp).
  //

  // A Start or Stop of a driver binding that the core called.
  struct BindingCall {
    enum class Kind : uint8_t { kStart, kStop };
    Kind kind;
    ImageId driver;             // the image that installed the binding
    EFI_HANDLE binding_handle;  // where it is installed: the agent of the driver's opens
    EFI_HANDLE controller;
    std::vector<EFI_HANDLE> children;  // Stop: the children it was asked to destroy
    EFI_STATUS status;  // EFI_NOT_STARTED while the call runs (or if it never returned)
    uint64_t time_ns;   // when it was called
    // The controller when the call was made, for a reader who meets the
    // handle after it is gone: its device path (up to the end of the first
    // instance, end node included; empty when it had none) and its
    // protocols in install order.
    std::vector<uint8_t> controller_path;
    std::vector<EFI_GUID> controller_protocols;
  };
  // Every Start and Stop so far, in the order they were called.
  const std::vector<BindingCall>& BindingTrace() const { return binding_trace_; }
  // What goes with an image that is unloaded or whose entry failed: the
  // drivers whose bindings it installed are stopped on every controller
  // they manage, those bindings are uninstalled, and the opens its image
  // handle and binding handles made are dropped.
  void RemoveDriversOf(ImageId image, EFI_HANDLE image_handle);

  //
  // Events and TPL.
  //

  // What SignalEvent of one member of the group does, from the host (the
  // dispatcher signals ReadyToBoot and EndOfDxe this way; the runtime part
  // signals the virtual address change group after ExitBootServices).
  void SignalEventGroup(const EFI_GUID& group);
  EFI_TPL CurrentTpl() const { return current_tpl_; }
  // How much virtual time one WaitForEvent may spend before the boot is
  // taken as hung (default 10 minutes).
  void SetWaitLimit(uint64_t ns) { wait_limit_ns_ = ns; }
  bool IsEvent(EFI_EVENT event) const;

  //
  // Memory.
  //

  struct Holding {
    uint64_t address;
    uint64_t size;  // bytes: the pool size, or the pages times 4 KiB
    EFI_MEMORY_TYPE type;
    bool pages;
  };
  // What image holds now from AllocatePool and AllocatePages, by address.
  std::vector<Holding> HeldBy(ImageId image) const;
  // What each image held when ExitBootServices ran (images holding nothing
  // are left out).
  const std::map<ImageId, std::vector<Holding>>& HeldAtExitBootServices() const {
    return held_at_exit_;
  }
  // The most the model hands out at once, over pool and pages (default
  // 8 GiB); beyond it allocations fail with EFI_OUT_OF_RESOURCES.
  void SetMemoryLimit(uint64_t bytes) { memory_limit_ = bytes; }
  uint64_t BytesAllocated() const { return bytes_allocated_; }
  // The two allocation members firmware calls.
  enum class Allocator : uint8_t { kPool, kPages };
  // The nth call of AllocatePool or AllocatePages from now on (1: the next
  // one) fails with EFI_OUT_OF_RESOURCES, whatever it asks for; 0 cancels.
  // One failure per member is pending at a time.
  void FailNthAllocation(Allocator allocator, uint64_t nth);
  // Calls of that member so far, failed ones included: a test counts the
  // allocations of a routine, then fails each in turn.
  uint64_t AllocationCalls(Allocator allocator) const {
    return allocation_calls_[static_cast<size_t>(allocator)];
  }
  // The key GetMemoryMap reports now; it changes on every allocation and
  // free.
  UINTN MapKey() const { return map_key_; }

  //
  // Miscellaneous.
  //

  struct WatchdogSetting {
    UINTN timeout_seconds;  // 0 disables the watchdog
    UINT64 code;
    std::u16string data;
    ImageId image;
    uint64_t time_ns;
  };
  // Every SetWatchdogTimer call, in order. The model never lets one expire.
  const std::vector<WatchdogSetting>& WatchdogSettings() const { return watchdog_; }
  // The counter GetNextMonotonicCount steps; the runtime part bumps its
  // upper half for GetNextHighMonotonicCount.
  uint64_t monotonic_count() const { return monotonic_count_; }
  void set_monotonic_count(uint64_t count) { monotonic_count_ = count; }

  //
  // ExitBootServices.
  //

  // The host side of ExitBootServices: signals the ExitBootServices group,
  // takes the snapshot of holdings, stops the timers, masks interrupts and
  // from then on refuses every boot service.
  EFI_STATUS ExitBootServices(EFI_HANDLE image_handle);
  // True once boot services are refused (this instance ran
  // ExitBootServices, or the core reports that it has).
  bool Ended() const { return exited_ || core_.BootServicesEnded(); }

 private:
  // The EFIAPI members of the table (Services.h).
  struct Services;
  friend struct Services;
  class ProtocolLock;

  //
  // Protocol database.
  //
  struct OpenRecord {
    EFI_HANDLE agent;
    EFI_HANDLE controller;
    UINT32 attributes;
    UINT32 count;
  };
  struct Interface {
    EFI_GUID protocol;
    void* pointer;
    ImageId installer;
    uint64_t seq;  // install order; a reinstall takes a new one
    std::vector<OpenRecord> opens;
  };
  struct Handle {
    uint64_t seq;  // creation order
    std::vector<Interface> interfaces;
  };
  struct Event;
  // A RegisterProtocolNotify key: the installs of its protocol since it was
  // made that LocateHandle and LocateProtocol have not handed out yet.
  struct Registration {
    EFI_GUID protocol;
    Event* event;
    std::deque<std::pair<Handle*, uint64_t>> pending;  // handle, interface seq
  };

  //
  // Events.
  //
  struct Event {
    uint64_t seq;
    UINT32 type;
    EFI_TPL notify_tpl;
    EFI_EVENT_NOTIFY notify;
    void* context;
    std::optional<EFI_GUID> group;
    ImageId image;  // the notify function runs as this image
    bool signaled = false;
    bool queued = false;
    bool closed = false;
    // Timer state.
    VirtualClock::ActionId timer = 0;
    uint64_t due_ns = 0;
    uint64_t period_ns = 0;
    bool expiry_deferred = false;  // fired while interrupts were masked
  };

  //
  // Memory.
  //
  struct Block {
    uint64_t size;
    EFI_MEMORY_TYPE type;
    bool pages;
    ImageId owner;
  };

  // Faults, tagged by the service that found them.
  void Report(FaultKind kind, const char* service, std::string detail);
  void CheckTpl(const char* service, EFI_TPL highest);

  // Protocol database (ProtocolDatabase.cpp).
  Handle* LiveHandle(EFI_HANDLE handle) const;
  EFI_STATUS ValidateHandle(EFI_HANDLE handle, const char* service, Handle** out);
  EFI_STATUS ValidateOptionalHandle(EFI_HANDLE handle, const char* service);
  static Interface* FindInterface(Handle& handle, const EFI_GUID& protocol);
  EFI_STATUS InstallInterface(EFI_HANDLE* handle, const EFI_GUID& protocol, void* interface,
                              ImageId installer, const char* service);
  EFI_STATUS RemoveInterface(EFI_HANDLE handle, const EFI_GUID& protocol, void* interface,
                             const char* service);
  EFI_STATUS ReinstallInterface(EFI_HANDLE handle, const EFI_GUID& protocol, void* old_interface,
                                void* new_interface, ImageId installer);
  // Whether the opens on interface let it go: only GET, BY_HANDLE and TEST
  // opens do, and they are dropped with it.
  static bool OpensAllowRemoval(const Interface& interface);
  void NotifyInstall(Handle* handle, const Interface& interface);
  void ReapHandle(Handle* handle);
  std::vector<Handle*> HandlesInOrder() const;
  std::vector<std::pair<Handle*, Interface*>> InterfacesOf(const EFI_GUID& protocol) const;
  Registration* LiveRegistration(void* key) const;
  // The next pending install of the key that is still installed, or
  // nullptr; stale entries are dropped on the way.
  std::pair<Handle*, Interface*> PeekRegistration(Registration& registration);
  void DropRegistrationsOf(Event* event);
  // With holders given, an exclusive open of an interface that drivers hold
  // BY_DRIVER puts those drivers' agents there (and answers
  // EFI_ACCESS_DENIED) so the caller can stop them and try again; without,
  // it is refused.
  EFI_STATUS OpenProtocolInternal(EFI_HANDLE handle, const EFI_GUID* protocol, void** interface,
                                  EFI_HANDLE agent, EFI_HANDLE controller, UINT32 attributes,
                                  const char* service, std::vector<EFI_HANDLE>* holders);
  EFI_STATUS LocateHandles(EFI_LOCATE_SEARCH_TYPE type, const EFI_GUID* protocol, void* key,
                           std::vector<EFI_HANDLE>& found, Registration** consumed,
                           const char* service);
  EFI_STATUS LocateDevicePath(const EFI_GUID* protocol, EFI_DEVICE_PATH_PROTOCOL** path,
                              EFI_HANDLE* device, const char* service);
  // Bytes of the first instance of path before its end node, walking nodes
  // by their Length; a node shorter than its header ends the walk (and is
  // recorded).
  size_t DevicePathInstanceSize(const EFI_DEVICE_PATH_PROTOCOL* path, const char* service);
  EFI_GUID* StableGuid(const EFI_GUID& guid);

  // Driver model (DriverModel.cpp). None of these holds the database or
  // checks the TPL: a driver's Supported, Start and Stop run at the TPL of
  // whoever asked.
  struct Driver {
    EFI_HANDLE handle;  // the DriverBindingHandle
    EFI_DRIVER_BINDING_PROTOCOL* binding;
    ImageId installer;
  };
  // The driver whose binding is installed on handle.
  std::optional<Driver> DriverOn(EFI_HANDLE handle) const;
  // The candidates of a ConnectController: the bindings that the context
  // list names (on one of its handles, or produced by one of its images),
  // in its order, then every other by Version, highest first.
  std::vector<Driver> DriversInConnectOrder(const EFI_HANDLE* context) const;
  EFI_STATUS ConnectInternal(EFI_HANDLE controller, const EFI_HANDLE* context,
                             EFI_DEVICE_PATH_PROTOCOL* remaining, bool recursive);
  // driver (an agent) and child may be nullptr: every driver, every child.
  EFI_STATUS DisconnectInternal(EFI_HANDLE controller, EFI_HANDLE driver, EFI_HANDLE child);
  // The agents holding one interface, or any interface of a handle,
  // BY_DRIVER, in the order they opened.
  static std::vector<EFI_HANDLE> ByDriverAgents(const Interface& interface);
  static std::vector<EFI_HANDLE> ByDriverAgents(const Handle& handle);
  // The handles an agent (or any agent, for nullptr) opened a protocol of
  // controller for BY_CHILD_CONTROLLER.
  std::vector<EFI_HANDLE> ChildrenOf(const Handle& controller, EFI_HANDLE agent) const;
  // Asks the drivers that hold protocol's interface on handle BY_DRIVER to
  // stop, as removing or replacing it needs. True when there were any, so a
  // removal that is still refused connects the handle again.
  bool ReleaseDriversOf(EFI_HANDLE handle, const EFI_GUID& protocol, void* interface);
  EFI_STATUS CallStartOrStop(BindingCall::Kind kind, const Driver& driver, EFI_HANDLE controller,
                             std::vector<EFI_HANDLE> children, EFI_DEVICE_PATH_PROTOCOL* remaining);
  // Runs body as image, through the image runner when there is one.
  void RunAs(ImageId image, const std::function<void()>& body);

  // Events and TPL (Events.cpp).
  Event* LiveEvent(EFI_EVENT event) const;
  Event* ValidateEvent(EFI_EVENT event, const char* service);
  EFI_STATUS CreateEventInternal(UINT32 type, EFI_TPL notify_tpl, EFI_EVENT_NOTIFY notify,
                                 const void* context, const EFI_GUID* group, EFI_EVENT* event,
                                 ImageId creator);
  void SignalInternal(Event* event);
  void SignalGroupMembers(const EFI_GUID& group);
  void Queue(Event* event);
  void Unqueue(Event* event);
  EFI_TPL RaiseInternal(EFI_TPL tpl);
  void RestoreInternal(EFI_TPL tpl);
  int HighestPendingTpl() const;
  void SetInterrupts(bool enabled);
  void DispatchLevel(EFI_TPL tpl);
  void RunNotify(Event* event);
  EFI_STATUS SetTimerInternal(Event* event, EFI_TIMER_DELAY type, UINT64 trigger_time);
  void CancelTimer(Event* event);
  void OnTimerExpired(Event* event);
  void DeliverDeferredExpiries();
  EFI_STATUS CheckEventInternal(Event* event);
  EFI_STATUS WaitForEventInternal(UINTN count, EFI_EVENT* events, UINTN* index);
  EFI_STATUS CloseEventInternal(Event* event);
  void StopAllTimers();

  // Memory (Memory.cpp).
  static bool AllocatableType(EFI_MEMORY_TYPE type);
  void NoteMemoryService(const char* service);
  void* AllocatePoolFor(EFI_MEMORY_TYPE type, uint64_t size, ImageId owner);
  EFI_STATUS FreePoolInternal(void* buffer, const char* service);
  EFI_STATUS AllocatePagesInternal(EFI_ALLOCATE_TYPE type, EFI_MEMORY_TYPE memory_type, UINTN pages,
                                   EFI_PHYSICAL_ADDRESS* memory, ImageId owner);
  EFI_STATUS FreePagesInternal(EFI_PHYSICAL_ADDRESS memory, UINTN pages);
  EFI_STATUS GetMemoryMapInternal(UINTN* size, EFI_MEMORY_DESCRIPTOR* map, UINTN* key,
                                  UINTN* descriptor_size, UINT32* version);
  void RecordBlock(void* base, uint64_t size, EFI_MEMORY_TYPE type, bool pages, ImageId owner);
  void ReleaseBlock(uint64_t base);
  // Counts one call of the member; true when it is the one set to fail.
  bool InjectedAllocationFailure(Allocator allocator);

  // Miscellaneous (Misc.cpp).
  EFI_STATUS InstallConfigurationTableInternal(const EFI_GUID* guid, void* table);
  void UpdateSystemTableCrc();

  CoreContext& core_;
  BootServices* previous_;
  EFI_BOOT_SERVICES* table_ = nullptr;  // core-owned memory
  EFI_SYSTEM_TABLE* system_table_ = nullptr;
  ImageServices* images_ = nullptr;
  ImageRunner runner_;
  std::function<void()> on_exit_;
  EFI_HANDLE core_image_handle_ = nullptr;

  uint64_t next_seq_ = 1;
  std::map<const void*, std::unique_ptr<Handle>> handles_;
  // Freed handles, events and keys stay allocated so that a stale pointer
  // never names a newer object.
  std::map<const void*, std::unique_ptr<Handle>> dead_handles_;
  std::vector<std::unique_ptr<Registration>> registrations_;  // creation order
  std::vector<std::unique_ptr<Registration>> dead_registrations_;
  std::map<EFI_GUID, EFI_GUID*, GuidLess> guid_storage_;

  std::map<const void*, std::unique_ptr<Event>> events_;
  std::map<const void*, std::unique_ptr<Event>> dead_events_;
  std::array<std::deque<Event*>, TPL_HIGH_LEVEL + 1> queues_;
  std::deque<Event*> deferred_expiries_;
  EFI_TPL current_tpl_ = TPL_APPLICATION;
  int exit_notify_depth_ = 0;  // inside an ExitBootServices notify function
  uint64_t wait_limit_ns_ = 600'000'000'000ull;

  std::map<uint64_t, Block> blocks_;  // by address
  uint64_t bytes_allocated_ = 0;
  uint64_t memory_limit_ = 8ull << 30;
  UINTN map_key_ = 1;
  std::array<uint64_t, 2> allocation_calls_ = {};
  std::array<uint64_t, 2> failing_call_ = {};  // 0: none

  std::vector<EFI_CONFIGURATION_TABLE> config_tables_;
  EFI_CONFIGURATION_TABLE* config_array_ = nullptr;  // core-owned pool
  size_t config_capacity_ = 0;

  std::vector<WatchdogSetting> watchdog_;
  uint64_t monotonic_count_ = 0;

  bool exiting_ = false;
  bool exited_ = false;
  std::map<ImageId, std::vector<Holding>> held_at_exit_;
  std::vector<InstalledProtocol> install_trace_;

  std::vector<BindingCall> binding_trace_;
  // The controllers ConnectController is connecting now, outermost first:
  // a child that names one of them as its own child is not connected again.
  std::vector<EFI_HANDLE> connecting_;
};

}  // namespace host::dxe
