// A board with the boot configuration block, the CPLD and its mailbox,
// the LPC controller with the BT interface and the BMC behind it, and a DXE
// core with the platform's IPMI provider, the NIC port bitmap PCD and the
// variable store: what the setting application runs against. The core's
// trace of SetVariable calls tells what the firmware wrote.

#pragma once

#include <Uefi.h>

#include <BootConfigBlock.h>
#include <OemSetupVariables.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "Host/Devices/Bmc/Services/StandardBmcServices.h"
#include "Host/Devices/Cpld/Cpld.h"
#include "Host/DxeCore/Runtime/RuntimeServices.h"
#include "Host/Machine/AddressSpace.h"
#include "Host/Testing/BoardTest.h"

namespace setting_apply_test {

inline constexpr uint32_t kNvBsRt =
    EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS;

// One SetVariable call as the firmware made it, and what it returned.
using VariableWrite = host::dxe::VariableWrite;

class SettingApplyTest : public host::testing::BoardTest {
 protected:
  SettingApplyTest();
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
  std::vector<uint8_t> Stored(std::u16string_view name, const EFI_GUID& guid);

  // The BMC offers text as the changed setting file.
  void OfferSettingFile(const std::string& text);
  // The complete result files the BMC received, in order.
  std::vector<std::string> ResultFiles();
  // The SetVariable calls of the firmware since the start or the last
  // ForgetWrites, all of them or those naming name.
  std::vector<VariableWrite> Writes();
  std::vector<VariableWrite> WritesOf(std::u16string_view name);
  void ForgetWrites();

  static std::string Log();
  static bool Logged(const std::string& text);

  host::BmcModel& bmc();

  host::RamRegion* block = nullptr;
  host::Cpld* cpld = nullptr;

 private:
  size_t writes_seen_ = 0;
};

}  // namespace setting_apply_test
