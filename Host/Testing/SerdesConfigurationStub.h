// A stand-in for the SerDes configuration service (SerdesConfigurationProtocol,
// which the board label driver installs) for tests of its callers: installed
// into a DXE core for the stub's lifetime, it records every
// SetPcieSlotPxeControl call and lets a test look at the machine at that
// moment. UpdateSerdesConfiguration is counted; GetPortLaneInfo reports no
// split.

#pragma once

#include <Uefi.h>

#include <Protocol/SerdesConfigurationProtocol.h>

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "Host/DxeCore/DxeCore.h"

namespace host::testing {

class SerdesConfigurationStub {
 public:
  using PxeOptions = std::array<uint8_t, SERDES_PXE_SLOT_COUNT>;

  explicit SerdesConfigurationStub(dxe::DxeCore& core);
  ~SerdesConfigurationStub();
  SerdesConfigurationStub(const SerdesConfigurationStub&) = delete;
  SerdesConfigurationStub& operator=(const SerdesConfigurationStub&) = delete;

  const std::vector<PxeOptions>& pxe_calls() const { return pxe_calls_; }
  unsigned updates() const { return updates_; }
  // Runs inside each SetPcieSlotPxeControl call, after it is recorded.
  void OnPxeControl(std::function<void(const PxeOptions&)> hook) { on_pxe_ = std::move(hook); }

 private:
  static VOID EFIAPI UpdateSerdesConfiguration();
  static EFI_STATUS EFIAPI GetPortLaneInfo(IN UINT8 Slot, OUT UINT8* SplitSetting, IN OUT UINT32 PortRange[2]);
  static EFI_STATUS EFIAPI SetPcieSlotPxeControl(IN UINT8 Options[SERDES_PXE_SLOT_COUNT]);

  dxe::DxeCore& core_;
  SERDES_CONFIGURATION_PROTOCOL protocol_{};
  EFI_HANDLE handle_ = nullptr;
  std::vector<PxeOptions> pxe_calls_;
  unsigned updates_ = 0;
  std::function<void(const PxeOptions&)> on_pxe_;

  static SerdesConfigurationStub* installed_;
};

}  // namespace host::testing
