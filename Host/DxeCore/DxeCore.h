// The DXE core model: the parts (boot services, runtime services, DXE
// services, HOB list, platform tables, images) wired into one system table
// that driver images run against, on one machine.
//
// A DxeCore lives for one boot. What outlives the boot (the variable store,
// the real-time clock) is passed in. Constructing a DxeCore makes it
// current; destroying it makes the one before it current again.

#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Host/DxeCore/Boot/BootServices.h"
#include "Host/DxeCore/CoreContext.h"
#include "Host/DxeCore/Dxe/DxeServicesModel.h"
#include "Host/DxeCore/Hob/HobListBuilder.h"
#include "Host/DxeCore/Images/Images.h"
#include "Host/DxeCore/Runtime/RealTimeClock.h"
#include "Host/DxeCore/Runtime/RuntimeServices.h"
#include "Host/DxeCore/Runtime/VariableStore.h"
#include "Host/DxeCore/Tables/AcpiTables.h"
#include "Host/DxeCore/Tables/HiiDatabase.h"
#include "Host/DxeCore/Tables/PcdDatabase.h"
#include "Host/DxeCore/Tables/SmbiosTable.h"
#include "Host/DxeCore/Tables/TextConsole.h"

namespace host::dxe {

struct CoreOptions {
  std::filesystem::path image_dir;    // where the <Name>.so driver images are
  std::filesystem::path scratch_dir;  // this boot's own copies of them
};

class DxeCore : public CoreContext {
 public:
  DxeCore(Machine& machine, VariableStore& variables, RealTimeClock& rtc, CoreOptions options);
  ~DxeCore() override;
  DxeCore(const DxeCore&) = delete;
  DxeCore& operator=(const DxeCore&) = delete;

  static DxeCore& Current();

  EFI_SYSTEM_TABLE* system_table() { return system_table_; }
  EFI_HANDLE image_handle() const { return core_handle_; }

  BootServices& boot() { return *boot_; }
  RuntimeServices& runtime() { return *runtime_; }
  DxeServicesModel& dxe() { return *dxe_; }
  HobListBuilder& hobs() { return *hobs_; }
  PcdDatabase& pcds() { return *pcds_; }
  SmbiosTable& smbios() { return *smbios_; }
  AcpiTables& acpi() { return *acpi_; }
  HiiDatabase& hii() { return *hii_; }
  TextConsole& console() { return *console_; }
  Images& images() { return *images_; }

  // Builds the HOB list from what was added to hobs() and publishes it in
  // the configuration table. Call it once, before the first image runs.
  void PublishHobList();

  // Loads and starts one driver image as the dispatcher does; the status of
  // the load, or of the entry point.
  EFI_STATUS Dispatch(const std::string& name);

  // CoreContext
  Machine& machine() override { return machine_; }
  ImageId RunningImage() const override;
  ImageId ImageOfCode(const void* code_address) const override;
  std::string ImageName(ImageId image) const override;
  void RecordFault(FaultKind kind, std::string_view source, std::string detail) override;
  bool BootServicesEnded() const override { return boot_services_ended_; }

 private:
  // A notify function runs as the image that created its event, unless an
  // image it starts takes over.
  struct Override {
    ImageId image;
    ImageId started_image_at_push;
  };

  void BuildSystemTable();
  void InstallCoreProtocols();
  void InstallConfigurationTable(const EFI_GUID& guid, void* table);

  Machine& machine_;
  DxeCore* previous_;
  std::vector<Override> overrides_;
  bool boot_services_ended_ = false;
  EFI_SYSTEM_TABLE* system_table_ = nullptr;  // model-owned memory
  EFI_HANDLE core_handle_ = nullptr;
  EFI_HANDLE console_handle_ = nullptr;
  EFI_EVENT wait_for_key_ = nullptr;
  EFI_LOADED_IMAGE_PROTOCOL core_loaded_image_{};

  std::unique_ptr<BootServices> boot_;
  std::unique_ptr<RuntimeServices> runtime_;
  std::unique_ptr<DxeServicesModel> dxe_;
  std::unique_ptr<HobListBuilder> hobs_;
  std::unique_ptr<PcdDatabase> pcds_;
  std::unique_ptr<SmbiosTable> smbios_;
  std::unique_ptr<AcpiTables> acpi_;
  std::unique_ptr<HiiDatabase> hii_;
  std::unique_ptr<TextConsole> console_;
  std::unique_ptr<Images> images_;
};

}  // namespace host::dxe
