/*
 * Provides the EFI runtime services table and the functions behind it. The table's entries carry
 * no object, so those that need state find it through Current, which returns the instance that
 * g_current points to. Time calls go to the RealTimeClock and variable calls to the VariableStore,
 * where Visible hides variables without runtime access once boot services have ended. SetVariable
 * logs each attempt with its status, and ResetSystem keeps a record of the reset before it ends
 * the boot. Services that are not modelled return EFI_UNSUPPORTED, some of them with a fault
 * recorded.
 */
#include "Host/DxeCore/Runtime/RuntimeServices.h"

#include <Library/BaseLib.h>

#include <algorithm>
#include <cstdio>
#include <new>
#include <stdexcept>

namespace host::dxe {
namespace {

// The instance the table functions act on. Each constructor saves the old value in previous_ and
// the destructor puts it back, so instances should be destroyed in the reverse order of their
// construction.
RuntimeServices* g_current = nullptr;

// Being known does not mean being accepted: the hardware error record bit passes this mask so that
// SetVariable and QueryVariableInfo can each answer it with a status of their own.
constexpr uint32_t kKnownAttributes =
    EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS |
    EFI_VARIABLE_HARDWARE_ERROR_RECORD | EFI_VARIABLE_AUTHENTICATED_WRITE_ACCESS |
    EFI_VARIABLE_TIME_BASED_AUTHENTICATED_WRITE_ACCESS | EFI_VARIABLE_APPEND_WRITE |
    EFI_VARIABLE_ENHANCED_AUTHENTICATED_ACCESS;
constexpr uint32_t kAccessAttributes =
    EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS;

// The view points into the caller's memory and leaves out the terminator. The name must not be
// null, and whoever keeps it beyond the call has to copy it.
std::u16string_view NameOf(const CHAR16* name) {
  size_t length = 0;
  while (name[length] != 0) ++length;
  return {name, length};
}

// Checks shared by SetVariable and QueryVariableInfo: bits this store
// knows, and runtime access only together with boot service access.
bool AttributesWellFormed(uint32_t attributes) {
  // Attributes of 0 pass, because SetVariable takes them as a delete; QueryVariableInfo refuses 0
  // itself. Runtime access alone fails, and together with boot service access it passes.
  if ((attributes & ~kKnownAttributes) != 0) return false;
  return (attributes & EFI_VARIABLE_RUNTIME_ACCESS) == 0 ||
         (attributes & EFI_VARIABLE_BOOTSERVICE_ACCESS) != 0;
}

std::string Hex(uint64_t value) {
  char text[24];
  std::snprintf(text, sizeof(text), "0x%llX", static_cast<unsigned long long>(value));
  return text;
}

// The reset string at the start of ResetData, when it is a NUL-terminated
// CHAR16 string within DataSize; non-ASCII units print as '?'.
std::string ResetString(const std::vector<uint8_t>& data) {
  std::string text;
  // Reads little-endian pairs, so the bytes 41 00 give 'A'. An odd last byte is ignored.
  for (size_t i = 0; i + 1 < data.size(); i += 2) {
    char16_t unit = static_cast<char16_t>(data[i] | (data[i + 1] << 8));
    if (unit == 0) return text;
    text += (unit >= 0x20 && unit < 0x7F) ? static_cast<char>(unit) : '?';
  }
  // No terminator was found, so the data is not taken for a string and what was gathered is
  // dropped.
  return {};
}

}  // namespace

std::string ResetTypeName(EFI_RESET_TYPE type) {
  switch (type) {
    case EfiResetCold: return "EfiResetCold";
    case EfiResetWarm: return "EfiResetWarm";
    case EfiResetShutdown: return "EfiResetShutdown";
    case EfiResetPlatformSpecific: return "EfiResetPlatformSpecific";
  }
  // The argument comes from the caller and can hold a value outside the enumeration, which is then
  // shown as a number.
  return "reset type " + std::to_string(static_cast<uint32_t>(type));
}

RuntimeServices::RuntimeServices(CoreContext& core, VariableStore& variables,
                                 RealTimeClock& rtc)
    : core_(core), variables_(variables), rtc_(rtc), previous_(g_current) {
  void* memory = core_.machine().memory().Allocate(sizeof(EFI_RUNTIME_SERVICES), 8,
                                                   MAX_ADDRESS, kCoreImage,
                                                   "runtime services table");
  if (memory == nullptr) throw std::runtime_error("no memory for the runtime services table");
  // Value initialisation zeroes the table, so the CRC32 field is 0 when the checksum over the
  // header size is taken below.
  table_ = new (memory) EFI_RUNTIME_SERVICES{};
  table_->Hdr.Signature = EFI_RUNTIME_SERVICES_SIGNATURE;
  table_->Hdr.Revision = EFI_RUNTIME_SERVICES_REVISION;
  table_->Hdr.HeaderSize = sizeof(EFI_RUNTIME_SERVICES);
  table_->GetTime = GetTime;
  table_->SetTime = SetTime;
  table_->GetWakeupTime = GetWakeupTime;
  table_->SetWakeupTime = SetWakeupTime;
  table_->SetVirtualAddressMap = SetVirtualAddressMap;
  table_->ConvertPointer = ConvertPointer;
  table_->GetVariable = GetVariable;
  table_->GetNextVariableName = GetNextVariableName;
  table_->SetVariable = SetVariable;
  table_->GetNextHighMonotonicCount = GetNextHighMonotonicCount;
  table_->ResetSystem = ResetSystem;
  table_->UpdateCapsule = UpdateCapsule;
  table_->QueryCapsuleCapabilities = QueryCapsuleCapabilities;
  table_->QueryVariableInfo = QueryVariableInfo;
  // Comes after every entry is filled in, as the checksum covers the function pointers too. Code
  // that changes the table later has to set the field to 0 and calculate it again.
  table_->Hdr.CRC32 = CalculateCrc32(table_, table_->Hdr.HeaderSize);
  // Done last, so that a constructor that throws leaves the earlier instance current.
  g_current = this;
}

RuntimeServices::~RuntimeServices() {
  // An instance that is no longer the current one must not displace the one that is.
  if (g_current == this) g_current = previous_;
  core_.machine().memory().Free(table_, "RuntimeServices");
}

RuntimeServices& RuntimeServices::Current() {
  if (g_current == nullptr) throw std::logic_error("no runtime services instance");
  return *g_current;
}

// While boot services run, all variables are visible; afterwards one stored with boot service
// access alone is treated as absent.
bool RuntimeServices::Visible(const StoredVariable& variable) const {
  return !core_.BootServicesEnded() || (variable.attributes & EFI_VARIABLE_RUNTIME_ACCESS) != 0;
}

// Records the call as a fault besides refusing it, so that an image relying on the service shows
// up in the run.
EFI_STATUS RuntimeServices::Unsupported(const char* service) {
  core_.RecordFault(FaultKind::kUnsupported, service, "the DXE core model does not provide it");
  return EFI_UNSUPPORTED;
}

EFI_STATUS EFIAPI RuntimeServices::GetTime(EFI_TIME* Time, EFI_TIME_CAPABILITIES* Capabilities) {
  return Current().rtc_.GetTime(Time, Capabilities);
}

EFI_STATUS EFIAPI RuntimeServices::SetTime(EFI_TIME* Time) { return Current().rtc_.SetTime(Time); }

// Refuses without recording a fault, unlike the services that go through Unsupported, and needs no
// current instance.
EFI_STATUS EFIAPI RuntimeServices::GetWakeupTime(BOOLEAN*, BOOLEAN*, EFI_TIME*) {
  return EFI_UNSUPPORTED;
}

EFI_STATUS EFIAPI RuntimeServices::SetWakeupTime(BOOLEAN, EFI_TIME*) { return EFI_UNSUPPORTED; }

EFI_STATUS EFIAPI RuntimeServices::SetVirtualAddressMap(UINTN, UINTN, UINT32,
                                                        EFI_MEMORY_DESCRIPTOR*) {
  return Current().Unsupported("SetVirtualAddressMap");
}

EFI_STATUS EFIAPI RuntimeServices::ConvertPointer(UINTN, VOID**) {
  return Current().Unsupported("ConvertPointer");
}

EFI_STATUS EFIAPI RuntimeServices::UpdateCapsule(EFI_CAPSULE_HEADER**, UINTN,
                                                 EFI_PHYSICAL_ADDRESS) {
  return Current().Unsupported("UpdateCapsule");
}

EFI_STATUS EFIAPI RuntimeServices::QueryCapsuleCapabilities(EFI_CAPSULE_HEADER**, UINTN,
                                                            UINT64*, EFI_RESET_TYPE*) {
  return Current().Unsupported("QueryCapsuleCapabilities");
}

EFI_STATUS EFIAPI RuntimeServices::GetVariable(CONST CHAR16* VariableName, EFI_GUID* VendorGuid,
                                               UINT32* Attributes, UINTN* DataSize,
                                               VOID* Data) {
  RuntimeServices& self = Current();
  if (VariableName == nullptr || VendorGuid == nullptr || DataSize == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  std::u16string_view name = NameOf(VariableName);
  // Asked before the lookup, so a read can be made to fail even for a variable that does not
  // exist.
  if (auto failure = self.variables_.TakeFailure(name, *VendorGuid, VariableStore::Access::kRead)) {
    return *failure;
  }
  const StoredVariable* variable = self.variables_.Find(name, *VendorGuid);
  if (variable == nullptr || !self.Visible(*variable)) return EFI_NOT_FOUND;

  UINTN size = variable->data.size();
  // Lets a caller ask for the size first: with *DataSize 0, a 4-byte variable returns
  // EFI_BUFFER_TOO_SMALL, sets *DataSize to 4 and still reports the attributes.
  if (*DataSize < size) {
    *DataSize = size;
    if (Attributes != nullptr) *Attributes = variable->attributes;
    return EFI_BUFFER_TOO_SMALL;
  }
  // Checked only after the size, because a null Data is allowed while the caller is asking how
  // much room it needs.
  if (Data == nullptr) return EFI_INVALID_PARAMETER;
  std::copy(variable->data.begin(), variable->data.end(), static_cast<uint8_t*>(Data));
  *DataSize = size;
  if (Attributes != nullptr) *Attributes = variable->attributes;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI RuntimeServices::GetNextVariableName(UINTN* VariableNameSize,
                                                       CHAR16* VariableName,
                                                       EFI_GUID* VendorGuid) {
  RuntimeServices& self = Current();
  if (VariableNameSize == nullptr || VariableName == nullptr || VendorGuid == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  // The name given must end within the size given.
  size_t capacity = *VariableNameSize / sizeof(CHAR16);
  size_t length = 0;
  while (length < capacity && VariableName[length] != 0) ++length;
  // No terminator was found within the buffer. The scan stops at the capacity, so it does not read
  // past what the caller said it owns.
  if (length == capacity) return EFI_INVALID_PARAMETER;

  std::u16string_view name(VariableName, length);
  // An empty name starts the walk and is not looked up. Any other name must be a visible variable,
  // so a walk cannot go on from one that has been deleted or hidden meanwhile.
  if (!name.empty()) {
    const StoredVariable* current = self.variables_.Find(name, *VendorGuid);
    if (current == nullptr || !self.Visible(*current)) return EFI_INVALID_PARAMETER;
  }
  const StoredVariable* next = self.variables_.After(name, *VendorGuid);
  // Steps over hidden variables rather than stopping at them, since visible ones may follow.
  while (next != nullptr && !self.Visible(*next)) {
    next = self.variables_.After(next->name, next->guid);
  }
  if (next == nullptr) return EFI_NOT_FOUND;

  // Counted in bytes with the terminator: a name of 4 characters needs (4 + 1) * 2 = 10.
  UINTN needed = (next->name.size() + 1) * sizeof(CHAR16);
  if (*VariableNameSize < needed) {
    *VariableNameSize = needed;
    // Name and GUID are still the ones passed in, so the caller can repeat the call with a larger
    // buffer from the same position.
    return EFI_BUFFER_TOO_SMALL;
  }
  std::copy(next->name.begin(), next->name.end(), VariableName);
  VariableName[next->name.size()] = 0;
  *VendorGuid = next->guid;
  *VariableNameSize = needed;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI RuntimeServices::SetVariable(CONST CHAR16* VariableName, EFI_GUID* VendorGuid,
                                               UINT32 Attributes, UINTN DataSize, VOID* Data) {
  RuntimeServices& self = Current();
  EFI_STATUS status = self.StoreVariable(VariableName, VendorGuid, Attributes, DataSize, Data);
  // Logs refused writes as well as successful ones, with the arguments as passed: the attributes
  // still include the append bit, and the size is that of this call, not of the resulting
  // variable. A null name or GUID is logged as an empty one.
  self.variable_writes_.push_back({VariableName != nullptr ? std::u16string(NameOf(VariableName)) : u"",
                                   VendorGuid != nullptr ? *VendorGuid : EFI_GUID{}, Attributes,
                                   DataSize, status, self.core_.RunningImage()});
  return status;
}

// Does the work of SetVariable. The arguments are checked first, then an injected failure may step
// in, then the call is compared with the existing variable, and the store changes only at the end,
// so an error return leaves the variable as it was.
EFI_STATUS RuntimeServices::StoreVariable(CONST CHAR16* VariableName, EFI_GUID* VendorGuid,
                                          UINT32 Attributes, UINTN DataSize, VOID* Data) {
  RuntimeServices& self = *this;
  if (VariableName == nullptr || VariableName[0] == 0 || VendorGuid == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  if (DataSize != 0 && Data == nullptr) return EFI_INVALID_PARAMETER;
  if (!AttributesWellFormed(Attributes)) return EFI_INVALID_PARAMETER;
  // Hardware error records need a store of their own, which this one is not.
  if ((Attributes & EFI_VARIABLE_HARDWARE_ERROR_RECORD) != 0) return EFI_INVALID_PARAMETER;
  bool at_runtime = self.core_.BootServicesEnded();
  // Attributes of 0 are let through because they ask for a delete, which stays possible at runtime
  // for variables that are visible then.
  if (at_runtime && Attributes != 0 && (Attributes & EFI_VARIABLE_RUNTIME_ACCESS) == 0) {
    return EFI_INVALID_PARAMETER;
  }

  std::u16string_view name = NameOf(VariableName);
  VariableStore& store = self.variables_;
  if (auto failure = store.TakeFailure(name, *VendorGuid, VariableStore::Access::kWrite)) {
    return *failure;
  }

  bool append = (Attributes & EFI_VARIABLE_APPEND_WRITE) != 0;
  // The append bit describes this call and not the variable, so it is removed before attributes
  // are compared or stored.
  uint32_t kept = Attributes & ~EFI_VARIABLE_APPEND_WRITE;
  // An append with no data is not a delete, though the same call without the append bit would be.
  bool erase = !append && (DataSize == 0 || (Attributes & kAccessAttributes) == 0);
  const StoredVariable* existing = store.Find(name, *VendorGuid);
  if (existing != nullptr && !self.Visible(*existing)) {
    // Hidden after ExitBootServices: absent to a delete, and a write
    // (which carries runtime access by now) would change its attributes.
    return erase && Attributes == 0 ? EFI_NOT_FOUND : EFI_INVALID_PARAMETER;
  }
  // A write cannot change the attributes of an existing variable; it has to be deleted first. Only
  // a delete may pass 0 in place of the stored attributes.
  if (existing != nullptr && Attributes != 0 && kept != existing->attributes) {
    return EFI_INVALID_PARAMETER;
  }
  if (erase) {
    if (existing == nullptr) return EFI_NOT_FOUND;
    store.Erase(name, *VendorGuid);
    return EFI_SUCCESS;
  }
  // Appending nothing succeeds even if the variable does not exist, and does not create it.
  if (append && DataSize == 0) return EFI_SUCCESS;
  // Only an append can get here without access bits, since any other such call was handled as a
  // delete above.
  if ((Attributes & kAccessAttributes) == 0) return EFI_INVALID_PARAMETER;

  const uint8_t* bytes = static_cast<const uint8_t*>(Data);
  std::vector<uint8_t> data;
  // An append builds the whole new value first: 3 stored bytes plus 2 new ones are checked and
  // stored as 5. With no existing variable it acts as a plain write.
  if (append && existing != nullptr) data = existing->data;
  data.insert(data.end(), bytes, bytes + DataSize);
  if (!store.Fits(name, *VendorGuid, data.size())) return EFI_OUT_OF_RESOURCES;
  store.Put(std::u16string(name), *VendorGuid, kept, std::move(data));
  return EFI_SUCCESS;
}

// Reports the limits of the shared store. The remaining size is given as 0 when the used bytes
// reach or exceed the limit, because the unsigned subtraction would otherwise wrap to a huge
// number.
EFI_STATUS EFIAPI RuntimeServices::QueryVariableInfo(UINT32 Attributes,
                                                     UINT64* MaximumVariableStorageSize,
                                                     UINT64* RemainingVariableStorageSize,
                                                     UINT64* MaximumVariableSize) {
  RuntimeServices& self = Current();
  if (MaximumVariableStorageSize == nullptr || RemainingVariableStorageSize == nullptr ||
      MaximumVariableSize == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  // The append bit is refused because it belongs to a single write and names no kind of variable.
  if (Attributes == 0 || !AttributesWellFormed(Attributes) ||
      (Attributes & EFI_VARIABLE_APPEND_WRITE) != 0) {
    return EFI_INVALID_PARAMETER;
  }
  if ((Attributes & EFI_VARIABLE_HARDWARE_ERROR_RECORD) != 0) return EFI_UNSUPPORTED;
  if (self.core_.BootServicesEnded() && (Attributes & EFI_VARIABLE_RUNTIME_ACCESS) == 0) {
    return EFI_INVALID_PARAMETER;
  }
  // One store holds every kind of variable, so each kind sees all of it.
  const VariableStore& store = self.variables_;
  *MaximumVariableStorageSize = store.size_limit();
  *RemainingVariableStorageSize =
      store.size_limit() > store.used_bytes() ? store.size_limit() - store.used_bytes() : 0;
  *MaximumVariableSize = store.size_limit();
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI RuntimeServices::GetNextHighMonotonicCount(UINT32* HighCount) {
  RuntimeServices& self = Current();
  // Checked before the count is raised, so a refused call does not use up a value.
  if (HighCount == nullptr) return EFI_INVALID_PARAMETER;
  *HighCount = ++self.high_count_;
  return EFI_SUCCESS;
}

VOID EFIAPI RuntimeServices::ResetSystem(EFI_RESET_TYPE ResetType, EFI_STATUS ResetStatus,
                                         UINTN DataSize, VOID* ResetData) {
  RuntimeServices& self = Current();
  ResetRecord record;
  record.type = ResetType;
  record.status = ResetStatus;
  // Has to be taken directly in this function: level 0 is the address this call returns to, which
  // identifies the calling image. In a helper it would point back into this file.
  record.caller = self.core_.ImageOfCode(__builtin_return_address(0));
  if (ResetData != nullptr && DataSize != 0) {
    const uint8_t* bytes = static_cast<const uint8_t*>(ResetData);
    // Copies the data, so the record stays valid whatever becomes of the caller's buffer.
    record.data.assign(bytes, bytes + DataSize);
  }

  std::string detail = ResetTypeName(ResetType) + ", status " + Hex(ResetStatus);
  // An undefined type is recorded as a fault, but the reset still goes ahead.
  if (ResetType > EfiResetPlatformSpecific) {
    self.core_.RecordFault(FaultKind::kService, "ResetSystem",
                           "reset type " + std::to_string(static_cast<uint32_t>(ResetType)) +
                               " is not defined");
  }
  std::string reason = ResetString(record.data);
  if (!reason.empty()) detail += ": " + reason;
  // The finished text reads like "EfiResetCold, status 0x0: text (image)", where the part after
  // the colon appears only if the data held a string.
  detail += " (" + self.core_.ImageName(record.caller) + ")";
  // Moved only now because the text above still needs its data and caller, and before EndBoot so
  // that the record is in place when the boot ends.
  self.last_reset_ = std::move(record);
  self.core_.machine().EndBoot(BootEndReason::kResetSystem, std::move(detail));
}

}  // namespace host::dxe
