/*
 * Publishes a recording protocol in a DXE core. The protocol's functions are static and get no
 * context argument, so they find the stub through installed_, which allows one stub at a time. The
 * constructor sets that pointer and the destructor clears it.
 */
#include "Host/Testing/SerdesConfigurationStub.h"

#include <algorithm>
#include <stdexcept>

namespace host::testing {

SerdesConfigurationStub* SerdesConfigurationStub::installed_ = nullptr;

SerdesConfigurationStub::SerdesConfigurationStub(dxe::DxeCore& core) : core_(core) {
  // Thrown before anything changes; the destructor does not run for a failed constructor, so the
  // first stub stays installed.
  if (installed_ != nullptr) throw std::logic_error("SerDes configuration stub: one is installed already");
  protocol_.UpdateSerdesConfiguration = &SerdesConfigurationStub::UpdateSerdesConfiguration;
  protocol_.GetPortLaneInfo = &SerdesConfigurationStub::GetPortLaneInfo;
  protocol_.SetPcieSlotPxeControl = &SerdesConfigurationStub::SetPcieSlotPxeControl;
  if (EFI_ERROR(core_.boot().InstallProtocol(&handle_, gSerdesConfigurationProtocolGuid, &protocol_,
                                             dxe::kCoreImage))) {
    throw std::runtime_error("SerDes configuration stub: the protocol could not be installed");
  }
  // Set last, so a failed installation leaves no pointer to a dead stub.
  installed_ = this;
}

SerdesConfigurationStub::~SerdesConfigurationStub() {
  // Boot services must not be called once they have ended.
  if (!core_.BootServicesEnded()) {
    core_.boot().UninstallProtocol(handle_, gSerdesConfigurationProtocolGuid, &protocol_);
  }
  installed_ = nullptr;
}

VOID EFIAPI SerdesConfigurationStub::UpdateSerdesConfiguration() {
  if (installed_ != nullptr) ++installed_->updates_;
}

EFI_STATUS EFIAPI SerdesConfigurationStub::GetPortLaneInfo(IN UINT8, OUT UINT8* SplitSetting, IN OUT UINT32*) {
  if (SplitSetting != nullptr) *SplitSetting = 0;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI SerdesConfigurationStub::SetPcieSlotPxeControl(IN UINT8 Options[SERDES_PXE_SLOT_COUNT]) {
  SerdesConfigurationStub* self = installed_;
  if (self == nullptr || Options == nullptr) return EFI_INVALID_PARAMETER;
  PxeOptions options;
  // The array parameter is really a pointer, so the caller must supply SERDES_PXE_SLOT_COUNT
  // bytes.
  std::copy(Options, Options + SERDES_PXE_SLOT_COUNT, options.begin());
  self->pxe_calls_.push_back(options);
  if (self->on_pxe_) self->on_pxe_(options);
  return EFI_SUCCESS;
}

}  // namespace host::testing
