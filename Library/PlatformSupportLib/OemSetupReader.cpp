// Reading single bytes and whole records of the OEM setup variables, with
// the built-in defaults as the fallback.

#include <Uefi.h>

#include <Library/BaseLib.h>
#include <Library/BaseMemoryLib.h>
#include <Library/DebugLib.h>
#include <Library/PlatformSupport/MemOps.h>
#include <Library/PlatformSupport/OemSetupReader.h>
#include <Library/UefiRuntimeServicesTableLib.h>

namespace {

// Unknown stands for null arguments and foreign GUIDs as well as for a known GUID paired with the
// wrong name.
enum class OEM_SETUP_VARIABLE { Unknown, OemConfig, OemConfig1 };

// Room for either record; the one read is the first OEM_CONFIG_SIZE or
// OEM_CONFIG1_SIZE bytes.
union OEM_SETUP_READ_BUFFER {
  UINT8 Bytes[OEM_SETUP_READ_BUFFER_SIZE];
  OEM_CONFIG_DATA Config;
  OEM_CONFIG_DATA_1 Config1;
};

// The GUID picks the record and the name must then match it. OemConfig's GUID with OemConfig1's
// name gives Unknown, so a mixed-up pair can't read the other record.
OEM_SETUP_VARIABLE WhichVariable(IN EFI_GUID *VendorGuid, IN CONST CHAR16 *VariableName) {
  if (VendorGuid == NULL || VariableName == NULL) {
    return OEM_SETUP_VARIABLE::Unknown;
  }
  if (CompareGuid(VendorGuid, &gOemConfigGuid)) {
    return StrCmp(VariableName, OEM_CONFIG_NAME) == 0 ? OEM_SETUP_VARIABLE::OemConfig
                                                      : OEM_SETUP_VARIABLE::Unknown;
  }
  if (CompareGuid(VendorGuid, &gOemConfig1Guid)) {
    return StrCmp(VariableName, OEM_CONFIG1_NAME) == 0 ? OEM_SETUP_VARIABLE::OemConfig1
                                                       : OEM_SETUP_VARIABLE::Unknown;
  }
  return OEM_SETUP_VARIABLE::Unknown;
}

}  // namespace

// The byte comes back widened to 32 bits, which leaves OEM_CONFIG_VAR_INVALID for a bad name, GUID
// or offset. A failed variable read is not reported that way: the caller gets the built-in
// default.
UINT32 EFIAPI DxeGetOemConfigVar(IN EFI_GUID *VendorGuid, IN CONST CHAR16 *VariableName,
                                 IN UINT32 Offset) {
  OEM_SETUP_VARIABLE Variable = WhichVariable(VendorGuid, VariableName);
  if (Variable == OEM_SETUP_VARIABLE::Unknown) {
    return OEM_CONFIG_VAR_INVALID;
  }
  UINTN RecordSize =
      Variable == OEM_SETUP_VARIABLE::OemConfig ? OEM_CONFIG_SIZE : OEM_CONFIG1_SIZE;
  // The limit is the record size, not the larger shared buffer, so an offset equal to RecordSize
  // is already refused.
  if (Offset >= RecordSize) {
    DEBUG((DEBUG_ERROR, "[%a][%d]Offset %u is outside %s (%u bytes)!\n", __func__, __LINE__,
           Offset, VariableName, (UINT32)RecordSize));
    return OEM_CONFIG_VAR_INVALID;
  }

  OEM_SETUP_READ_BUFFER Buffer;
  EFI_STATUS Status = MemSetS(Buffer.Bytes, sizeof(Buffer.Bytes), sizeof(Buffer.Bytes));
  if (EFI_ERROR(Status)) {
    DEBUG((DEBUG_ERROR, "[%a][%d]MemSetS failed!\n", __func__, __LINE__));
  }

  UINTN Size = RecordSize;
  Status = gRT->GetVariable(VariableName, VendorGuid, NULL, &Size, Buffer.Bytes);
  // Any error leads here, including a stored variable larger than the record, which GetVariable
  // refuses as too small a buffer. The Init forms rewrite the whole record, so nothing of the
  // failed read shows through.
  if (EFI_ERROR(Status)) {
    DEBUG((DEBUG_ERROR, "[%a][%d]DxeGetVariable %r!\n", __func__, __LINE__, Status));
    if (Variable == OEM_SETUP_VARIABLE::OemConfig) {
      InitOemConfigDefault(&Buffer.Config);
    } else {
      InitOemConfig1Default(&Buffer.Config1);
    }
  }
  return Buffer.Bytes[Offset];
}

UINT32 EFIAPI DxeGetOemConfigVar(IN UINT32 Offset) {
  return DxeGetOemConfigVar(&gOemConfigGuid, OEM_CONFIG_NAME, Offset);
}

// The two reads are independent and fall back differently: the page size becomes 0, while
// OemConfig gets its full default image.
VOID EFIAPI GetOemConfigData(OUT OEM_CONFIG_DATA *Buffer, OUT UINT8 *SrIovSystemPageSize) {
  // Both reads start from zeroed buffers, so that a stored variable shorter
  // than its record leaves zeros, not stale bytes, beyond its end.
  OEM_SETUP_READ_BUFFER Config1;
  ZeroMem(Config1.Bytes, sizeof(Config1.Bytes));
  UINTN Size = OEM_CONFIG1_SIZE;
  EFI_STATUS Status = gRT->GetVariable(OEM_CONFIG1_NAME, &gOemConfig1Guid, NULL, &Size,
                                       Config1.Bytes);
  *SrIovSystemPageSize =
      EFI_ERROR(Status) ? (UINT8)0 : Config1.Bytes[OEM_CONFIG1_SRIOV_SYSTEM_PAGE_SIZE];

  ZeroMem(Buffer, OEM_CONFIG_SIZE);
  // GetVariable writes the actual length back into Size, so it has to be set again before the
  // second read.
  Size = OEM_CONFIG_SIZE;
  Status = gRT->GetVariable(OEM_CONFIG_NAME, &gOemConfigGuid, NULL, &Size, Buffer);
  if (EFI_ERROR(Status)) {
    InitOemConfigDefault(Buffer);
  }
}

UINT32 EFIAPI GetOemConfig1PcieOption(VOID) {
  return DxeGetOemConfigVar(&gOemConfig1Guid, OEM_CONFIG1_NAME,
                            OEM_CONFIG1_X4_PORT_GEN4_WORK_AROUND);
}
