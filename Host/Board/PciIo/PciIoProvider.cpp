/*
 * Creates the PCI I/O instances of the configured functions, either straight from the constructor
 * or, while the awaited protocol is still absent, from a notify event that acts once. Both roads
 * end in Install, which resolves each function and its path in its segment and appends to the list
 * that Find searches.
 */
#include "Host/Board/PciIo/PciIoProvider.h"

#include <stdexcept>

namespace host::board {

PciIoProvider::PciIoProvider(dxe::DxeCore& core, std::map<unsigned, pci::PciSegment*> segments,
                             Config config)
    : core_(core), segments_(std::move(segments)), config_(std::move(config)) {
  if (!config_.install_at) {
    Install();
    return;
  }
  EFI_BOOT_SERVICES* bs = core_.system_table()->BootServices;
  void* interface = nullptr;
  // A protocol notify signals only installations made after it is registered, so a protocol that
  // is already there has to be looked up first.
  if (bs->LocateProtocol(&*config_.install_at, nullptr, &interface) == EFI_SUCCESS) {
    Install();
    return;
  }
  void* registration = nullptr;
  if (EFI_ERROR(bs->CreateEvent(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, &PciIoProvider::OnProtocol, this,
                                &event_)) ||
      EFI_ERROR(bs->RegisterProtocolNotify(&*config_.install_at, event_, &registration))) {
    throw std::runtime_error("PCI I/O: cannot wait for the protocol that starts enumeration");
  }
}

PciIoProvider::~PciIoProvider() {
  instances_.clear();
  // event_ is null if Install ran at once or OnProtocol closed it; CloseEvent is gone after boot
  // services end.
  if (event_ != nullptr && !core_.BootServicesEnded()) core_.system_table()->BootServices->CloseEvent(event_);
}

void EFIAPI PciIoProvider::OnProtocol(EFI_EVENT, void* context) {
  auto* self = static_cast<PciIoProvider*>(context);
  if (self->installed_) return;
  // Closed and nulled before Install, so a second installation of the protocol starts nothing and
  // the destructor has no event left to close.
  self->core_.system_table()->BootServices->CloseEvent(self->event_);
  self->event_ = nullptr;
  self->Install();
}

void PciIoProvider::Install() {
  installed_ = true;
  for (const Function& f : config_.functions) {
    auto segment = segments_.find(f.segment);
    pci::PciFunction* function = segment == segments_.end() ? nullptr : segment->second->At(f.location);
    std::vector<const pci::PciFunction*> path;
    if (function != nullptr) path = segment->second->PathTo(f.location);
    // An unknown segment, an empty location and an unreachable function all leave path empty, so
    // this test also guards the dereference of function below.
    if (path.empty()) {
      core_.RecordFault(FaultKind::kDevice, "PCI bus enumeration",
                        "no function answers at " + std::to_string(f.segment) + ":" + f.location.Text() +
                            " from the root bus; it gets no PCI I/O instance");
      continue;
    }
    instances_.push_back(std::make_unique<PciIoInstance>(core_, *function, path, f.faults));
  }
}

PciIoInstance* PciIoProvider::Find(unsigned segment, pci::PciLocation location) const {
  for (const auto& instance : instances_) {
    if (instance->function().segment() == segment && instance->function().location() == location) {
      return instance.get();
    }
  }
  return nullptr;
}

}  // namespace host::board
