// The runtime services table of the DXE core model: the variable services
// on a VariableStore, GetTime and SetTime on a RealTimeClock, ResetSystem
// ending the boot, and a high monotonic counter. The virtual memory and
// capsule services are not provided: they return EFI_UNSUPPORTED and
// record a kUnsupported fault; the wakeup timer is absent (EFI_UNSUPPORTED,
// which a platform without one may answer).
//
// The table lives in memory the model owns, so firmware sees a physical
// address. The services act on the most recently constructed instance
// (Current()); destroying it makes the one before current again.

#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <Uefi.h>

#include "Host/DxeCore/CoreContext.h"
#include "Host/DxeCore/Runtime/RealTimeClock.h"
#include "Host/DxeCore/Runtime/VariableStore.h"

namespace host::dxe {

struct ResetRecord {
  EFI_RESET_TYPE type = EfiResetCold;
  EFI_STATUS status = EFI_SUCCESS;
  std::vector<uint8_t> data;  // ResetData, DataSize bytes of it
  ImageId caller = kCoreImage;
};

// One SetVariable call as firmware made it, and what it returned.
struct VariableWrite {
  std::u16string name;  // empty for a NULL name
  EFI_GUID guid{};
  uint32_t attributes = 0;
  uint64_t size = 0;
  EFI_STATUS status = EFI_SUCCESS;
  ImageId caller = kCoreImage;
};

// "EfiResetWarm", or "reset type 7" for a value outside the enumeration.
std::string ResetTypeName(EFI_RESET_TYPE type);

class RuntimeServices {
 public:
  RuntimeServices(CoreContext& core, VariableStore& variables, RealTimeClock& rtc);
  ~RuntimeServices();
  RuntimeServices(const RuntimeServices&) = delete;
  RuntimeServices& operator=(const RuntimeServices&) = delete;

  // The instance the services act on; std::logic_error when there is none.
  static RuntimeServices& Current();

  EFI_RUNTIME_SERVICES* table() { return table_; }
  VariableStore& variables() { return variables_; }
  RealTimeClock& rtc() { return rtc_; }

  // The last ResetSystem call of this instance, if any.
  const std::optional<ResetRecord>& last_reset() const { return last_reset_; }
  uint32_t high_monotonic_count() const { return high_count_; }
  // Every SetVariable call of this instance, in order: a trace for tests.
  const std::vector<VariableWrite>& VariableWrites() const { return variable_writes_; }

 private:
  static EFI_STATUS EFIAPI GetTime(EFI_TIME* Time, EFI_TIME_CAPABILITIES* Capabilities);
  static EFI_STATUS EFIAPI SetTime(EFI_TIME* Time);
  static EFI_STATUS EFIAPI GetWakeupTime(BOOLEAN* Enabled, BOOLEAN* Pending, EFI_TIME* Time);
  static EFI_STATUS EFIAPI SetWakeupTime(BOOLEAN Enable, EFI_TIME* Time);
  static EFI_STATUS EFIAPI SetVirtualAddressMap(UINTN MemoryMapSize, UINTN DescriptorSize,
                                                UINT32 DescriptorVersion,
                                                EFI_MEMORY_DESCRIPTOR* VirtualMap);
  static EFI_STATUS EFIAPI ConvertPointer(UINTN DebugDisposition, VOID** Address);
  static EFI_STATUS EFIAPI GetVariable(CONST CHAR16* VariableName, EFI_GUID* VendorGuid,
                                       UINT32* Attributes, UINTN* DataSize, VOID* Data);
  static EFI_STATUS EFIAPI GetNextVariableName(UINTN* VariableNameSize, CHAR16* VariableName,
                                               EFI_GUID* VendorGuid);
  static EFI_STATUS EFIAPI SetVariable(CONST CHAR16* VariableName, EFI_GUID* VendorGuid,
                                       UINT32 Attributes, UINTN DataSize, VOID* Data);
  EFI_STATUS StoreVariable(CONST CHAR16* VariableName, EFI_GUID* VendorGuid, UINT32 Attributes,
                           UINTN DataSize, VOID* Data);
  static EFI_STATUS EFIAPI GetNextHighMonotonicCount(UINT32* HighCount);
  static VOID EFIAPI ResetSystem(EFI_RESET_TYPE ResetType, EFI_STATUS ResetStatus,
                                 UINTN DataSize, VOID* ResetData);
  static EFI_STATUS EFIAPI UpdateCapsule(EFI_CAPSULE_HEADER** CapsuleHeaderArray,
                                         UINTN CapsuleCount,
                                         EFI_PHYSICAL_ADDRESS ScatterGatherList);
  static EFI_STATUS EFIAPI QueryCapsuleCapabilities(EFI_CAPSULE_HEADER** CapsuleHeaderArray,
                                                    UINTN CapsuleCount,
                                                    UINT64* MaximumCapsuleSize,
                                                    EFI_RESET_TYPE* ResetType);
  static EFI_STATUS EFIAPI QueryVariableInfo(UINT32 Attributes,
                                             UINT64* MaximumVariableStorageSize,
                                             UINT64* RemainingVariableStorageSize,
                                             UINT64* MaximumVariableSize);

  // A variable firmware may see now: after ExitBootServices only the ones
  // with runtime access.
  bool Visible(const StoredVariable& variable) const;
  EFI_STATUS Unsupported(const char* service);

  CoreContext& core_;
  VariableStore& variables_;
  RealTimeClock& rtc_;
  EFI_RUNTIME_SERVICES* table_;
  std::optional<ResetRecord> last_reset_;
  uint32_t high_count_ = 0;
  std::vector<VariableWrite> variable_writes_;
  RuntimeServices* previous_;
};

}  // namespace host::dxe
