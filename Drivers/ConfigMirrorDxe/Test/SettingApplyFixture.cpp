#include "SettingApplyFixture.h"

#include <BmcFiles.h>
#include <Library/PcdLib.h>
#include <Library/PlatformSupport/OemSetupReader.h>
#include <Library/UefiBootServicesTableLib.h>
#include <Library/UefiRuntimeServicesTableLib.h>
#include <PlatformBuildSettings.h>

#include "AttributeRegistry.h"
#include "Host/Devices/Lpc/LpcWithBt.h"
#include "Host/Testing/CapturedSerialPort.h"
#include "Library/PlatformSupportLib/BmcChannelInternal.h"
#include "NicAttributeCheck.h"
#include "SettingApply.h"

namespace setting_apply_test {

SettingApplyTest* SettingApplyTest::current_ = nullptr;

void SettingApplyTest::SetUp() {
  block = &machine.bus().AddRam(BOOT_CONFIG_BLOCK_BASE, BOOT_CONFIG_BLOCK_SIZE,
                                "boot configuration block");
  // A two-socket board that leaves the maker's own enterprise number.
  PutBlock(BootConfigEnterpriseNumberOverride, UINT32{MAKER_IANA_ENTERPRISE_NUMBER});
  PutBlock(BootConfigCpuNumberCode, UINT32{2});
  PutBlock(BootConfigSocketCount, UINT32{2});
  PutBlock(BootConfigCpuFrequencyCode, UINT8{0x3C});

  cpld = &host::AddCpld(machine);

  host::AddStandardBmcServices(bmc);
  host::LpcWithBt road = host::AddLpcWithBt(machine, bmc);
  lpc = road.lpc;
  bt = road.bt;

  rtc = std::make_unique<host::dxe::RealTimeClock>(machine.clock());
  variables.BeginBoot();
  core = std::make_unique<host::dxe::DxeCore>(machine, variables, *rtc, host::dxe::CoreOptions{});
  core->pcds().Define(NIC_PORT_BITMAP_PCD_TOKEN, host::dxe::PcdType::kUint8, 0x3F);
  host::board::IpmiProvider::Config config;
  config.bt_base_port = bt->base_port();
  config.poll_count = 20;
  provider = std::make_unique<host::board::IpmiProvider>(*core, bmc, config);

  // The firmware sees the core's services, with SetVariable recorded.
  current_ = this;
  runtime_ = *core->system_table()->RuntimeServices;
  forward_set_ = runtime_.SetVariable;
  runtime_.SetVariable = RecordingSetVariable;
  system_table_ = *core->system_table();
  system_table_.RuntimeServices = &runtime_;
  UefiBootServicesTableLibConstructor(core->image_handle(), &system_table_);
  UefiRuntimeServicesTableLibConstructor(core->image_handle(), &system_table_);
  ASSERT_EQ(PcdLibConstructor(core->image_handle(), &system_table_), EFI_SUCCESS);
  IpmiInterfaceLibForgetProtocol();

  ReadBoardIdentity();
  ResetSettingApplyState();
  host::testing::ClearCapturedSerialOutput();
}

void SettingApplyTest::TearDown() {
  // The nodes are pool of this core: gone before it is.
  ResetSettingApplyState();
  provider.reset();
  core.reset();
  current_ = nullptr;
  MachineTest::TearDown();
}

EFI_STATUS EFIAPI SettingApplyTest::RecordingSetVariable(IN CONST CHAR16* VariableName,
                                                         IN EFI_GUID* VendorGuid,
                                                         IN UINT32 Attributes, IN UINTN DataSize,
                                                         IN VOID* Data) {
  EFI_STATUS status =
      current_->forward_set_(VariableName, VendorGuid, Attributes, DataSize, Data);
  current_->variable_writes.push_back(
      {VariableName != nullptr ? std::u16string(VariableName) : u"", Attributes, DataSize, status});
  return status;
}

std::vector<uint8_t> SettingApplyTest::OemConfigDefaults() {
  std::vector<uint8_t> bytes(sizeof(OEM_CONFIG_DATA));
  InitOemConfigDefault(reinterpret_cast<OEM_CONFIG_DATA*>(bytes.data()));
  return bytes;
}

std::vector<uint8_t> SettingApplyTest::OemConfig1Defaults() {
  std::vector<uint8_t> bytes(sizeof(OEM_CONFIG_DATA_1));
  InitOemConfig1Default(reinterpret_cast<OEM_CONFIG_DATA_1*>(bytes.data()));
  return bytes;
}

void SettingApplyTest::Store(std::u16string name, const EFI_GUID& guid,
                             std::vector<uint8_t> data) {
  variables.Put(std::move(name), guid, kNvBsRt, std::move(data));
}

void SettingApplyTest::StoreDefaults() {
  Store(OEM_CONFIG_NAME, gOemConfigGuid, OemConfigDefaults());
  Store(OEM_CONFIG1_NAME, gOemConfig1Guid, OemConfig1Defaults());
}

std::vector<uint8_t> SettingApplyTest::Stored(std::u16string_view name,
                                              const EFI_GUID& guid) const {
  const host::dxe::StoredVariable* variable = variables.Find(name, guid);
  return variable != nullptr ? variable->data : std::vector<uint8_t>{};
}

void SettingApplyTest::OfferSettingFile(const std::string& text) {
  bmc.Service<host::BmcFileStore>().SetFile(BMC_FILE_SETTING, std::string_view(text));
  bmc.Service<host::BmcSettingFlag>().SetSettingFileChanged(true);
}

std::vector<std::string> SettingApplyTest::ResultFiles() const {
  std::vector<std::string> files;
  for (const host::BmcFileWrite& write : bmc.Service<host::BmcFileStore>().FileWrites()) {
    if (write.file == BMC_FILE_SETTING_RESULT && write.complete) {
      files.emplace_back(write.content.begin(), write.content.end());
    }
  }
  return files;
}

std::vector<VariableWrite> SettingApplyTest::WritesOf(std::u16string_view name) const {
  std::vector<VariableWrite> writes;
  for (const VariableWrite& write : variable_writes) {
    if (write.name == name) writes.push_back(write);
  }
  return writes;
}

// The debug port ends lines with CR LF; the firmware's texts end with LF.
std::string SettingApplyTest::Log() {
  std::string log = host::testing::CapturedSerialOutput();
  for (size_t at = log.find("\r\n"); at != std::string::npos; at = log.find("\r\n", at)) {
    log.erase(at, 1);
  }
  return log;
}

bool SettingApplyTest::Logged(const std::string& text) {
  return Log().find(text) != std::string::npos;
}

}  // namespace setting_apply_test
