// Stall, CRC-32, memory copy and fill, the monotonic count, the watchdog and
// the configuration table of the system table.

#include <cstring>

#include "Host/DxeCore/Boot/BootServices.h"
#include "Host/DxeCore/Boot/Services.h"

namespace host::dxe {
namespace {

// The configuration table array grows by this many entries at a time, so a
// pointer to it that a driver read stays good across most installs.
constexpr size_t kConfigTableGrowth = 16;

}  // namespace

void BootServices::SetSystemTable(EFI_SYSTEM_TABLE* system_table) {
  system_table_ = system_table;
  if (system_table_ == nullptr) return;
  system_table_->NumberOfTableEntries = config_tables_.size();
  system_table_->ConfigurationTable = config_array_;
  UpdateSystemTableCrc();
}

void BootServices::UpdateSystemTableCrc() {
  if (system_table_ != nullptr) SetTableCrc(system_table_->Hdr);
}

EFI_STATUS BootServices::InstallConfigurationTableInternal(const EFI_GUID* guid, void* table) {
  if (guid == nullptr) return EFI_INVALID_PARAMETER;
  auto it = std::find_if(
      config_tables_.begin(), config_tables_.end(),
      [guid](const EFI_CONFIGURATION_TABLE& entry) { return SameGuid(entry.VendorGuid, *guid); });
  if (it != config_tables_.end()) {
    if (table != nullptr) {
      it->VendorTable = table;
    } else {
      config_tables_.erase(it);
    }
  } else {
    if (table == nullptr) return EFI_NOT_FOUND;
    config_tables_.push_back(EFI_CONFIGURATION_TABLE{*guid, table});
  }

  if (config_tables_.size() > config_capacity_) {
    // The new array is filled before the old one goes, as a reader of the
    // old one may still be looking at it.
    size_t capacity = config_capacity_ + kConfigTableGrowth;
    auto* array = static_cast<EFI_CONFIGURATION_TABLE*>(AllocatePoolFor(
        EfiRuntimeServicesData, capacity * sizeof(EFI_CONFIGURATION_TABLE), kCoreImage));
    if (array == nullptr) {
      config_tables_.pop_back();
      return EFI_OUT_OF_RESOURCES;
    }
    if (config_array_ != nullptr) {
      core_.machine().memory().Free(config_array_, "InstallConfigurationTable");
      ReleaseBlock(reinterpret_cast<uint64_t>(config_array_));
    }
    config_array_ = array;
    config_capacity_ = capacity;
  }
  if (config_array_ != nullptr) {
    std::memset(config_array_, 0, config_capacity_ * sizeof(EFI_CONFIGURATION_TABLE));
    std::copy(config_tables_.begin(), config_tables_.end(), config_array_);
  }
  if (system_table_ != nullptr) {
    system_table_->NumberOfTableEntries = config_tables_.size();
    system_table_->ConfigurationTable = config_array_;
    UpdateSystemTableCrc();
  }
  // Whoever waits for this table waits in the event group of its GUID.
  SignalGroupMembers(*guid);
  RestoreInternal(current_tpl_);
  return EFI_SUCCESS;
}

//
// The table members.
//

EFI_STATUS EFIAPI BootServices::Services::GetNextMonotonicCount(UINT64* Count) {
  BootServices* self = Enter("GetNextMonotonicCount");
  if (self == nullptr) return EFI_UNSUPPORTED;
  if (Count == nullptr) return EFI_INVALID_PARAMETER;
  *Count = self->monotonic_count_++;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI BootServices::Services::Stall(UINTN Microseconds) {
  BootServices* self = Enter("Stall");
  if (self == nullptr) return EFI_UNSUPPORTED;
  uint64_t ns = Microseconds > ~0ull / 1000 ? ~0ull : Microseconds * 1000ull;
  self->core_.machine().clock().Advance(ns);
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI BootServices::Services::SetWatchdogTimer(UINTN Timeout, UINT64 WatchdogCode,
                                                           UINTN DataSize, CHAR16* WatchdogData) {
  BootServices* self = Enter("SetWatchdogTimer");
  if (self == nullptr) return EFI_UNSUPPORTED;
  ImageId caller = self->core_.ImageOfCode(__builtin_return_address(0));
  WatchdogSetting setting{Timeout, WatchdogCode, {}, caller, self->core_.machine().clock().Now()};
  // A string, then optional binary data, DataSize bytes in all.
  if (WatchdogData != nullptr) setting.data.assign(WatchdogData, DataSize / sizeof(CHAR16));
  self->watchdog_.push_back(std::move(setting));
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI BootServices::Services::InstallConfigurationTable(EFI_GUID* Guid, VOID* Table) {
  BootServices* self = Enter("InstallConfigurationTable");
  if (self == nullptr) return EFI_UNSUPPORTED;
  self->CheckTpl("InstallConfigurationTable", TPL_NOTIFY);
  return self->InstallConfigurationTableInternal(Guid, Table);
}

EFI_STATUS EFIAPI BootServices::Services::CalculateCrc32(VOID* Data, UINTN DataSize,
                                                         UINT32* Crc32Out) {
  BootServices* self = Enter("CalculateCrc32");
  if (self == nullptr) return EFI_UNSUPPORTED;
  if (Data == nullptr || Crc32Out == nullptr || DataSize == 0) return EFI_INVALID_PARAMETER;
  *Crc32Out = Crc32(Data, DataSize);
  return EFI_SUCCESS;
}

// CopyMem and SetMem return nothing to refuse with: after ExitBootServices
// the call is recorded and still done, so the caller's data stays sane.
VOID EFIAPI BootServices::Services::CopyMem(VOID* Destination, VOID* Source, UINTN Length) {
  Enter("CopyMem");
  if (Length != 0) std::memmove(Destination, Source, Length);
}

VOID EFIAPI BootServices::Services::SetMem(VOID* Buffer, UINTN Size, UINT8 Value) {
  Enter("SetMem");
  if (Size != 0) std::memset(Buffer, Value, Size);
}

}  // namespace host::dxe
