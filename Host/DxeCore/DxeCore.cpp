/*
 * Builds a simulated DXE core out of its parts and ties them together. The constructor makes the
 * services, databases, console and image loader, links them through callbacks, and then fills the
 * system table and installs the protocols and configuration tables that images look up. After
 * that, Dispatch loads and starts drivers, while PublishHobList is a separate step. The parts
 * reach each other through this object, and static callbacks reach it through Current. It also
 * decides which image is running, which is how faults get their names.
 */
#include "Host/DxeCore/DxeCore.h"

#include <Guid/Acpi.h>
#include <Guid/DxeServices.h>
#include <Guid/EventGroup.h>
#include <Guid/HobList.h>
#include <Guid/SmBios.h>
#include <Protocol/AcpiSystemDescriptionTable.h>
#include <Protocol/AcpiTable.h>
#include <Protocol/HiiDatabase.h>
#include <Protocol/HiiString.h>
#include <Protocol/LoadedImage.h>
#include <Protocol/Pcd.h>
#include <Protocol/SimpleTextIn.h>
#include <Protocol/SimpleTextOut.h>
#include <Protocol/Smbios.h>

#include <cstring>
#include <stdexcept>

namespace host::dxe {
namespace {

// The core made last. Each core remembers the one before it and puts it back when destroyed, so
// nested cores have to be destroyed in the reverse order of their making.
DxeCore* g_current = nullptr;

constexpr char16_t kFirmwareVendor[] = u"dxe-sim";
constexpr UINT32 kFirmwareRevision = 0x00010000;

// The WaitForKey event of the console: signalled while keys are queued.
VOID EFIAPI WaitForKeyNotify(IN EFI_EVENT Event, IN VOID *Context) {
  auto* console = static_cast<TextConsole*>(Context);
  // UEFI calls the notify function of an EVT_NOTIFY_WAIT event when the event is checked or waited
  // on. Signalling only while keys are queued makes the event follow the state of the queue.
  if (console->PendingKeys() > 0) DxeCore::Current().boot().table()->SignalEvent(Event);
}

}  // namespace

DxeCore::DxeCore(Machine& machine, VariableStore& variables, RealTimeClock& rtc,
                 CoreOptions options)
    : machine_(machine), previous_(g_current) {
  g_current = this;
  // The name is worked out each time the tagger is called. Until images_ exists, RunningImage and
  // ImageName fall back to the core, so the tagger can be set before any part is made.
  machine_.faults().SetImageTagger([this] { return ImageName(RunningImage()); });

  boot_ = std::make_unique<BootServices>(*this);
  runtime_ = std::make_unique<RuntimeServices>(*this, variables, rtc);
  dxe_ = std::make_unique<DxeServicesModel>(*this);
  hobs_ = std::make_unique<HobListBuilder>(machine_);
  pcds_ = std::make_unique<PcdDatabase>(*this);
  smbios_ = std::make_unique<SmbiosTable>(*this);
  acpi_ = std::make_unique<AcpiTables>(*this);
  hii_ = std::make_unique<HiiDatabase>(*this);
  console_ = std::make_unique<TextConsole>(*this);

  // The callbacks below keep this raw pointer. That holds because the destructor resets the parts
  // that own them before it resets boot_.
  BootServices* boot = boot_.get();
  images_ = std::make_unique<Images>(
      *this, options.image_dir, options.scratch_dir,
      [boot](EFI_HANDLE* handle, const EFI_GUID& guid, void* interface) {
        return boot->InstallProtocol(handle, guid, interface, kCoreImage);
      },
      [boot](EFI_HANDLE* handle, const EFI_GUID& guid, void* interface) {
        return boot->UninstallProtocol(*handle, guid, interface);
      });

  // The boot services and the image loader need each other, so these links are made once both
  // exist.
  boot_->SetImageServices(images_.get());
  images_->SetOnUnload([boot](ImageId image, EFI_HANDLE handle) {
    boot->RemoveDriversOf(image, handle);
  });
  boot_->SetImageRunner([this](ImageId image, const std::function<void()>& body) {
    // Stores the image the loader itself reports, not the result of this class's RunningImage,
    // because that method later compares the entry with the loader's answer.
    overrides_.push_back({image, images_->RunningImage()});
    // Popping in a destructor removes the entry even when body leaves by an exception.
    struct Pop {
      std::vector<Override>& stack;
      ~Pop() { stack.pop_back(); }
    } pop{overrides_};
    body();
  });
  boot_->SetOnExitBootServices([this] { boot_services_ended_ = true; });
  // The memory-space map a caller gets is pool it frees with FreePool.
  dxe_->SetPoolAllocator([boot](size_t size, ImageId) -> void* {
    void* buffer = nullptr;
    EFI_STATUS status = boot->table()->AllocatePool(EfiBootServicesData, size, &buffer);
    return EFI_ERROR(status) ? nullptr : buffer;
  });

  // The order is fixed: installing the protocols writes the console fields of the system table and
  // stores its address in the core's loaded image protocol.
  BuildSystemTable();
  InstallCoreProtocols();
}

DxeCore::~DxeCore() {
  // Nothing of an image may run once its code is gone, so the images end
  // first; the parts go in the reverse order of their making.
  images_->EndBoot();
  images_.reset();
  // The clock was passed in by the caller and is reached through runtime_, so it has to be
  // detached before runtime_ is reset.
  runtime_->rtc().Detach();
  console_.reset();
  hii_.reset();
  acpi_.reset();
  smbios_.reset();
  pcds_.reset();
  hobs_.reset();
  dxe_.reset();
  runtime_.reset();
  boot_.reset();
  if (system_table_ != nullptr) {
    // The vendor string is freed first because its address is stored in the table.
    if (system_table_->FirmwareVendor != nullptr) {
      machine_.memory().Free(const_cast<CHAR16*>(system_table_->FirmwareVendor), "DxeCore");
    }
    machine_.memory().Free(system_table_, "DxeCore");
  }
  // The tagger holds this object's address and must not outlive it. It is cleared after the last
  // frees, so a fault they record is still named.
  machine_.faults().SetImageTagger(nullptr);
  g_current = previous_;
}

DxeCore& DxeCore::Current() {
  if (g_current == nullptr) throw std::logic_error("no DXE core model exists");
  return *g_current;
}

void DxeCore::BuildSystemTable() {
  void* table = machine_.memory().Allocate(sizeof(EFI_SYSTEM_TABLE), 8, ~0ull, kCoreImage,
                                           "system table");
  void* vendor = machine_.memory().Allocate(sizeof(kFirmwareVendor), 8, ~0ull, kCoreImage,
                                            "firmware vendor");
  if (table == nullptr || vendor == nullptr) throw std::runtime_error("no memory for the system table");
  std::memcpy(vendor, kFirmwareVendor, sizeof(kFirmwareVendor));
  system_table_ = static_cast<EFI_SYSTEM_TABLE*>(table);
  // Fields that are not set here, such as the console handles, stay null until
  // InstallCoreProtocols fills them.
  std::memset(system_table_, 0, sizeof(*system_table_));
  system_table_->Hdr.Signature = EFI_SYSTEM_TABLE_SIGNATURE;
  system_table_->Hdr.Revision = EFI_2_70_SYSTEM_TABLE_REVISION;
  system_table_->Hdr.HeaderSize = sizeof(EFI_SYSTEM_TABLE);
  system_table_->FirmwareVendor = static_cast<CHAR16*>(vendor);
  system_table_->FirmwareRevision = kFirmwareRevision;
  system_table_->BootServices = boot_->table();
  system_table_->RuntimeServices = runtime_->table();
  // SetSystemTable keeps the header CRC right from here on.
  boot_->SetSystemTable(system_table_);
  images_->SetSystemTable(system_table_);
}

void DxeCore::InstallConfigurationTable(const EFI_GUID& guid, void* table) {
  // The service takes a pointer to a non-const GUID, so it is given a copy.
  EFI_GUID copy = guid;
  EFI_STATUS status = boot_->table()->InstallConfigurationTable(&copy, table);
  if (EFI_ERROR(status)) throw std::runtime_error("cannot install a configuration table");
}

void DxeCore::InstallCoreProtocols() {
  core_loaded_image_.Revision = EFI_LOADED_IMAGE_PROTOCOL_REVISION;
  core_loaded_image_.SystemTable = system_table_;
  core_loaded_image_.ImageCodeType = EfiBootServicesCode;
  core_loaded_image_.ImageDataType = EfiBootServicesData;
  boot_->InstallProtocol(&core_handle_, gEfiLoadedImageProtocolGuid, &core_loaded_image_,
                         kCoreImage);
  // The handle is passed on after the install because InstallProtocol is what fills it in.
  boot_->SetCoreImageHandle(core_handle_);

  struct {
    const EFI_GUID& guid;
    void* interface;
  } const protocols[] = {
      {gPcdProtocolGuid, pcds_->protocol()},
      {gEfiSmbiosProtocolGuid, smbios_->protocol()},
      {gEfiAcpiTableProtocolGuid, acpi_->table_protocol()},
      {gEfiAcpiSdtProtocolGuid, acpi_->sdt_protocol()},
      {gEfiHiiDatabaseProtocolGuid, hii_->database_protocol()},
      {gEfiHiiStringProtocolGuid, hii_->string_protocol()},
  };
  for (const auto& p : protocols) {
    // A null handle asks for a new one, so each of these protocols ends up on a handle of its own.
    EFI_HANDLE handle = nullptr;
    boot_->InstallProtocol(&handle, p.guid, p.interface, kCoreImage);
  }

  // The console: text output and input on one handle, for ConOut, StdErr
  // and ConIn.
  boot_->InstallProtocol(&console_handle_, gEfiSimpleTextOutProtocolGuid, console_->output(),
                         kCoreImage);
  // Passing the handle filled in by the call before adds the input protocol to it instead of
  // making a second handle.
  boot_->InstallProtocol(&console_handle_, gEfiSimpleTextInProtocolGuid, console_->input(),
                         kCoreImage);
  EFI_STATUS status = boot_->table()->CreateEvent(EVT_NOTIFY_WAIT, TPL_NOTIFY, WaitForKeyNotify,
                                                  console_.get(), &wait_for_key_);
  if (EFI_ERROR(status)) throw std::runtime_error("cannot create the WaitForKey event");
  EFI_EVENT event = wait_for_key_;
  BootServices* boot = boot_.get();
  // Gives the console a way to signal its event without knowing the boot services. Both pointers
  // are captured by value, so the callback does not depend on these locals.
  console_->SetWaitForKeyEvent(event, [boot, event] { boot->table()->SignalEvent(event); });
  system_table_->ConsoleInHandle = console_handle_;
  system_table_->ConIn = console_->input();
  system_table_->ConsoleOutHandle = console_handle_;
  system_table_->ConOut = console_->output();
  system_table_->StandardErrorHandle = console_handle_;
  system_table_->StdErr = console_->output();

  InstallConfigurationTable(gEfiDxeServicesTableGuid, dxe_->table());
  InstallConfigurationTable(gEfiAcpi20TableGuid, const_cast<void*>(static_cast<const void*>(acpi_->Rsdp())));
  InstallConfigurationTable(gEfiSmbios3TableGuid,
                            const_cast<void*>(static_cast<const void*>(smbios_->EntryPoint())));
}

void DxeCore::PublishHobList() {
  // The list is built at the time of this call and not in the constructor, so HOBs can be added in
  // between.
  InstallConfigurationTable(gEfiHobListGuid, reinterpret_cast<void*>(hobs_->Build()));
}

EFI_STATUS DxeCore::Dispatch(const std::string& name) {
  EFI_HANDLE handle = nullptr;
  EFI_STATUS status = images_->LoadDriver(name, &handle);
  // A driver that fails to load is not started. The caller gets one status and cannot tell from it
  // which of the two steps failed.
  if (EFI_ERROR(status)) return status;
  return images_->StartImage(handle, nullptr, nullptr);
}

ImageId DxeCore::RunningImage() const {
  if (images_ == nullptr) return kCoreImage;
  ImageId started = images_->RunningImage();
  // An override counts only while the loader still reports the image it was pushed under. Say code
  // of image 5 runs while image 3 is the started one: the entry is {5, 3} and the answer is 5. If
  // that code starts image 8, the loader reports 8, the entry no longer matches and the answer is
  // 8, until image 8 returns and it is 5 again.
  if (!overrides_.empty() && overrides_.back().started_image_at_push == started) {
    return overrides_.back().image;
  }
  return started;
}

ImageId DxeCore::ImageOfCode(const void* code_address) const {
  ImageId image = images_ != nullptr ? images_->ImageAt(code_address) : kCoreImage;
  // An address outside the loaded images says nothing about the caller, so the running image is
  // taken instead.
  return image != kCoreImage ? image : RunningImage();
}

std::string DxeCore::ImageName(ImageId image) const {
  return images_ != nullptr ? images_->ImageName(image) : std::string("core");
}

void DxeCore::RecordFault(FaultKind kind, std::string_view source, std::string detail) {
  Fault fault;
  fault.kind = kind;
  fault.source = std::string(source);
  fault.detail = std::move(detail);
  // The time comes from the machine's clock, not the host's.
  fault.access.time_ns = machine_.clock().Now();
  machine_.faults().Record(std::move(fault));  // the tagger names the image
}

}  // namespace host::dxe
