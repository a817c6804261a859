// Keeping the custom BMC display name of the platform build in
// CustomBmcName.

#include "CustomBmcName.h"

#include <Library/BaseLib.h>
#include <Library/BaseMemoryLib.h>
#include <Library/DebugLib.h>
#include <Library/PcdLib.h>
#include <Library/UefiRuntimeServicesTableLib.h>
#include <OemSetupVariables.h>
#include <PlatformPcdTokens.h>

namespace {

// Non-volatile, boot access.
constexpr UINT32 mCustomBmcNameAttributes =
    EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS;

// The variable keeps its terminating NUL.
constexpr UINTN mCustomBmcNameMaxLength = CUSTOM_BMC_NAME_SIZE - 1;

// The configured name and the size of its PCD value, or NULL when the
// custom name is not in use or none is configured.
CONST CHAR8 *ConfiguredName(OUT UINTN *ValueSize) {
  *ValueSize = 0;
  if (!LibPcdGetBool(PCD_TOKEN_CUSTOM_BMC_NAME_ENABLED)) {
    return NULL;
  }
  CONST CHAR8 *Name = (CONST CHAR8 *)LibPcdGetPtr(PCD_TOKEN_CUSTOM_BMC_NAME);
  if (Name != NULL) {
    *ValueSize = LibPcdGetSize(PCD_TOKEN_CUSTOM_BMC_NAME);
  }
  return Name;
}

// Name, read no further than its PCD value, into the zeroed variable
// image Image; a name too long for the variable is cut.
VOID BuildNameImage(IN CONST CHAR8 *Name, IN UINTN ValueSize,
                    OUT CHAR8 (&Image)[CUSTOM_BMC_NAME_SIZE]) {
  UINTN Length = AsciiStrnLenS(Name, MIN(ValueSize, (UINTN)CUSTOM_BMC_NAME_SIZE));
  if (Length > mCustomBmcNameMaxLength) {
    DEBUG((DEBUG_ERROR, "Custom BMC name longer than %d characters, the rest is dropped\n",
           (INT32)mCustomBmcNameMaxLength));
    Length = mCustomBmcNameMaxLength;
  }
  ZeroMem(Image, sizeof(Image));
  CopyMem(Image, Name, Length);
}

// The stored name (StoredSize bytes, not necessarily terminated) is the
// name of Image.
BOOLEAN IsSameName(IN CONST CHAR8 *Stored, IN UINTN StoredSize,
                   IN CONST CHAR8 (&Image)[CUSTOM_BMC_NAME_SIZE]) {
  UINTN StoredLength = AsciiStrnLenS(Stored, StoredSize);
  UINTN Length = AsciiStrnLenS(Image, sizeof(Image));
  return StoredLength == Length && CompareMem(Stored, Image, Length) == 0 ? TRUE : FALSE;
}

}  // namespace

BOOLEAN EFIAPI SyncCustomBmcName(VOID) {
  CHAR8 Stored[CUSTOM_BMC_NAME_SIZE];
  ZeroMem(Stored, sizeof(Stored));
  UINTN StoredSize = sizeof(Stored);
  EFI_STATUS Status =
      gRT->GetVariable(CUSTOM_BMC_NAME_VARIABLE_NAME, &gOemConfigGuid, NULL, &StoredSize, Stored);
  BOOLEAN Found = EFI_ERROR(Status) ? FALSE : TRUE;
  if (EFI_ERROR(Status) && Status != EFI_NOT_FOUND) {
    DEBUG((DEBUG_ERROR, "Get CustomBmcName fail, Status = %r\n", Status));
  }

  UINTN ValueSize = 0;
  CONST CHAR8 *Name = ConfiguredName(&ValueSize);
  if (Name != NULL) {
    CHAR8 Image[CUSTOM_BMC_NAME_SIZE];
    BuildNameImage(Name, ValueSize, Image);
    if (Found && IsSameName(Stored, StoredSize, Image)) {
      return FALSE;
    }
    Status = gRT->SetVariable(CUSTOM_BMC_NAME_VARIABLE_NAME, &gOemConfigGuid,
                              mCustomBmcNameAttributes, sizeof(Image), Image);
    if (EFI_ERROR(Status)) {
      DEBUG((DEBUG_ERROR, "Set CustomBmcName Failed, Status = %r\n", Status));
    }
    return TRUE;
  }

  // An empty name is what clearing leaves behind: nothing to do.
  if (!Found || StoredSize == 0 || Stored[0] == '\0') {
    return FALSE;
  }
  Stored[0] = '\0';
  Status = gRT->SetVariable(CUSTOM_BMC_NAME_VARIABLE_NAME, &gOemConfigGuid,
                            mCustomBmcNameAttributes, StoredSize, Stored);
  if (EFI_ERROR(Status)) {
    DEBUG((DEBUG_ERROR, "Clear CustomBmcName Failed, Status = %r\n", Status));
  }
  return TRUE;
}
