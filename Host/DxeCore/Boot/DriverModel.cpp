// The driver model: ConnectController and DisconnectController call the
// Supported, Start and Stop of the drivers' bindings, each as the image that
// installed the binding, and the core keeps a trace of every Start and
// Stop.
//
// ConnectController orders the bindings as the context list given, then by
// Version. The platform driver override, driver family override and bus
// specific driver override protocols are not consulted: no part of this
// system installs them.

#include <algorithm>

#include "Host/DxeCore/Boot/BootServices.h"
#include "Host/DxeCore/Boot/Services.h"

namespace host::dxe {
namespace {

bool Contains(const std::vector<EFI_HANDLE>& handles, EFI_HANDLE handle) {
  return std::find(handles.begin(), handles.end(), handle) != handles.end();
}

// Keeps the order in which handles were first met, so adding A, B, A gives A, B. The agent and
// child lists built with it hold each handle once.
void AddOnce(std::vector<EFI_HANDLE>& handles, EFI_HANDLE handle) {
  if (!Contains(handles, handle)) handles.push_back(handle);
}

// Only the node that ends the entire path counts. An end node that merely separates two instances
// of a multi-instance path has another subtype and gives false.
bool IsEndNode(const EFI_DEVICE_PATH_PROTOCOL* path) {
  return path->Type == END_DEVICE_PATH_TYPE && path->SubType == END_ENTIRE_DEVICE_PATH_SUBTYPE;
}

}  // namespace

// Callers capture locals by reference and read them as soon as this returns, so a runner has to
// run the body to its end before it returns. With no runner set, the body is called directly.
void BootServices::RunAs(ImageId image, const std::function<void()>& body) {
  if (runner_) {
    runner_(image, body);
  } else {
    body();
  }
}

//
// Who holds what.
//

std::optional<BootServices::Driver> BootServices::DriverOn(EFI_HANDLE handle) const {
  Handle* live = LiveHandle(handle);
  if (live == nullptr) return std::nullopt;
  Interface* found = FindInterface(*live, gEfiDriverBindingProtocolGuid);
  // A binding may be installed with a null interface. There is nothing to call through then, so
  // the handle counts as having no driver.
  if (found == nullptr || found->pointer == nullptr) return std::nullopt;
  return Driver{handle, static_cast<EFI_DRIVER_BINDING_PROTOCOL*>(found->pointer),
                found->installer};
}

// Tests the BY_DRIVER bit rather than the whole value, so an open that is BY_DRIVER and EXCLUSIVE
// at once counts too.
std::vector<EFI_HANDLE> BootServices::ByDriverAgents(const Interface& interface) {
  std::vector<EFI_HANDLE> agents;
  for (const OpenRecord& open : interface.opens) {
    if ((open.attributes & EFI_OPEN_PROTOCOL_BY_DRIVER) != 0) AddOnce(agents, open.agent);
  }
  return agents;
}

// Merges the agents of all the handle's interfaces. A driver that holds two protocols of one
// controller appears once, so DisconnectInternal handles it in a single round.
std::vector<EFI_HANDLE> BootServices::ByDriverAgents(const Handle& handle) {
  std::vector<EFI_HANDLE> agents;
  for (const Interface& interface : handle.interfaces) {
    for (EFI_HANDLE agent : ByDriverAgents(interface)) AddOnce(agents, agent);
  }
  return agents;
}

// A null agent means the children of every agent. ConnectInternal uses that to recurse, while
// DisconnectInternal asks for the children of one driver.
std::vector<EFI_HANDLE> BootServices::ChildrenOf(const Handle& controller, EFI_HANDLE agent) const {
  std::vector<EFI_HANDLE> children;
  for (const Interface& interface : controller.interfaces) {
    for (const OpenRecord& open : interface.opens) {
      // The attributes must be exactly BY_CHILD_CONTROLLER, unlike the bit test for BY_DRIVER. An
      // open whose child handle no longer exists is left out, so callers get handles that are live
      // at this moment.
      if (open.attributes == EFI_OPEN_PROTOCOL_BY_CHILD_CONTROLLER &&
          (agent == nullptr || open.agent == agent) && IsHandle(open.controller)) {
        AddOnce(children, open.controller);
      }
    }
  }
  return children;
}

// Takes a snapshot of the installed bindings. With versions 0x10, 0x20 and 0x30 and a context that
// names the 0x10 driver, the order is 0x10, 0x30, 0x20; with a null context it is 0x30, 0x20,
// 0x10.
std::vector<BootServices::Driver> BootServices::DriversInConnectOrder(
    const EFI_HANDLE* context) const {
  std::vector<Driver> others;
  for (auto [handle, interface] : InterfacesOf(gEfiDriverBindingProtocolGuid)) {
    if (interface->pointer == nullptr) continue;
    others.push_back(Driver{handle, static_cast<EFI_DRIVER_BINDING_PROTOCOL*>(interface->pointer),
                            interface->installer});
  }
  std::vector<Driver> ordered;
  // The context list ends at its first null entry and has no separate count.
  for (size_t i = 0; context != nullptr && context[i] != nullptr; i++) {
    // An entry may name either the handle that carries the binding or the driver's image. An image
    // with several bindings brings all of them in at that place.
    auto named = [&](const Driver& driver) {
      return driver.handle == context[i] || driver.binding->ImageHandle == context[i];
    };
    std::copy_if(others.begin(), others.end(), std::back_inserter(ordered), named);
    // Bindings already placed are taken out, so a driver named twice, or once by handle and once
    // by image, is still listed once.
    std::erase_if(others, named);
  }
  // The sort is stable: bindings of equal version stay in the order in which InterfacesOf gave
  // them.
  std::stable_sort(others.begin(), others.end(), [](const Driver& a, const Driver& b) {
    return a.binding->Version > b.binding->Version;
  });
  ordered.insert(ordered.end(), others.begin(), others.end());
  return ordered;
}

//
// Calling the drivers.
//

EFI_STATUS BootServices::CallStartOrStop(BindingCall::Kind kind, const Driver& driver,
                                         EFI_HANDLE controller, std::vector<EFI_HANDLE> children,
                                         EFI_DEVICE_PATH_PROTOCOL* remaining) {
  // The entry is filled in before the driver runs, because Start and Stop may change the
  // controller's protocols. Until the call returns, its status reads EFI_NOT_STARTED.
  BindingCall call{kind, driver.installer, driver.handle, controller, std::move(children),
                   EFI_NOT_STARTED, core_.machine().clock().Now(), {}, {}};
  if (Handle* live = LiveHandle(controller)) {
    for (const Interface& interface : live->interfaces) {
      call.controller_protocols.push_back(interface.protocol);
    }
    if (const void* path = FindProtocol(controller, gEfiDevicePathProtocolGuid)) {
      const auto* bytes = static_cast<const uint8_t*>(path);
      size_t size = DevicePathInstanceSize(static_cast<const EFI_DEVICE_PATH_PROTOCOL*>(path),
                                           "ConnectController");
      call.controller_path.assign(bytes, bytes + size);
      // Closes the copied instance with a four-byte end node: type, subtype, and the length as low
      // byte and high byte.
      call.controller_path.insert(call.controller_path.end(),
                                  {END_DEVICE_PATH_TYPE, END_ENTIRE_DEVICE_PATH_SUBTYPE,
                                   END_DEVICE_PATH_LENGTH, 0});
    }
  }
  // In the order of the calls: a Stop that makes the core stop a child's
  // driver comes before that child's.
  std::vector<EFI_HANDLE> stopping = call.children;
  // Kept as an index, not a reference. The driver may connect or disconnect other controllers from
  // inside this call, and each nested call appends to the trace and may move its storage.
  size_t entry = binding_trace_.size();
  binding_trace_.push_back(std::move(call));
  EFI_DRIVER_BINDING_PROTOCOL* binding = driver.binding;
  EFI_STATUS status = EFI_NOT_STARTED;
  RunAs(driver.installer, [&] {
    if (kind == BindingCall::Kind::kStart) {
      status = binding->Start(binding, controller, remaining);
    } else {
      // A Stop with no children asks the driver to let go of the controller itself; one with
      // children asks it to stop just those.
      status = binding->Stop(binding, controller, stopping.size(),
                             stopping.empty() ? nullptr : stopping.data());
    }
  });
  binding_trace_[entry].status = status;
  return status;
}

//
// Connecting.
//

EFI_STATUS BootServices::ConnectInternal(EFI_HANDLE controller, const EFI_HANDLE* context,
                                         EFI_DEVICE_PATH_PROTOCOL* remaining, bool recursive) {
  // A controller already being connected further up the stack is refused. Otherwise a Start that
  // connects its own controller, or a loop of child opens, would recurse without end.
  if (!IsHandle(controller) || Contains(connecting_, controller)) return EFI_NOT_FOUND;
  connecting_.push_back(controller);
  // Pops on every way out of the function. Nested calls push and pop in pairs, so the last entry
  // is this call's controller again when the destructor runs.
  struct Pop {
    std::vector<EFI_HANDLE>& stack;
    ~Pop() { stack.pop_back(); }
  } pop{connecting_};

  // The first driver that supports the controller starts, and the rest are
  // asked again from the top: a Start may change what the controller
  // offers. A driver that was started is not asked again.
  std::vector<Driver> candidates = DriversInConnectOrder(context);
  bool started = false;
  // Each pass either leaves the loop or removes one candidate, so it ends. With A, B and C where
  // only B is supported at first, B starts, and then A and C are asked again.
  for (;;) {
    auto supporting = std::find_if(candidates.begin(), candidates.end(), [&](const Driver& d) {
      // The candidates are a snapshot, and an earlier call may have uninstalled a binding. The
      // pointer is compared with what is installed now before it is followed.
      if (FindProtocol(d.handle, gEfiDriverBindingProtocolGuid) != d.binding) return false;
      EFI_STATUS status = EFI_UNSUPPORTED;
      RunAs(d.installer, [&] { status = d.binding->Supported(d.binding, controller, remaining); });
      return status == EFI_SUCCESS;
    });
    // Supported itself may have removed the controller, so the handle is checked again before
    // Start and once more after it.
    if (supporting == candidates.end() || !IsHandle(controller)) break;
    // Copied out because erasing the element invalidates the iterator.
    Driver driver = *supporting;
    candidates.erase(supporting);
    // A driver whose Start fails is dropped from the candidates as well. One successful Start is
    // enough for the whole call to succeed.
    started |= !EFI_ERROR(CallStartOrStop(BindingCall::Kind::kStart, driver, controller, {},
                                          remaining));
    if (!IsHandle(controller)) break;
  }

  if (recursive) {
    if (Handle* live = LiveHandle(controller)) {
      // The children are read after the drivers have run, so those just created are included. They
      // get neither the context list nor the remaining path, and their results do not affect the
      // status returned here.
      for (EFI_HANDLE child : ChildrenOf(*live, nullptr)) {
        ConnectInternal(child, nullptr, nullptr, true);
      }
    }
  }
  if (started) return EFI_SUCCESS;
  // Asked to start no child: a controller with no driver for it is fine.
  if (remaining != nullptr && IsEndNode(remaining)) return EFI_SUCCESS;
  return EFI_NOT_FOUND;
}

//
// Disconnecting.
//

EFI_STATUS BootServices::DisconnectInternal(EFI_HANDLE controller, EFI_HANDLE driver,
                                            EFI_HANDLE child) {
  Handle* live = LiveHandle(controller);
  if (live == nullptr) return EFI_SUCCESS;
  std::vector<EFI_HANDLE> agents = ByDriverAgents(*live);
  if (driver != nullptr) {
    // A driver that does not hold this controller leaves an empty list, so the call succeeds
    // without stopping anything.
    agents = Contains(agents, driver) ? std::vector<EFI_HANDLE>{driver} : std::vector<EFI_HANDLE>{};
  }
  EFI_STATUS result = EFI_SUCCESS;
  for (EFI_HANDLE agent : agents) {
    // Looked up again for each agent, since the Stop of the one before may have removed the
    // controller.
    live = LiveHandle(controller);
    if (live == nullptr) break;
    std::optional<Driver> binding = DriverOn(agent);
    if (!binding) {
      // Held BY_DRIVER by an agent with no binding: nothing can stop it.
      result = EFI_DEVICE_ERROR;
      continue;
    }
    std::vector<EFI_HANDLE> children = ChildrenOf(*live, agent);
    // A child that belongs to another agent is skipped, not treated as an error.
    if (child != nullptr && !Contains(children, child)) continue;
    // Its children go first; the driver lets go of the controller once it
    // has none left.
    EFI_STATUS status = EFI_SUCCESS;
    // With children X and Y and no child named, the driver gets Stop for both and then Stop with
    // none. If only X is named, it gets Stop for X and keeps the controller because of Y.
    if (!children.empty()) {
      status = CallStartOrStop(BindingCall::Kind::kStop, *binding, controller,
                               child != nullptr ? std::vector<EFI_HANDLE>{child} : children,
                               nullptr);
    }
    // The list was made before the first Stop, so a size of 1 means that the named child was the
    // only one.
    if (!EFI_ERROR(status) && (child == nullptr || children.size() == 1)) {
      status = CallStartOrStop(BindingCall::Kind::kStop, *binding, controller, {}, nullptr);
    }
    // A refusal is remembered but does not end the loop, so the remaining drivers are still asked
    // to stop.
    if (EFI_ERROR(status)) result = EFI_DEVICE_ERROR;
  }
  return result;
}

// Returns whether any driver held the interface BY_DRIVER, not whether it let go; the results of
// the disconnects are not passed on. A pointer that is not the installed one gives false.
bool BootServices::ReleaseDriversOf(EFI_HANDLE handle, const EFI_GUID& protocol, void* interface) {
  Handle* live = LiveHandle(handle);
  Interface* found = live != nullptr ? FindInterface(*live, protocol) : nullptr;
  if (found == nullptr || found->pointer != interface) return false;
  std::vector<EFI_HANDLE> agents = ByDriverAgents(*found);
  // Disconnects each agent from the whole controller, so its opens of other protocols there are
  // affected too.
  for (EFI_HANDLE agent : agents) DisconnectInternal(handle, agent, nullptr);
  return !agents.empty();
}

void BootServices::RemoveDriversOf(ImageId image, EFI_HANDLE image_handle) {
  std::vector<Driver> drivers;
  for (const Driver& driver : DriversInConnectOrder(nullptr)) {
    // A binding belongs to the image if the image installed it or if the binding names the image's
    // handle, whichever applies.
    if (driver.installer == image ||
        (image_handle != nullptr && driver.binding->ImageHandle == image_handle)) {
      drivers.push_back(driver);
    }
  }
  for (const Driver& driver : drivers) {
    for (EFI_HANDLE controller : Handles()) {
      Handle* live = LiveHandle(controller);
      // Checked for each controller at its turn, because stopping a driver on one handle may
      // remove others or release them.
      if (live == nullptr || !Contains(ByDriverAgents(*live), driver.handle)) continue;
      if (EFI_ERROR(DisconnectInternal(controller, driver.handle, nullptr))) {
        Report(FaultKind::kService, "UnloadImage",
               core_.ImageName(driver.installer) + " would not stop on controller " +
                   Hex(reinterpret_cast<uintptr_t>(controller)) + "; its opens are dropped");
      }
    }
    // The binding must stay installed until the stops are done: DisconnectInternal finds it
    // through DriverOn and would return EFI_DEVICE_ERROR without it.
    UninstallProtocol(driver.handle, gEfiDriverBindingProtocolGuid, driver.binding);
    // Drops the opens left behind by a driver that refused to stop.
    CloseOpensBy(driver.handle);
  }
  if (image_handle != nullptr) CloseOpensBy(image_handle);
}

//
// The table members.
//

EFI_STATUS EFIAPI BootServices::Services::ConnectController(
    EFI_HANDLE ControllerHandle, EFI_HANDLE* DriverImageHandle,
    EFI_DEVICE_PATH_PROTOCOL* RemainingDevicePath, BOOLEAN Recursive) {
  BootServices* self = Enter("ConnectController");
  if (self == nullptr) return EFI_UNSUPPORTED;
  EFI_STATUS status = self->ValidateHandle(ControllerHandle, "ConnectController", nullptr);
  if (EFI_ERROR(status)) return status;
  self->CheckTpl("ConnectController", TPL_CALLBACK);
  return self->ConnectInternal(ControllerHandle, DriverImageHandle, RemainingDevicePath,
                               Recursive != FALSE);
}

EFI_STATUS EFIAPI BootServices::Services::DisconnectController(EFI_HANDLE ControllerHandle,
                                                               EFI_HANDLE DriverImageHandle,
                                                               EFI_HANDLE ChildHandle) {
  BootServices* self = Enter("DisconnectController");
  if (self == nullptr) return EFI_UNSUPPORTED;
  if (EFI_ERROR(self->ValidateHandle(ControllerHandle, "DisconnectController", nullptr)) ||
      EFI_ERROR(self->ValidateOptionalHandle(DriverImageHandle, "DisconnectController")) ||
      EFI_ERROR(self->ValidateOptionalHandle(ChildHandle, "DisconnectController"))) {
    return EFI_INVALID_PARAMETER;
  }
  // Without this check, a handle that carries no binding would match no agent in
  // DisconnectInternal, and the call would report success.
  if (DriverImageHandle != nullptr && !self->DriverOn(DriverImageHandle)) {
    return EFI_INVALID_PARAMETER;
  }
  self->CheckTpl("DisconnectController", TPL_CALLBACK);
  return self->DisconnectInternal(ControllerHandle, DriverImageHandle, ChildHandle);
}

}  // namespace host::dxe
