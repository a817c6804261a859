// Handles and protocol interfaces: install, reinstall and uninstall with
// their notifications, the opens of each interface, the locate services and
// the search by device path.
//
// Every service that changes or walks the database holds it at TPL_NOTIFY,
// so notify functions that an install signals run when the service is done,
// never half way through it. What needs a driver's Stop (taking an
// interface away from the drivers that hold it BY_DRIVER, an exclusive
// open) asks for it before taking the database and looks again after.

#include <Protocol/DevicePath.h>

#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <exception>

#include "Host/DxeCore/Boot/BootServices.h"
#include "Host/DxeCore/Boot/Services.h"

namespace host::dxe {
namespace {

// Longer than any device path of this system; a walk that gets this far has
// lost its end node.
constexpr size_t kLongestDevicePath = 64 * 1024;

// The mask is the three low open attributes, 1, 2 and 4, so 7 in all. An open by child controller
// (8), by driver (0x10) or exclusive (0x20) has no bit in it, and OpensAllowRemoval counts such an
// open as a hold on the interface.
constexpr UINT32 kNonDriverOpens = EFI_OPEN_PROTOCOL_BY_HANDLE_PROTOCOL |
                                   EFI_OPEN_PROTOCOL_GET_PROTOCOL | EFI_OPEN_PROTOCOL_TEST_PROTOCOL;

std::string Address(const void* pointer) { return Hex(reinterpret_cast<uintptr_t>(pointer)); }

}  // namespace

// Holds the database at TPL_NOTIFY for one service. Lowering the TPL at the
// end runs what the service signalled; while an exception (the end of the
// boot) unwinds, it only puts the TPL back.
class BootServices::ProtocolLock {
 public:
  // The caller's TPL is saved before the raise, so the destructor has the level to go back to. The
  // exception count is taken as well: a lock built while an exception is already unwinding starts
  // at 1 and still leaves in the normal way, as long as the count is 1 at its end.
  explicit ProtocolLock(BootServices& self)
      : self_(self), old_(self.current_tpl_), exceptions_(std::uncaught_exceptions()) {
    // A caller already at TPL_NOTIFY or above is not raised. The same holds for a lock taken
    // inside another one: its end restores TPL_NOTIFY, and the outer lock still brings the level
    // down.
    if (old_ < TPL_NOTIFY) self_.RaiseInternal(TPL_NOTIFY);
  }
  // Destructors are noexcept by default, and an exception leaving one ends the process. Restoring
  // the TPL can run notify functions, and one of them may end the boot by throwing, so this
  // destructor has to let exceptions through.
  ~ProtocolLock() noexcept(false) {
    if (std::uncaught_exceptions() > exceptions_) {
      // Writing the field directly dispatches nothing. RestoreInternal here would run notify
      // functions in the middle of an unwind, and a second exception out of them would terminate
      // the process.
      self_.current_tpl_ = old_;
      return;
    }
    self_.RestoreInternal(old_);
  }
  ProtocolLock(const ProtocolLock&) = delete;
  ProtocolLock& operator=(const ProtocolLock&) = delete;

 private:
  BootServices& self_;
  EFI_TPL old_;
  int exceptions_;
};

//
// Handles.
//

BootServices::Handle* BootServices::LiveHandle(EFI_HANDLE handle) const {
  // The handle is looked up by its address and is not dereferenced until it is found, so a stale
  // or made-up value from an image can be passed in. The result is null for a handle that has been
  // reaped.
  auto it = handles_.find(handle);
  return it != handles_.end() ? it->second.get() : nullptr;
}

bool BootServices::IsHandle(EFI_HANDLE handle) const { return LiveHandle(handle) != nullptr; }

std::vector<EFI_HANDLE> BootServices::Handles() const {
  std::vector<EFI_HANDLE> handles;
  for (Handle* handle : HandlesInOrder()) handles.push_back(handle);
  return handles;
}

// A null handle is refused without a report, while a value that is not a live handle is also
// reported as a fault of the named service. On failure *out keeps its old value, so callers have
// to test the status before they use it. A null out asks for the check alone.
EFI_STATUS BootServices::ValidateHandle(EFI_HANDLE handle, const char* service, Handle** out) {
  if (handle == nullptr) return EFI_INVALID_PARAMETER;
  Handle* live = LiveHandle(handle);
  if (live == nullptr) {
    Report(FaultKind::kService, service,
           dead_handles_.count(handle) != 0 ? "handle " + Address(handle) + " no longer exists"
                                            : "not a handle: " + Address(handle));
    return EFI_INVALID_PARAMETER;
  }
  if (out != nullptr) *out = live;
  return EFI_SUCCESS;
}

EFI_STATUS BootServices::ValidateOptionalHandle(EFI_HANDLE handle, const char* service) {
  return handle == nullptr ? EFI_SUCCESS : ValidateHandle(handle, service, nullptr);
}

// A handle holds at most one interface of a GUID, as InstallInterface refuses a second one, so the
// first match is the answer. The pointer goes into the handle's vector: an install or a removal on
// the same handle can leave it dangling, so it must not be kept across either.
BootServices::Interface* BootServices::FindInterface(Handle& handle, const EFI_GUID& protocol) {
  for (Interface& interface : handle.interfaces) {
    if (SameGuid(interface.protocol, protocol)) return &interface;
  }
  return nullptr;
}

// Called after a removal; a handle lives exactly as long as it has an interface.
void BootServices::ReapHandle(Handle* handle) {
  if (!handle->interfaces.empty()) return;
  // The node moves to dead_handles_ with its Handle still allocated. Its address is therefore not
  // given to a new handle, a stale EFI_HANDLE cannot come to name a different device, and
  // ValidateHandle can tell a dead handle from a value that was not one.
  auto node = handles_.extract(handle);
  dead_handles_.insert(std::move(node));
}

// The map is keyed by address, which says nothing about age. Sorting by seq gives creation order,
// so results do not depend on where the allocator put the handles.
std::vector<BootServices::Handle*> BootServices::HandlesInOrder() const {
  std::vector<Handle*> handles;
  for (const auto& [key, handle] : handles_) handles.push_back(handle.get());
  std::sort(handles.begin(), handles.end(),
            [](const Handle* a, const Handle* b) { return a->seq < b->seq; });
  return handles;
}

// The order is that of the interfaces' own seq, not of their handles. A reinstall takes a new seq
// and so moves its interface to the end: with seqs 5 and 8, reinstalling the first as 12 gives 8,
// 12. LocateProtocol depends on this order for its choice, LocateDevicePath for its ties.
std::vector<std::pair<BootServices::Handle*, BootServices::Interface*>> BootServices::InterfacesOf(
    const EFI_GUID& protocol) const {
  std::vector<std::pair<Handle*, Interface*>> found;
  for (const auto& [key, handle] : handles_) {
    if (Interface* interface = FindInterface(*handle, protocol)) {
      found.emplace_back(handle.get(), interface);
    }
  }
  std::sort(found.begin(), found.end(),
            [](const auto& a, const auto& b) { return a.second->seq < b.second->seq; });
  return found;
}

// Gives out one lasting copy of a GUID in the machine's memory, made on first use and shared by
// later calls for an equal GUID. ProtocolsPerHandle returns these pointers to images, so they must
// not point into an interface vector that can move or shrink.
EFI_GUID* BootServices::StableGuid(const EFI_GUID& guid) {
  auto it = guid_storage_.find(guid);
  if (it != guid_storage_.end()) return it->second;
  void* storage =
      core_.machine().memory().Allocate(sizeof(EFI_GUID), 8, ~0ull, kCoreImage, "protocol GUID");
  // Nothing has been cached at this point, so a later call tries the allocation again.
  if (storage == nullptr) return nullptr;
  std::memcpy(storage, &guid, sizeof guid);
  auto* stable = static_cast<EFI_GUID*>(storage);
  guid_storage_.emplace(guid, stable);
  return stable;
}

//
// Install, reinstall, uninstall.
//

EFI_STATUS BootServices::InstallInterface(EFI_HANDLE* handle, const EFI_GUID& protocol,
                                          void* interface, ImageId installer, const char* service) {
  // Callers hold the ProtocolLock. The events signalled at the end then wait until the lock goes,
  // when the handle and its interface are complete and *handle has been written.
  Handle* target = nullptr;
  if (*handle != nullptr) {
    EFI_STATUS status = ValidateHandle(*handle, service, &target);
    if (EFI_ERROR(status)) return status;
    if (FindInterface(*target, protocol) != nullptr) return EFI_INVALID_PARAMETER;
  }
  // The copy is made before anything changes, so running out of memory leaves no new handle and no
  // half-made interface. It also means that ProtocolsPerHandle later finds the GUID already
  // stored.
  if (StableGuid(protocol) == nullptr) return EFI_OUT_OF_RESOURCES;
  if (target == nullptr) {
    auto created = std::make_unique<Handle>();
    // Handles and interfaces draw from one counter. With next_seq_ at 10, a new handle takes 10
    // and its first interface 11; a second interface on that handle then takes 12. No two entries
    // share a number, so the sorts by seq have no ties.
    created->seq = next_seq_++;
    target = created.get();
    handles_.emplace(target, std::move(created));
    *handle = target;
  }
  // The push may move the handle's other interfaces, so Interface pointers taken from it earlier
  // are stale from here on. The notification below uses back() for that reason.
  target->interfaces.push_back(Interface{protocol, interface, installer, next_seq_++, {}});
  // The trace is a record of installs: a removal leaves its entries in place, and a reinstall adds
  // another one.
  install_trace_.push_back({target, protocol, interface, installer});
  NotifyInstall(target, target->interfaces.back());
  return EFI_SUCCESS;
}

// Puts the interface in the queue of each registration for its protocol and signals that
// registration's event. The queue is what the locate services read when they are given the
// registration's key, so it has to be filled before the event is signalled.
void BootServices::NotifyInstall(Handle* handle, const Interface& interface) {
  for (const auto& registration : registrations_) {
    if (!SameGuid(registration->protocol, interface.protocol)) continue;
    // The seq is queued in place of an Interface pointer, which a later change to the handle could
    // invalidate. It also tells this install from a later reinstall on the same handle.
    registration->pending.emplace_back(handle, interface.seq);
    SignalInternal(registration->event);
  }
}

// True when each open carries one of the three passive attributes, and true for an interface
// without opens. One GET_PROTOCOL open (2 & 7 = 2) does not stand in the way, while adding a
// BY_DRIVER open (0x10 & 7 = 0) makes the answer false.
bool BootServices::OpensAllowRemoval(const Interface& interface) {
  return std::all_of(interface.opens.begin(), interface.opens.end(), [](const OpenRecord& open) {
    return (open.attributes & kNonDriverOpens) != 0;
  });
}

EFI_STATUS BootServices::RemoveInterface(EFI_HANDLE handle, const EFI_GUID& protocol,
                                         void* interface, const char* service) {
  // Runs under the caller's ProtocolLock and stops no driver itself: a driver still holding the
  // interface makes it fail with EFI_ACCESS_DENIED and leaves the database as it was. The
  // interface pointer has to match too, so a caller cannot take away an interface that has since
  // been replaced by another.
  Handle* target = nullptr;
  EFI_STATUS status = ValidateHandle(handle, service, &target);
  if (EFI_ERROR(status)) return status;
  Interface* found = FindInterface(*target, protocol);
  if (found == nullptr || found->pointer != interface) return EFI_NOT_FOUND;
  // Still opened by a driver (one that would not stop) or for a child.
  if (!OpensAllowRemoval(*found)) return EFI_ACCESS_DENIED;
  // The distance from data() is the index of the entry, which is turned into an iterator for
  // erase. The passive open records go with the interface. Registrations may still have it queued;
  // PeekRegistration drops those entries when it meets them.
  target->interfaces.erase(target->interfaces.begin() + (found - target->interfaces.data()));
  ReapHandle(target);
  return EFI_SUCCESS;
}

EFI_STATUS BootServices::ReinstallInterface(EFI_HANDLE handle, const EFI_GUID& protocol,
                                            void* old_interface, void* new_interface,
                                            ImageId installer) {
  // Changes the interface in place, so the handle is not without the protocol in between and
  // cannot be reaped. As in a removal, an open by a driver or for a child refuses the change
  // before anything is touched.
  Handle* target = nullptr;
  EFI_STATUS status = ValidateHandle(handle, "ReinstallProtocolInterface", &target);
  if (EFI_ERROR(status)) return status;
  Interface* found = FindInterface(*target, protocol);
  if (found == nullptr || found->pointer != old_interface) return EFI_NOT_FOUND;
  if (!OpensAllowRemoval(*found)) return EFI_ACCESS_DENIED;
  // What is left here are passive opens of the old pointer. They are forgotten, as they would be
  // if the interface had been uninstalled and installed again.
  found->opens.clear();
  found->pointer = new_interface;
  found->installer = installer;
  // The new seq makes the reinstall count as a fresh install: queue entries with the old number
  // become stale, and the interface sorts last among those of its protocol.
  found->seq = next_seq_++;
  install_trace_.push_back({target, protocol, new_interface, installer});
  NotifyInstall(target, *found);
  return EFI_SUCCESS;
}

// The entry for host code, which names the installing image itself; the table member works it out
// from its return address.
EFI_STATUS BootServices::InstallProtocol(EFI_HANDLE* handle, const EFI_GUID& protocol,
                                         void* interface, ImageId installer) {
  if (handle == nullptr) return EFI_INVALID_PARAMETER;
  ProtocolLock lock(*this);
  return InstallInterface(handle, protocol, interface, installer, "InstallProtocolInterface");
}

// Works in two steps: drivers are released with the database free, since their Stop functions call
// back into these services, and the removal then runs under the lock and checks everything afresh.
EFI_STATUS BootServices::UninstallProtocol(EFI_HANDLE handle, const EFI_GUID& protocol,
                                           void* interface) {
  bool released = ReleaseDriversOf(handle, protocol, interface);
  EFI_STATUS status;
  {
    ProtocolLock lock(*this);
    status = RemoveInterface(handle, protocol, interface, "UninstallProtocolInterface");
  }
  // The drivers that did stop get the controller back.
  if (status == EFI_ACCESS_DENIED && released) ConnectInternal(handle, nullptr, nullptr, true);
  return status;
}

// Null can mean a dead handle, a protocol that is not there, or an interface installed with a null
// pointer; this lookup does not tell them apart. It reports no fault and records no open.
void* BootServices::FindProtocol(EFI_HANDLE handle, const EFI_GUID& protocol) const {
  Handle* live = LiveHandle(handle);
  if (live == nullptr) return nullptr;
  Interface* found = FindInterface(*live, protocol);
  return found != nullptr ? found->pointer : nullptr;
}

// Lists what is installed now, with the interfaces of different handles merged into one order of
// install. The seq is carried beside each entry for the sort and dropped afterwards.
std::vector<BootServices::InstalledProtocol> BootServices::Installed() const {
  std::vector<std::pair<uint64_t, InstalledProtocol>> all;
  for (const auto& [key, handle] : handles_) {
    for (const Interface& interface : handle->interfaces) {
      all.push_back({interface.seq, InstalledProtocol{handle.get(), interface.protocol,
                                                      interface.pointer, interface.installer}});
    }
  }
  std::sort(all.begin(), all.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<InstalledProtocol> installed;
  for (auto& [seq, entry] : all) installed.push_back(entry);
  return installed;
}

// Drops the agent's opens on each handle, whatever their attributes, controller or count. An
// interface that this agent alone was holding can be removed afterwards.
void BootServices::CloseOpensBy(EFI_HANDLE agent) {
  for (const auto& [key, handle] : handles_) {
    for (Interface& interface : handle->interfaces) {
      std::erase_if(interface.opens,
                    [agent](const OpenRecord& open) { return open.agent == agent; });
    }
  }
}

//
// Notify registrations.
//

BootServices::Registration* BootServices::LiveRegistration(void* key) const {
  // The key is compared as a plain address and not dereferenced, so a caller may hand in a wrong
  // or outdated one and get null.
  for (const auto& registration : registrations_) {
    if (registration.get() == key) return registration.get();
  }
  return nullptr;
}

std::pair<BootServices::Handle*, BootServices::Interface*> BootServices::PeekRegistration(
    Registration& registration) {
  // Throws away stale entries until the front of the queue is a live interface, and leaves that
  // one in place. The caller pops it after it has delivered the result; a call that fails half
  // way, such as on a small buffer, then finds it again.
  while (!registration.pending.empty()) {
    auto [handle, seq] = registration.pending.front();
    if (Handle* live = LiveHandle(handle)) {
      Interface* interface = FindInterface(*live, registration.protocol);
      // An interface reinstalled since it was queued was queued again.
      if (interface != nullptr && interface->seq == seq) return {live, interface};
    }
    // Reached when the handle is dead, the protocol is gone from it, or the seq differs. Say an
    // interface is queued with seq 11 and reinstalled as 12: the entry for 11 is dropped here and
    // the one for 12 is returned, so it is delivered once.
    registration.pending.pop_front();
  }
  return {nullptr, nullptr};
}

// For an event that goes away. Without this, NotifyInstall would signal an event that no longer
// exists.
void BootServices::DropRegistrationsOf(Event* event) {
  for (auto it = registrations_.begin(); it != registrations_.end();) {
    if ((*it)->event == event) {
      // The registration stays allocated, so its address is not used again for a new one. An image
      // that still holds the old key gets an error and not somebody else's queue.
      dead_registrations_.push_back(std::move(*it));
      it = registrations_.erase(it);
    } else {
      ++it;
    }
  }
}

//
// Locating.
//

EFI_STATUS BootServices::LocateHandles(EFI_LOCATE_SEARCH_TYPE type, const EFI_GUID* protocol,
                                       void* key, std::vector<EFI_HANDLE>& found,
                                       Registration** consumed, const char* service) {
  // Both outputs are reset first, so an error leaves no old results in them. A registration in
  // *consumed tells the caller to pop its queue, once the handle has really reached the image.
  found.clear();
  *consumed = nullptr;
  // The orders differ: AllHandles goes by the creation of the handles, ByProtocol by the install
  // of the interface. For handles made as A, B that then got the protocol as B, A, the second
  // search gives B first.
  switch (type) {
    case AllHandles:
      for (Handle* handle : HandlesInOrder()) found.push_back(handle);
      break;
    case ByProtocol:
      if (protocol == nullptr) return EFI_INVALID_PARAMETER;
      for (auto [handle, interface] : InterfacesOf(*protocol)) found.push_back(handle);
      break;
    case ByRegisterNotify: {
      if (key == nullptr) return EFI_INVALID_PARAMETER;
      Registration* registration = LiveRegistration(key);
      if (registration == nullptr) {
        Report(FaultKind::kService, service,
               "not a live RegisterProtocolNotify key: " + Address(key));
        return EFI_INVALID_PARAMETER;
      }
      // One new handle per call, as the notify function is expected to loop.
      Handle* next = PeekRegistration(*registration).first;
      if (next != nullptr) {
        found.push_back(next);
        *consumed = registration;
      }
      break;
    }
    default:
      return EFI_INVALID_PARAMETER;
  }
  return found.empty() ? EFI_NOT_FOUND : EFI_SUCCESS;
}

// Gives the bytes of the nodes before the first end node, which is not counted. Nodes of 12 and 6
// bytes followed by an end node give 18. The test is on the type alone, so the end of one instance
// stops the walk just as the end of the whole path does.
size_t BootServices::DevicePathInstanceSize(const EFI_DEVICE_PATH_PROTOCOL* path,
                                            const char* service) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(path);
  size_t size = 0;
  for (;;) {
    const uint8_t* node = bytes + size;
    if (node[0] == END_DEVICE_PATH_TYPE) break;
    // The length is two bytes, low byte first, and is put together from bytes because a node need
    // not be aligned. Bytes 0x04, 0x01 give 4 + 256 = 260.
    size_t length = node[2] | static_cast<size_t>(node[3]) << 8;
    // A node is at least its 4-byte header. A length of 0 would keep the walk in one place for
    // good, and 1 to 3 would make it read the next header out of this one. The whole nodes before
    // it still count.
    if (length < sizeof(EFI_DEVICE_PATH_PROTOCOL)) {
      Report(FaultKind::kService, service,
             "device path node of length " + std::to_string(length) + " at offset " +
                 std::to_string(size) + " of " + Address(path) + "; the path is cut there");
      break;
    }
    // The test comes before the step, so the size returned does not exceed the limit. A walk of
    // exactly 65536 bytes is still accepted.
    if (size + length > kLongestDevicePath) {
      Report(FaultKind::kService, service,
             "device path at " + Address(path) + " has no end node in its first " +
                 std::to_string(kLongestDevicePath) + " bytes");
      break;
    }
    size += length;
  }
  return size;
}

// Finds the handle whose device path is the longest leading part of *path, among the handles that
// also carry the protocol. On success *path moves past the matched part: for an 18-byte path and a
// best match of 12 bytes it points at offset 12, and for a full match at the end node.
EFI_STATUS BootServices::LocateDevicePath(const EFI_GUID* protocol, EFI_DEVICE_PATH_PROTOCOL** path,
                                          EFI_HANDLE* device, const char* service) {
  if (protocol == nullptr || path == nullptr || *path == nullptr) return EFI_INVALID_PARAMETER;
  const EFI_DEVICE_PATH_PROTOCOL* source = *path;
  size_t source_size = DevicePathInstanceSize(source, service);

  Handle* best = nullptr;
  size_t best_size = 0;
  for (auto [handle, interface] : InterfacesOf(*protocol)) {
    Interface* device_path = FindInterface(*handle, gEfiDevicePathProtocolGuid);
    // The requested protocol is on the handle, but a handle without a device path, or with a null
    // one, has no place in the comparison.
    if (device_path == nullptr || device_path->pointer == nullptr) continue;
    const auto* candidate = static_cast<const EFI_DEVICE_PATH_PROTOCOL*>(device_path->pointer);
    size_t size = DevicePathInstanceSize(candidate, service);
    // Equal bytes mean equal node headers, so a byte prefix is a node prefix.
    if (size > source_size || std::memcmp(source, candidate, size) != 0) continue;
    // The test for null lets a device path of size 0, a bare end node, be the first match, which
    // size > best_size alone would refuse. On equal sizes the interface installed earlier stays.
    if (best == nullptr || size > best_size) {
      best = handle;
      best_size = size;
    }
  }
  if (best == nullptr) return EFI_NOT_FOUND;
  // This check comes after the search, so a null device with no match gives EFI_NOT_FOUND, and
  // EFI_INVALID_PARAMETER when there is one. *path has not been moved in either case.
  if (device == nullptr) return EFI_INVALID_PARAMETER;
  *device = best;
  *path = reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL*>(
      const_cast<uint8_t*>(reinterpret_cast<const uint8_t*>(source)) + best_size);
  return EFI_SUCCESS;
}

//
// Opens.
//

EFI_STATUS BootServices::OpenProtocolInternal(EFI_HANDLE handle, const EFI_GUID* protocol,
                                              void** interface, EFI_HANDLE agent,
                                              EFI_HANDLE controller, UINT32 attributes,
                                              const char* service,
                                              std::vector<EFI_HANDLE>* holders) {
  // Runs in three steps: check the arguments for the kind of open, look for an existing open that
  // settles the request, then test for conflicts and add a record. Callers hold the ProtocolLock.
  // Whether drivers stand in the way is reported through holders; stopping them is left to the
  // caller.
  if (protocol == nullptr) return EFI_INVALID_PARAMETER;
  if (attributes != EFI_OPEN_PROTOCOL_TEST_PROTOCOL && interface == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  Handle* target = nullptr;
  EFI_STATUS status = ValidateHandle(handle, service, &target);
  if (EFI_ERROR(status)) return status;
  // The switch is on the whole value, so combinations other than BY_DRIVER with EXCLUSIVE are
  // refused. The kinds that hold an interface need a live agent, and those for a driver or a child
  // a live controller as well. The three passive kinds take agent and controller as they come.
  switch (attributes) {
    case EFI_OPEN_PROTOCOL_BY_CHILD_CONTROLLER:
      // A controller cannot be its own child, hence the extra test against the handle.
      if (EFI_ERROR(ValidateHandle(agent, service, nullptr)) ||
          EFI_ERROR(ValidateHandle(controller, service, nullptr)) || handle == controller) {
        return EFI_INVALID_PARAMETER;
      }
      break;
    case EFI_OPEN_PROTOCOL_BY_DRIVER:
    case EFI_OPEN_PROTOCOL_BY_DRIVER | EFI_OPEN_PROTOCOL_EXCLUSIVE:
      if (EFI_ERROR(ValidateHandle(agent, service, nullptr)) ||
          EFI_ERROR(ValidateHandle(controller, service, nullptr))) {
        return EFI_INVALID_PARAMETER;
      }
      break;
    case EFI_OPEN_PROTOCOL_EXCLUSIVE:
      if (EFI_ERROR(ValidateHandle(agent, service, nullptr))) return EFI_INVALID_PARAMETER;
      break;
    case EFI_OPEN_PROTOCOL_BY_HANDLE_PROTOCOL:
    case EFI_OPEN_PROTOCOL_GET_PROTOCOL:
    case EFI_OPEN_PROTOCOL_TEST_PROTOCOL:
      break;
    default:
      return EFI_INVALID_PARAMETER;
  }

  Interface* found = FindInterface(*target, *protocol);
  if (found == nullptr) {
    // A caller that ignores the status finds null and not an old pointer. A test open may have
    // come without an output pointer, so it is left alone.
    if (attributes != EFI_OPEN_PROTOCOL_TEST_PROTOCOL) *interface = nullptr;
    return EFI_UNSUPPORTED;
  }
  // EFI_ALREADY_STARTED hands out the interface as well, as the driver asking does hold it. On
  // EFI_ACCESS_DENIED, which does not pass through here, *interface keeps its old value.
  auto result = [&](EFI_STATUS result_status) {
    if (attributes != EFI_OPEN_PROTOCOL_TEST_PROTOCOL &&
        (result_status == EFI_SUCCESS || result_status == EFI_ALREADY_STARTED)) {
      *interface = found->pointer;
    }
    return result_status;
  };

  bool by_driver = false;
  bool exclusive = false;
  // One pass finds a repeated open and notes which kinds of hold exist. If A holds the interface
  // BY_DRIVER, A asking again gets EFI_ALREADY_STARTED; B asking BY_DRIVER matches no record,
  // leaves by_driver set and is refused below.
  for (OpenRecord& open : found->opens) {
    bool exact =
        open.agent == agent && open.attributes == attributes && open.controller == controller;
    if ((open.attributes & EFI_OPEN_PROTOCOL_BY_DRIVER) != 0) {
      by_driver = true;
      // A driver asking again for what it holds, for whichever controller.
      if (open.agent == agent && open.attributes == attributes) {
        return result(EFI_ALREADY_STARTED);
      }
    }
    if ((open.attributes & EFI_OPEN_PROTOCOL_EXCLUSIVE) != 0) {
      exclusive = true;
    } else if (exact) {
      // Same agent, controller and attributes: one record with a higher count stands for the
      // repeats. Exclusive records do not get here, so a repeated exclusive open goes on to the
      // conflict test and is denied.
      open.count++;
      return result(EFI_SUCCESS);
    }
  }
  // Conflicts are weighed for driver and exclusive opens alone. Passive opens and opens for a
  // child fall through to the default and succeed even beside an exclusive holder.
  switch (attributes) {
    case EFI_OPEN_PROTOCOL_BY_DRIVER:
      if (exclusive || by_driver) return EFI_ACCESS_DENIED;
      break;
    case EFI_OPEN_PROTOCOL_BY_DRIVER | EFI_OPEN_PROTOCOL_EXCLUSIVE:
    case EFI_OPEN_PROTOCOL_EXCLUSIVE:
      if (exclusive) return EFI_ACCESS_DENIED;
      // The drivers that have it must be stopped first.
      if (by_driver) {
        // The list is filled in this one case, where stopping drivers could clear the way. An
        // interface that is already open exclusively was refused above with the list empty, so
        // OpenProtocol does not disconnect anyone for it.
        if (holders != nullptr) *holders = ByDriverAgents(*found);
        return EFI_ACCESS_DENIED;
      }
      break;
    default:
      break;
  }
  // Without an agent the open succeeds but leaves no record, so it cannot be closed or listed
  // later. That is possible for the three passive kinds, since the others had their agent checked.
  if (agent != nullptr) found->opens.push_back(OpenRecord{agent, controller, attributes, 1});
  return result(EFI_SUCCESS);
}

//
// The table members.
//

EFI_STATUS EFIAPI BootServices::Services::InstallProtocolInterface(EFI_HANDLE* Handle,
                                                                   EFI_GUID* Protocol,
                                                                   EFI_INTERFACE_TYPE InterfaceType,
                                                                   VOID* Interface) {
  BootServices* self = Enter("InstallProtocolInterface");
  if (self == nullptr) return EFI_UNSUPPORTED;
  // The return address has to be read in the table member itself. There it lies in the image that
  // made the call; in a helper it would lie in this code and the install would be credited to the
  // wrong image.
  ImageId installer = self->core_.ImageOfCode(__builtin_return_address(0));
  if (Handle == nullptr || Protocol == nullptr || InterfaceType != EFI_NATIVE_INTERFACE) {
    return EFI_INVALID_PARAMETER;
  }
  // The caller's TPL is checked before the lock is taken, because the lock raises it and the check
  // would then see TPL_NOTIFY and not the caller's level. The other services keep the same order.
  self->CheckTpl("InstallProtocolInterface", TPL_NOTIFY);
  ProtocolLock lock(*self);
  // The result is worked out before the lock's destructor runs, so *Handle is already set when the
  // notify functions start, though the caller has not yet seen the status.
  return self->InstallInterface(Handle, *Protocol, Interface, installer,
                                "InstallProtocolInterface");
}

EFI_STATUS EFIAPI BootServices::Services::ReinstallProtocolInterface(EFI_HANDLE Handle,
                                                                     EFI_GUID* Protocol,
                                                                     VOID* OldInterface,
                                                                     VOID* NewInterface) {
  BootServices* self = Enter("ReinstallProtocolInterface");
  if (self == nullptr) return EFI_UNSUPPORTED;
  ImageId installer = self->core_.ImageOfCode(__builtin_return_address(0));
  if (Protocol == nullptr) return EFI_INVALID_PARAMETER;
  self->CheckTpl("ReinstallProtocolInterface", TPL_NOTIFY);
  // Done without the lock, because stopping drivers runs their code. The old pointer may have been
  // replaced in the meantime, so ReinstallInterface compares it again.
  bool released = self->ReleaseDriversOf(Handle, *Protocol, OldInterface);
  EFI_STATUS status;
  {
    ProtocolLock lock(*self);
    // The inner scope matters: the lock has to go before ConnectInternal starts drivers, and
    // notify functions that can run at the caller's TPL get their turn first.
    status = self->ReinstallInterface(Handle, *Protocol, OldInterface, NewInterface, installer);
  }
  // The drivers start again, on the new interface when it went in.
  if (status == EFI_SUCCESS || released) self->ConnectInternal(Handle, nullptr, nullptr, true);
  return status;
}

EFI_STATUS EFIAPI BootServices::Services::UninstallProtocolInterface(EFI_HANDLE Handle,
                                                                     EFI_GUID* Protocol,
                                                                     VOID* Interface) {
  BootServices* self = Enter("UninstallProtocolInterface");
  if (self == nullptr) return EFI_UNSUPPORTED;
  if (Protocol == nullptr) return EFI_INVALID_PARAMETER;
  self->CheckTpl("UninstallProtocolInterface", TPL_NOTIFY);
  return self->UninstallProtocol(Handle, *Protocol, Interface);
}

// An open made in the name of the core image and without a controller. Since those two are the
// same for each call, repeated calls raise the count of one record instead of adding new ones, and
// such an open does not hold up a removal.
EFI_STATUS EFIAPI BootServices::Services::HandleProtocol(EFI_HANDLE Handle, EFI_GUID* Protocol,
                                                         VOID** Interface) {
  BootServices* self = Enter("HandleProtocol");
  if (self == nullptr) return EFI_UNSUPPORTED;
  self->CheckTpl("HandleProtocol", TPL_NOTIFY);
  ProtocolLock lock(*self);
  return self->OpenProtocolInternal(Handle, Protocol, Interface, self->core_image_handle_, nullptr,
                                    EFI_OPEN_PROTOCOL_BY_HANDLE_PROTOCOL, "HandleProtocol",
                                    nullptr);
}

EFI_STATUS EFIAPI BootServices::Services::RegisterProtocolNotify(EFI_GUID* Protocol,
                                                                 EFI_EVENT Event,
                                                                 VOID** Registration) {
  BootServices* self = Enter("RegisterProtocolNotify");
  if (self == nullptr) return EFI_UNSUPPORTED;
  if (Protocol == nullptr || Registration == nullptr) return EFI_INVALID_PARAMETER;
  BootServices::Event* event = self->ValidateEvent(Event, "RegisterProtocolNotify");
  if (event == nullptr) return EFI_INVALID_PARAMETER;
  self->CheckTpl("RegisterProtocolNotify", TPL_NOTIFY);
  ProtocolLock lock(*self);
  // The queue starts empty: interfaces installed before this call are not put in it, so a caller
  // that wants them has to look for them without the key.
  auto registration = std::make_unique<BootServices::Registration>();
  registration->protocol = *Protocol;
  registration->event = event;
  *Registration = registration.get();
  self->registrations_.push_back(std::move(registration));
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI BootServices::Services::LocateHandle(EFI_LOCATE_SEARCH_TYPE SearchType,
                                                       EFI_GUID* Protocol, VOID* SearchKey,
                                                       UINTN* BufferSize, EFI_HANDLE* Buffer) {
  BootServices* self = Enter("LocateHandle");
  if (self == nullptr) return EFI_UNSUPPORTED;
  // A null buffer is accepted with a size of 0, which is how a caller asks for the size it needs.
  // As LocateHandles succeeds with at least one handle, such a call ends in EFI_BUFFER_TOO_SMALL.
  if (BufferSize == nullptr || (*BufferSize > 0 && Buffer == nullptr)) {
    return EFI_INVALID_PARAMETER;
  }
  self->CheckTpl("LocateHandle", TPL_NOTIFY);
  ProtocolLock lock(*self);
  std::vector<EFI_HANDLE> found;
  BootServices::Registration* consumed = nullptr;
  EFI_STATUS status =
      self->LocateHandles(SearchType, Protocol, SearchKey, found, &consumed, "LocateHandle");
  if (EFI_ERROR(status)) return status;
  UINTN needed = found.size() * sizeof(EFI_HANDLE);
  // With 8-byte handles, 3 matches need 24 bytes; a buffer of 16 is left untouched and the caller
  // is told 24. The registration's queue is not popped here, so the retry gets the same handle.
  if (*BufferSize < needed) {
    *BufferSize = needed;
    return EFI_BUFFER_TOO_SMALL;
  }
  std::copy(found.begin(), found.end(), Buffer);
  *BufferSize = needed;
  if (consumed != nullptr) consumed->pending.pop_front();
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI BootServices::Services::LocateDevicePath(EFI_GUID* Protocol,
                                                           EFI_DEVICE_PATH_PROTOCOL** DevicePath,
                                                           EFI_HANDLE* Device) {
  BootServices* self = Enter("LocateDevicePath");
  if (self == nullptr) return EFI_UNSUPPORTED;
  self->CheckTpl("LocateDevicePath", TPL_NOTIFY);
  ProtocolLock lock(*self);
  return self->LocateDevicePath(Protocol, DevicePath, Device, "LocateDevicePath");
}

EFI_STATUS EFIAPI BootServices::Services::OpenProtocol(EFI_HANDLE Handle, EFI_GUID* Protocol,
                                                       VOID** Interface, EFI_HANDLE AgentHandle,
                                                       EFI_HANDLE ControllerHandle,
                                                       UINT32 Attributes) {
  BootServices* self = Enter("OpenProtocol");
  if (self == nullptr) return EFI_UNSUPPORTED;
  self->CheckTpl("OpenProtocol", TPL_NOTIFY);
  // Filled by the first attempt when an exclusive open meets drivers. If it stays empty, the first
  // status is final, success or not.
  std::vector<EFI_HANDLE> holders;
  {
    ProtocolLock lock(*self);
    EFI_STATUS status = self->OpenProtocolInternal(Handle, Protocol, Interface, AgentHandle,
                                                   ControllerHandle, Attributes, "OpenProtocol",
                                                   &holders);
    if (holders.empty()) return status;
  }
  // An exclusive open: the drivers that hold the interface are asked to let
  // go of it, and one that will not keeps it.
  for (EFI_HANDLE holder : holders) {
    // Runs with the lock released, since the driver's Stop has to close its own opens through
    // these services. One refusal ends the request, and the drivers after it in the list are left
    // running.
    if (EFI_ERROR(self->DisconnectInternal(Handle, holder, nullptr))) return EFI_ACCESS_DENIED;
  }
  // Tested here because a dead handle would otherwise reach ValidateHandle and be reported as a
  // fault of the caller, who passed a handle that was good at the time.
  if (!self->IsHandle(Handle)) return EFI_UNSUPPORTED;  // its last driver took it away
  // The request is judged from the start, as notify functions or other drivers may have opened the
  // interface in between. With no holders list this attempt is the last: a driver that got in
  // first means EFI_ACCESS_DENIED and not another round.
  ProtocolLock lock(*self);
  return self->OpenProtocolInternal(Handle, Protocol, Interface, AgentHandle, ControllerHandle,
                                    Attributes, "OpenProtocol", nullptr);
}

EFI_STATUS EFIAPI BootServices::Services::CloseProtocol(EFI_HANDLE Handle, EFI_GUID* Protocol,
                                                        EFI_HANDLE AgentHandle,
                                                        EFI_HANDLE ControllerHandle) {
  BootServices* self = Enter("CloseProtocol");
  if (self == nullptr) return EFI_UNSUPPORTED;
  self->CheckTpl("CloseProtocol", TPL_NOTIFY);
  BootServices::Handle* target = nullptr;
  if (EFI_ERROR(self->ValidateHandle(Handle, "CloseProtocol", &target)) ||
      EFI_ERROR(self->ValidateHandle(AgentHandle, "CloseProtocol", nullptr)) ||
      EFI_ERROR(self->ValidateOptionalHandle(ControllerHandle, "CloseProtocol")) ||
      Protocol == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  ProtocolLock lock(*self);
  BootServices::Interface* found = FindInterface(*target, *Protocol);
  if (found == nullptr) return EFI_NOT_FOUND;
  // One close removes the records of this agent and controller completely, whatever their
  // attributes and count. An interface opened three times with the same arguments is one record
  // with count 3, and it goes at once.
  size_t removed = std::erase_if(found->opens, [&](const BootServices::OpenRecord& open) {
    return open.agent == AgentHandle && open.controller == ControllerHandle;
  });
  return removed != 0 ? EFI_SUCCESS : EFI_NOT_FOUND;
}

EFI_STATUS EFIAPI BootServices::Services::OpenProtocolInformation(
    EFI_HANDLE Handle, EFI_GUID* Protocol, EFI_OPEN_PROTOCOL_INFORMATION_ENTRY** EntryBuffer,
    UINTN* EntryCount) {
  BootServices* self = Enter("OpenProtocolInformation");
  if (self == nullptr) return EFI_UNSUPPORTED;
  ImageId caller = self->core_.ImageOfCode(__builtin_return_address(0));
  if (EntryBuffer == nullptr || EntryCount == nullptr || Protocol == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  self->CheckTpl("OpenProtocolInformation", TPL_NOTIFY);
  BootServices::Handle* target = nullptr;
  EFI_STATUS status = self->ValidateHandle(Handle, "OpenProtocolInformation", &target);
  if (EFI_ERROR(status)) return status;
  ProtocolLock lock(*self);
  BootServices::Interface* found = FindInterface(*target, *Protocol);
  if (found == nullptr) return EFI_NOT_FOUND;
  size_t count = found->opens.size();
  // An empty answer still comes in a buffer the caller frees.
  size_t bytes = std::max<size_t>(count, 1) * sizeof(EFI_OPEN_PROTOCOL_INFORMATION_ENTRY);
  // The buffer belongs to the calling image from here on, so it is allocated in that image's name.
  // With 24-byte entries, no opens still take 24 bytes, with a count of 0. The outputs are written
  // after the allocation has succeeded.
  auto* entries = static_cast<EFI_OPEN_PROTOCOL_INFORMATION_ENTRY*>(
      self->AllocatePoolFor(EfiBootServicesData, bytes, caller));
  if (entries == nullptr) return EFI_OUT_OF_RESOURCES;
  for (size_t i = 0; i < count; i++) {
    const BootServices::OpenRecord& open = found->opens[i];
    entries[i] = EFI_OPEN_PROTOCOL_INFORMATION_ENTRY{open.agent, open.controller, open.attributes,
                                                     open.count};
  }
  *EntryBuffer = entries;
  *EntryCount = count;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI BootServices::Services::ProtocolsPerHandle(EFI_HANDLE Handle,
                                                             EFI_GUID*** ProtocolBuffer,
                                                             UINTN* ProtocolBufferCount) {
  BootServices* self = Enter("ProtocolsPerHandle");
  if (self == nullptr) return EFI_UNSUPPORTED;
  ImageId caller = self->core_.ImageOfCode(__builtin_return_address(0));
  if (ProtocolBuffer == nullptr || ProtocolBufferCount == nullptr) return EFI_INVALID_PARAMETER;
  self->CheckTpl("ProtocolsPerHandle", TPL_NOTIFY);
  BootServices::Handle* target = nullptr;
  EFI_STATUS status = self->ValidateHandle(Handle, "ProtocolsPerHandle", &target);
  if (EFI_ERROR(status)) return status;
  ProtocolLock lock(*self);
  // At least 1 for a live handle, because a handle is created together with an interface and
  // reaped when it loses its last, so the allocation is not of zero bytes.
  size_t count = target->interfaces.size();
  auto** guids = static_cast<EFI_GUID**>(
      self->AllocatePoolFor(EfiBootServicesData, count * sizeof(EFI_GUID*), caller));
  if (guids == nullptr) return EFI_OUT_OF_RESOURCES;
  // The array is the caller's to free, but the GUIDs it points to are the shared stored copies and
  // must be left alone. InstallInterface stored each of them, so this is a lookup and does not
  // allocate.
  for (size_t i = 0; i < count; i++) guids[i] = self->StableGuid(target->interfaces[i].protocol);
  *ProtocolBuffer = guids;
  *ProtocolBufferCount = count;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI BootServices::Services::LocateHandleBuffer(EFI_LOCATE_SEARCH_TYPE SearchType,
                                                             EFI_GUID* Protocol, VOID* SearchKey,
                                                             UINTN* NoHandles,
                                                             EFI_HANDLE** Buffer) {
  BootServices* self = Enter("LocateHandleBuffer");
  if (self == nullptr) return EFI_UNSUPPORTED;
  ImageId caller = self->core_.ImageOfCode(__builtin_return_address(0));
  if (NoHandles == nullptr || Buffer == nullptr) return EFI_INVALID_PARAMETER;
  *NoHandles = 0;
  *Buffer = nullptr;
  self->CheckTpl("LocateHandleBuffer", TPL_NOTIFY);
  ProtocolLock lock(*self);
  // From here on a failure leaves the count at 0 and the buffer null, as both were cleared above.
  std::vector<EFI_HANDLE> found;
  BootServices::Registration* consumed = nullptr;
  EFI_STATUS status =
      self->LocateHandles(SearchType, Protocol, SearchKey, found, &consumed, "LocateHandleBuffer");
  if (EFI_ERROR(status)) return status;
  // The allocation can fail, so the queue entry of a registration is popped after it and not
  // before; a later call then still finds the handle.
  auto* handles = static_cast<EFI_HANDLE*>(
      self->AllocatePoolFor(EfiBootServicesData, found.size() * sizeof(EFI_HANDLE), caller));
  if (handles == nullptr) return EFI_OUT_OF_RESOURCES;
  std::copy(found.begin(), found.end(), handles);
  *NoHandles = found.size();
  *Buffer = handles;
  if (consumed != nullptr) consumed->pending.pop_front();
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI BootServices::Services::LocateProtocol(EFI_GUID* Protocol, VOID* Registration,
                                                         VOID** Interface) {
  BootServices* self = Enter("LocateProtocol");
  if (self == nullptr) return EFI_UNSUPPORTED;
  if (Interface == nullptr || Protocol == nullptr) return EFI_INVALID_PARAMETER;
  *Interface = nullptr;
  self->CheckTpl("LocateProtocol", TPL_NOTIFY);
  ProtocolLock lock(*self);
  // Without a key the choice is the interface with the lowest seq, so the one installed longest
  // ago. A reinstall gives that place up to the next one.
  if (Registration == nullptr) {
    auto found = self->InterfacesOf(*Protocol);
    if (found.empty()) return EFI_NOT_FOUND;
    *Interface = found.front().second->pointer;
    return EFI_SUCCESS;
  }
  BootServices::Registration* registration = self->LiveRegistration(Registration);
  if (registration == nullptr) {
    self->Report(FaultKind::kService, "LocateProtocol",
                 "not a live RegisterProtocolNotify key: " + Address(Registration));
    return EFI_INVALID_PARAMETER;
  }
  // With a key, the protocol registered under it decides what is found. Each successful call uses
  // up one entry, so a notify function can loop until EFI_NOT_FOUND to see what has been installed
  // since.
  BootServices::Interface* next = self->PeekRegistration(*registration).second;
  if (next == nullptr) return EFI_NOT_FOUND;
  *Interface = next->pointer;
  registration->pending.pop_front();
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI BootServices::Services::InstallMultipleProtocolInterfaces(EFI_HANDLE* Handle,
                                                                            ...) {
  static constexpr const char* kService = "InstallMultipleProtocolInterfaces";
  BootServices* self = Enter(kService);
  if (self == nullptr) return EFI_UNSUPPORTED;
  ImageId installer = self->core_.ImageOfCode(__builtin_return_address(0));
  if (Handle == nullptr) return EFI_INVALID_PARAMETER;
  self->CheckTpl(kService, TPL_NOTIFY);

  // The arguments are gathered before any install, as a rollback has to go back over them and a
  // va_list is read forwards.
  std::vector<std::pair<EFI_GUID*, void*>> pairs;
  va_list args;
  va_start(args, Handle);
  for (;;) {
    // The list ends at a null GUID, which has no interface after it; the test must come before the
    // second va_arg, or the read would run past the last argument.
    EFI_GUID* protocol = va_arg(args, EFI_GUID*);
    if (protocol == nullptr) break;
    void* interface = va_arg(args, void*);
    pairs.emplace_back(protocol, interface);
  }
  va_end(args);

  // All or nothing: the notifications of what was installed run after the
  // lock, so none of them sees an install that is then taken back.
  ProtocolLock lock(*self);
  // Kept for the rollback, since InstallInterface overwrites a null *Handle with the handle it
  // creates.
  EFI_HANDLE old_handle = *Handle;
  EFI_STATUS status = EFI_SUCCESS;
  size_t installed = 0;
  for (auto [protocol, interface] : pairs) {
    if (SameGuid(*protocol, gEfiDevicePathProtocolGuid) && interface != nullptr) {
      // A device path names one device: a second handle for it is refused.
      auto* remaining = static_cast<EFI_DEVICE_PATH_PROTOCOL*>(interface);
      EFI_HANDLE owner = nullptr;
      // Success alone means that some leading part of the path is known, such as the parent of a
      // new device. When what remains starts with an end node, the whole path is already on a
      // handle. With a parent of 12 bytes, a path of 18 leaves a node at offset 12 and may be
      // installed.
      if (self->LocateDevicePath(&gEfiDevicePathProtocolGuid, &remaining, &owner, kService) ==
              EFI_SUCCESS &&
          remaining->Type == END_DEVICE_PATH_TYPE) {
        status = EFI_ALREADY_STARTED;
        break;
      }
    }
    status = self->InstallInterface(Handle, *protocol, interface, installer, kService);
    if (EFI_ERROR(status)) break;
    installed++;
  }
  if (EFI_ERROR(status)) {
    // Takes back what went in, last one first: if the third of three pairs fails, installed is 2
    // and pairs 1 and 0 are removed. Removing the last interface of a handle made by this call
    // also reaps it.
    while (installed > 0) {
      installed--;
      // The registrations still have these installs queued. Their handle or interface is no longer
      // live, so PeekRegistration skips them and the locate services do not hand them out.
      self->RemoveInterface(*Handle, *pairs[installed].first, pairs[installed].second, kService);
    }
    *Handle = old_handle;
  }
  return status;
}

EFI_STATUS EFIAPI BootServices::Services::UninstallMultipleProtocolInterfaces(EFI_HANDLE Handle,
                                                                              ...) {
  static constexpr const char* kService = "UninstallMultipleProtocolInterfaces";
  BootServices* self = Enter(kService);
  if (self == nullptr) return EFI_UNSUPPORTED;
  EFI_STATUS status = self->ValidateHandle(Handle, kService, nullptr);
  if (EFI_ERROR(status)) return status;
  self->CheckTpl(kService, TPL_NOTIFY);

  std::vector<std::pair<EFI_GUID*, void*>> pairs;
  va_list args;
  va_start(args, Handle);
  for (;;) {
    EFI_GUID* protocol = va_arg(args, EFI_GUID*);
    if (protocol == nullptr) break;
    void* interface = va_arg(args, void*);
    pairs.emplace_back(protocol, interface);
  }
  va_end(args);

  // All or nothing: every pair must be there, once, and free to go (its
  // drivers stopped) before any goes.
  auto all_there = [&](bool free_to_go) {
    // The handle is looked up on each use, as it may have died while drivers were being stopped
    // between the two checks.
    BootServices::Handle* live = self->LiveHandle(Handle);
    for (size_t i = 0; i < pairs.size(); i++) {
      auto [protocol, interface] = pairs[i];
      BootServices::Interface* found = live != nullptr ? FindInterface(*live, *protocol) : nullptr;
      if (found == nullptr || found->pointer != interface ||
          (free_to_go && !OpensAllowRemoval(*found))) {
        return false;
      }
      // A GUID given twice would pass the test above both times, yet the second removal would find
      // nothing. Comparing with the earlier pairs refuses the list before anything is removed.
      for (size_t j = 0; j < i; j++) {
        if (SameGuid(*pairs[j].first, *protocol)) return false;
      }
    }
    return true;
  };
  {
    // A first check without regard to opens, so that a wrong list is turned down before any driver
    // is stopped for it.
    ProtocolLock lock(*self);
    if (!all_there(false)) return EFI_INVALID_PARAMETER;
  }
  bool released = false;
  for (auto [protocol, interface] : pairs) {
    // With |= the call is made for each pair. A logical or would skip the remaining pairs once one
    // of them had released a driver.
    released |= self->ReleaseDriversOf(Handle, *protocol, interface);
  }
  {
    ProtocolLock lock(*self);
    // The check and the removals share one lock, so nothing can change in between and each removal
    // finds its pair. The handle may be reaped by the last one. A list without pairs passes too
    // and removes nothing.
    if (all_there(true)) {
      for (auto [protocol, interface] : pairs) {
        self->RemoveInterface(Handle, *protocol, interface, kService);
      }
      return EFI_SUCCESS;
    }
  }
  // The call failed, so the drivers stopped for it are started again. The handle may have gone
  // along with one of them, in which case there is nothing to connect.
  if (released && self->IsHandle(Handle)) self->ConnectInternal(Handle, nullptr, nullptr, true);
  return EFI_INVALID_PARAMETER;
}

}  // namespace host::dxe
