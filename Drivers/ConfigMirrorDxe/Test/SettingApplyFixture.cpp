/*
 * Prepares a simulated two-socket board for tests of the setting application and gives them access
 * to both ends of it. Tests put variables and a setting file in place, run the firmware code, then
 * read back the stored bytes, the result files at the BMC and the log. SetUp fills the
 * configuration block before the board identity is read, and the setting state is reset before and
 * after each test. Writes are read from the core's running trace, with a saved position separating
 * old calls from new ones.
 */
#include "SettingApplyFixture.h"

#include <BmcFiles.h>
#include <Library/PlatformSupport/OemSetupReader.h>

#include "AttributeRegistry.h"
#include "Host/Board/BootConfigBlock/BootConfigBlockPart.h"
#include "Host/Devices/Bmc/BmcPart.h"
#include "Host/Devices/Cpld/CpldPart.h"
#include "Host/Testing/CapturedSerialPort.h"
#include "Library/PlatformSupportLib/BmcChannelInternal.h"
#include "NicAttributeCheck.h"
#include "SettingApply.h"

namespace setting_apply_test {

SettingApplyTest::SettingApplyTest()
    : BoardTest({{"bootConfigBlock", "cpld", "bmc", "ipmi"}, R"({"ipmi": {"pollCount": 20}})"}) {}

void SettingApplyTest::SetUp() {
  BoardTest::SetUp();
  // Must come before the PutBlock calls, which write through this pointer.
  block = &part<host::board::BootConfigBlockPart>().block();
  // A two-socket board; the block part leaves the maker's own enterprise
  // number.
  PutBlock(BootConfigCpuNumberCode, UINT32{2});
  PutBlock(BootConfigSocketCount, UINT32{2});
  PutBlock(BootConfigCpuFrequencyCode, UINT8{0x3C});
  cpld = &part<host::CpldPart>().cpld();
  core().pcds().Define(NIC_PORT_BITMAP_PCD_TOKEN, host::dxe::PcdType::kUint8, 0x3F);
  IpmiInterfaceLibForgetProtocol();

  ReadBoardIdentity();
  ResetSettingApplyState();
  // Done last, so the log a test sees holds nothing from the preparation.
  host::testing::ClearCapturedSerialOutput();
}

void SettingApplyTest::TearDown() {
  // The nodes are pool of this core: gone before it is.
  ResetSettingApplyState();
  BoardTest::TearDown();
}

host::BmcModel& SettingApplyTest::bmc() { return part<host::BmcPart>().bmc(); }

std::vector<uint8_t> SettingApplyTest::OemConfigDefaults() {
  // The vector starts zeroed, so bytes the initialiser does not set read as 0.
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
  variables().Put(std::move(name), guid, kNvBsRt, std::move(data));
}

void SettingApplyTest::StoreDefaults() {
  Store(OEM_CONFIG_NAME, gOemConfigGuid, OemConfigDefaults());
  Store(OEM_CONFIG1_NAME, gOemConfig1Guid, OemConfig1Defaults());
}

std::vector<uint8_t> SettingApplyTest::Stored(std::u16string_view name, const EFI_GUID& guid) {
  const host::dxe::StoredVariable* variable = variables().Find(name, guid);
  // Returns a copy, so a later write does not alter bytes a test has already fetched.
  return variable != nullptr ? variable->data : std::vector<uint8_t>{};
}

void SettingApplyTest::OfferSettingFile(const std::string& text) {
  bmc().Service<host::BmcFileStore>().SetFile(BMC_FILE_SETTING, std::string_view(text));
  // The file and the changed flag are separate services of the BMC model, and both are set for the
  // offer.
  bmc().Service<host::BmcSettingFlag>().SetSettingFileChanged(true);
}

std::vector<std::string> SettingApplyTest::ResultFiles() {
  std::vector<std::string> files;
  for (const host::BmcFileWrite& write : bmc().Service<host::BmcFileStore>().FileWrites()) {
    // Writes that were started but not completed are passed over.
    if (write.file == BMC_FILE_SETTING_RESULT && write.complete) {
      files.emplace_back(write.content.begin(), write.content.end());
    }
  }
  return files;
}

std::vector<VariableWrite> SettingApplyTest::Writes() {
  const std::vector<VariableWrite>& trace = core().runtime().VariableWrites();
  // With 5 calls in the trace and a saved position of 3, this copies the last 2. The trace itself
  // is never cut.
  return {trace.begin() + static_cast<std::ptrdiff_t>(writes_seen_), trace.end()};
}

std::vector<VariableWrite> SettingApplyTest::WritesOf(std::u16string_view name) {
  std::vector<VariableWrite> named;
  for (const VariableWrite& write : Writes()) {
    if (write.name == name) named.push_back(write);
  }
  return named;
}

void SettingApplyTest::ForgetWrites() { writes_seen_ = core().runtime().VariableWrites().size(); }

// The debug port ends lines with CR LF; the firmware's texts end with LF.
std::string SettingApplyTest::Log() {
  std::string log = host::testing::CapturedSerialOutput();
  for (size_t at = log.find("\r\n"); at != std::string::npos; at = log.find("\r\n", at)) {
    // Erases the CR alone; the search resumes at the LF that moved into its place.
    log.erase(at, 1);
  }
  return log;
}

bool SettingApplyTest::Logged(const std::string& text) {
  return Log().find(text) != std::string::npos;
}

}  // namespace setting_apply_test
