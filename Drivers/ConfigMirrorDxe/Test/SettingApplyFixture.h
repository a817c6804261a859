// A machine with the boot configuration block, the CPLD and its mailbox,
// the LPC controller with the BT interface and the BMC behind it, and a DXE
// core with the platform's IPMI provider, the NIC port bitmap PCD and the
// variable store: what the setting application runs against. Every
// SetVariable call is recorded on its way to the core.

#pragma once

#include <Uefi.h>

#include <BootConfigBlock.h>
#include <OemSetupVariables.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Host/Board/Ipmi/IpmiProvider.h"
#include "Host/Devices/Bmc/Services/StandardBmcServices.h"
#include "Host/Devices/Cpld/Cpld.h"
#include "Host/Devices/Lpc/BtInterface.h"
#include "Host/Devices/Lpc/LpcController.h"
#include "Host/DxeCore/DxeCore.h"
#include "Host/Testing/MachineTest.h"

namespace setting_apply_test {

inline constexpr uint32_t kNvBsRt =
    EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS;

// One SetVariable call as the firmware made it, and what it returned.
struct VariableWrite {
  std::u16string name;
  uint32_t attributes = 0;
  size_t size = 0;
  EFI_STATUS status = EFI_SUCCESS;
};

class SettingApplyTest : public host::testing::MachineTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  template <typename Type>
  void PutBlock(BOOT_CONFIG_FIELD<Type> field, Type value) {
    block->Write(BOOT_CONFIG_BLOCK_BASE + field.Offset, &value, sizeof(value));
  }

  // The built-in defaults images, as the firmware fills them on this board.
  static std::vector<uint8_t> OemConfigDefaults();
  static std::vector<uint8_t> OemConfig1Defaults();

  // Stores a variable with attributes 7, as the setup UI leaves it.
  void Store(std::u16string name, const EFI_GUID& guid, std::vector<uint8_t> data);
  // OemConfig and OemConfig1 stored as their defaults images.
  void StoreDefaults();
  // The stored bytes; empty when the variable is absent.
  std::vector<uint8_t> Stored(std::u16string_view name, const EFI_GUID& guid) const;

  // The BMC offers text as the changed setting file.
  void OfferSettingFile(const std::string& text);
  // The complete result files the BMC received, in order.
  std::vector<std::string> ResultFiles() const;
  // The SetVariable calls of the firmware naming name.
  std::vector<VariableWrite> WritesOf(std::u16string_view name) const;

  static std::string Log();
  static bool Logged(const std::string& text);

  host::RamRegion* block = nullptr;
  host::Cpld* cpld = nullptr;
  host::BmcModel bmc;
  host::LpcController* lpc = nullptr;
  host::BtInterface* bt = nullptr;
  host::dxe::VariableStore variables;
  std::unique_ptr<host::dxe::RealTimeClock> rtc;
  std::unique_ptr<host::dxe::DxeCore> core;
  std::unique_ptr<host::board::IpmiProvider> provider;
  std::vector<VariableWrite> variable_writes;

 private:
  static EFI_STATUS EFIAPI RecordingSetVariable(IN CONST CHAR16* VariableName,
                                                IN EFI_GUID* VendorGuid, IN UINT32 Attributes,
                                                IN UINTN DataSize, IN VOID* Data);
  static SettingApplyTest* current_;
  EFI_SET_VARIABLE forward_set_ = nullptr;
  EFI_RUNTIME_SERVICES runtime_{};
  EFI_SYSTEM_TABLE system_table_{};
};

}  // namespace setting_apply_test
