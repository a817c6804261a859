// The instance, the table, refusal after ExitBootServices, the image
// services and ExitBootServices itself.

#include "Host/DxeCore/Boot/BootServices.h"

#include <Guid/EventGroup.h>

#include <cstring>
#include <stdexcept>

#include "Host/DxeCore/Boot/Services.h"

namespace host::dxe {
namespace {

// The instance the table's static members act on; the older ones hang behind it through previous_.
BootServices* gCurrent = nullptr;

// The CRC-32 polynomial in bit-reversed form, which matches the right shifts below.
constexpr uint32_t kCrcPolynomial = 0xEDB88320u;

// Entry i is the effect of byte i after eight single-bit steps. For i = 0x80, seven shifts bring
// the bit down to 1 and the eighth step yields the polynomial itself, 0xEDB88320.
constexpr std::array<uint32_t, 256> MakeCrcTable() {
  std::array<uint32_t, 256> table{};
  for (uint32_t i = 0; i < 256; i++) {
    uint32_t value = i;
    for (int bit = 0; bit < 8; bit++)
      value = (value & 1) ? (value >> 1) ^ kCrcPolynomial : value >> 1;
    table[i] = value;
  }
  return table;
}

constexpr std::array<uint32_t, 256> kCrcTable = MakeCrcTable();

}  // namespace

bool SameGuid(const EFI_GUID& a, const EFI_GUID& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Orders by raw memory bytes, which differs from the order of the printed GUIDs; a map key just
// needs the order to be consistent with SameGuid.
bool GuidLess::operator()(const EFI_GUID& a, const EFI_GUID& b) const {
  return std::memcmp(&a, &b, sizeof a) < 0;
}

std::string Hex(uint64_t value) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string text;
  // The body runs before the test so that 0 gives "0x0". Digits come out lowest first and go in at
  // the front: 0x1F adds F, then 1.
  do {
    text.insert(text.begin(), kDigits[value & 0xF]);
    value >>= 4;
  } while (value != 0);
  return "0x" + text;
}

// Starts from all ones and inverts the result at the end, as standard CRC-32 does; empty input
// therefore gives 0.
uint32_t Crc32(const void* data, size_t size) {
  const auto* bytes = static_cast<const uint8_t*>(data);
  uint32_t crc = 0xFFFFFFFFu;
  for (size_t i = 0; i < size; i++) crc = kCrcTable[(crc ^ bytes[i]) & 0xFF] ^ (crc >> 8);
  return crc ^ 0xFFFFFFFFu;
}

void SetTableCrc(EFI_TABLE_HEADER& header) {
  // The checksum field lies inside the summed range and must count as 0. HeaderSize has to be set
  // beforehand and spans the whole table, not just the header.
  header.CRC32 = 0;
  header.CRC32 = Crc32(&header, header.HeaderSize);
}

BootServices::BootServices(CoreContext& core) : core_(core), previous_(gCurrent) {
  void* memory = core_.machine().memory().Allocate(sizeof(EFI_BOOT_SERVICES), 8, ~0ull, kCoreImage,
                                                   "boot services table");
  if (memory == nullptr) throw std::runtime_error("no memory for the boot services table");
  table_ = static_cast<EFI_BOOT_SERVICES*>(memory);
  std::memset(table_, 0, sizeof *table_);
  Services::Fill(*table_);
  // A boot starts at TPL_APPLICATION, where interrupts are on.
  core_.machine().set_interrupts_enabled(true);
  // Done last: if the allocation above fails and throws, the earlier instance is still the current
  // one.
  gCurrent = this;
}

BootServices::~BootServices() {
  // The clock holds actions that point at this instance's events.
  StopAllTimers();
  MemoryRegistry& memory = core_.machine().memory();
  // What the boot handed out ends with it.
  for (const auto& [address, block] : blocks_) memory.Free(address, "boot services");
  for (const auto& [guid, storage] : guid_storage_) memory.Free(storage, "boot services");
  memory.Free(table_, "boot services");
  // Destroying an instance that is not current leaves the current one in place.
  if (gCurrent == this) gCurrent = previous_;
}

BootServices& BootServices::Current() {
  if (gCurrent == nullptr) throw std::logic_error("no boot services instance");
  return *gCurrent;
}

BootServices* BootServices::CurrentOrNull() { return gCurrent; }

void BootServices::Report(FaultKind kind, const char* service, std::string detail) {
  core_.RecordFault(kind, service, std::move(detail));
}

// Records a fault but does not stop the service; the caller carries on after it.
void BootServices::CheckTpl(const char* service, EFI_TPL highest) {
  if (current_tpl_ > highest) {
    Report(
        FaultKind::kService, service,
        "called at TPL " + std::to_string(current_tpl_) + ", above TPL " + std::to_string(highest));
  }
}

// The gate at the start of a table member. After boot services have ended it records the fault and
// returns nullptr, which the members below turn into EFI_UNSUPPORTED. With no instance at all,
// Current throws instead.
BootServices* BootServices::Services::Enter(const char* service) {
  BootServices& self = Current();
  if (self.Ended()) {
    self.Report(FaultKind::kService, service, "boot service called after ExitBootServices");
    return nullptr;
  }
  return &self;
}

void BootServices::Services::Fill(EFI_BOOT_SERVICES& table) {
  table.Hdr.Signature = EFI_BOOT_SERVICES_SIGNATURE;
  table.Hdr.Revision = EFI_BOOT_SERVICES_REVISION;
  table.Hdr.HeaderSize = sizeof(EFI_BOOT_SERVICES);
  table.Hdr.Reserved = 0;
  table.RaiseTPL = RaiseTPL;
  table.RestoreTPL = RestoreTPL;
  table.AllocatePages = AllocatePages;
  table.FreePages = FreePages;
  table.GetMemoryMap = GetMemoryMap;
  table.AllocatePool = AllocatePool;
  table.FreePool = FreePool;
  table.CreateEvent = CreateEvent;
  table.SetTimer = SetTimer;
  table.WaitForEvent = WaitForEvent;
  table.SignalEvent = SignalEvent;
  table.CloseEvent = CloseEvent;
  table.CheckEvent = CheckEvent;
  table.InstallProtocolInterface = InstallProtocolInterface;
  table.ReinstallProtocolInterface = ReinstallProtocolInterface;
  table.UninstallProtocolInterface = UninstallProtocolInterface;
  table.HandleProtocol = HandleProtocol;
  table.Reserved = nullptr;
  table.RegisterProtocolNotify = RegisterProtocolNotify;
  table.LocateHandle = LocateHandle;
  table.LocateDevicePath = LocateDevicePath;
  table.InstallConfigurationTable = InstallConfigurationTable;
  table.LoadImage = LoadImage;
  table.StartImage = StartImage;
  table.Exit = Exit;
  table.UnloadImage = UnloadImage;
  table.ExitBootServices = ExitBootServices;
  table.GetNextMonotonicCount = GetNextMonotonicCount;
  table.Stall = Stall;
  table.SetWatchdogTimer = SetWatchdogTimer;
  table.ConnectController = ConnectController;
  table.DisconnectController = DisconnectController;
  table.OpenProtocol = OpenProtocol;
  table.CloseProtocol = CloseProtocol;
  table.OpenProtocolInformation = OpenProtocolInformation;
  table.ProtocolsPerHandle = ProtocolsPerHandle;
  table.LocateHandleBuffer = LocateHandleBuffer;
  table.LocateProtocol = LocateProtocol;
  table.InstallMultipleProtocolInterfaces = InstallMultipleProtocolInterfaces;
  table.UninstallMultipleProtocolInterfaces = UninstallMultipleProtocolInterfaces;
  table.CalculateCrc32 = CalculateCrc32;
  table.CopyMem = CopyMem;
  table.SetMem = SetMem;
  table.CreateEventEx = CreateEventEx;
  // Must stay the last step: the CRC covers the function pointers too, so a member changed
  // afterwards needs a new SetTableCrc.
  SetTableCrc(table.Hdr);
}

//
// Image services: handed on to the image part.
//

namespace {

// Answers with the same status as a call after the end of boot services, but records kUnsupported
// instead of kService, so the two can be told apart in the faults.
EFI_STATUS NoImageServices(BootServices& self, const char* service) {
  self.core().RecordFault(FaultKind::kUnsupported, service, "the core has no image services");
  return EFI_UNSUPPORTED;
}

}  // namespace

// Like the three members after it, passes its arguments on unchanged and returns the image part's
// status; the two checks before that cover ended boot services and a core without image services.
EFI_STATUS EFIAPI BootServices::Services::LoadImage(BOOLEAN BootPolicy,
                                                    EFI_HANDLE ParentImageHandle,
                                                    EFI_DEVICE_PATH_PROTOCOL* DevicePath,
                                                    VOID* SourceBuffer, UINTN SourceSize,
                                                    EFI_HANDLE* ImageHandle) {
  BootServices* self = Enter("LoadImage");
  if (self == nullptr) return EFI_UNSUPPORTED;
  if (self->images_ == nullptr) return NoImageServices(*self, "LoadImage");
  return self->images_->LoadImage(BootPolicy, ParentImageHandle, DevicePath, SourceBuffer,
                                  SourceSize, ImageHandle);
}

EFI_STATUS EFIAPI BootServices::Services::StartImage(EFI_HANDLE ImageHandle, UINTN* ExitDataSize,
                                                     CHAR16** ExitData) {
  BootServices* self = Enter("StartImage");
  if (self == nullptr) return EFI_UNSUPPORTED;
  if (self->images_ == nullptr) return NoImageServices(*self, "StartImage");
  return self->images_->StartImage(ImageHandle, ExitDataSize, ExitData);
}

EFI_STATUS EFIAPI BootServices::Services::Exit(EFI_HANDLE ImageHandle, EFI_STATUS ExitStatus,
                                               UINTN ExitDataSize, CHAR16* ExitData) {
  BootServices* self = Enter("Exit");
  if (self == nullptr) return EFI_UNSUPPORTED;
  if (self->images_ == nullptr) return NoImageServices(*self, "Exit");
  return self->images_->Exit(ImageHandle, ExitStatus, ExitDataSize, ExitData);
}

EFI_STATUS EFIAPI BootServices::Services::UnloadImage(EFI_HANDLE ImageHandle) {
  BootServices* self = Enter("UnloadImage");
  if (self == nullptr) return EFI_UNSUPPORTED;
  if (self->images_ == nullptr) return NoImageServices(*self, "UnloadImage");
  return self->images_->UnloadImage(ImageHandle);
}

//
// ExitBootServices.
//

EFI_STATUS EFIAPI BootServices::Services::ExitBootServices(EFI_HANDLE ImageHandle, UINTN MapKey) {
  BootServices* self = Enter("ExitBootServices");
  if (self == nullptr) return EFI_UNSUPPORTED;
  // A caller whose memory map is out of date must fetch it again and retry.
  if (MapKey != self->map_key_) return EFI_INVALID_PARAMETER;
  return self->ExitBootServices(ImageHandle);
}

// Signals the group, takes the snapshot, stops timers and interrupts, then marks the end. The
// order matters, since notify functions still need working boot services.
EFI_STATUS BootServices::ExitBootServices(EFI_HANDLE image_handle) {
  (void)image_handle;  // any image may end boot services; the core knows which one did
  // Host code calls this without passing through Enter, so the check is needed here as well.
  if (Ended()) {
    Report(FaultKind::kService, "ExitBootServices", "boot services have already ended");
    return EFI_UNSUPPORTED;
  }
  if (exiting_) {
    Report(FaultKind::kService, "ExitBootServices",
           "called again from an ExitBootServices notify function");
    return EFI_UNSUPPORTED;
  }
  // Covers just the signalling. exited_ is still false during it, so notify functions can use boot
  // services, and this flag is what refuses a nested exit.
  exiting_ = true;
  SignalEventGroup(gEfiEventExitBootServicesGuid);
  exiting_ = false;

  // Taken after the notify functions have run, so memory they freed is not listed. blocks_ is
  // keyed by address, which leaves each owner's list sorted by address.
  held_at_exit_.clear();
  for (const auto& [address, block] : blocks_) {
    held_at_exit_[block.owner].push_back(Holding{address, block.size, block.type, block.pages});
  }
  // The timer interrupt is off for good and the CPU runs with interrupts
  // masked until the operating system sets up its own.
  StopAllTimers();
  core_.machine().set_interrupts_enabled(false);
  // Set before the callback, so that on_exit_ already finds Ended() true.
  exited_ = true;
  if (on_exit_) on_exit_();
  return EFI_SUCCESS;
}

}  // namespace host::dxe
