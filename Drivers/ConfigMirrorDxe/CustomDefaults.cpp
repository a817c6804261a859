// Saving the OEM settings as custom defaults and loading them back.

#include "CustomDefaults.h"

#include <Library/BaseMemoryLib.h>
#include <Library/DebugLib.h>
#include <Library/MemoryAllocationLib.h>
#include <Library/PlatformSupport/OperationLog.h>
#include <Library/UefiRuntimeServicesTableLib.h>
#include <OemSetupVariables.h>

#include "SettingApply.h"
#include "SetupRecords.h"

namespace {

// Every variable written here has the OEM records' attributes.
constexpr UINT32 mCustomDefaultsAttributes = kOemRecordAttributes;

// A saved variable and the OEM variable it is a copy of.
struct CUSTOM_DEFAULTS_PAIR {
  CONST CHAR16 *CustomName;
  EFI_GUID *CustomGuid;
  CONST CHAR16 *OemName;
  EFI_GUID *OemGuid;
  UINTN Size;
  // The OemConfig1 copy, which carries the request bytes and CusFlag.
  BOOLEAN HoldsRequests;
};

// Loaded and saved in this order: OemConfig1, with the request bytes,
// comes last.
constexpr CUSTOM_DEFAULTS_PAIR mCopyTable[] = {
    {CUSTOM_CONFIG_NAME, &gCustomConfigGuid, OEM_CONFIG_NAME, &gOemConfigGuid, CUSTOM_CONFIG_SIZE,
     FALSE},
    {CUSTOM_CONFIG1_NAME, &gCustomConfig1Guid, OEM_CONFIG1_NAME, &gOemConfig1Guid,
     CUSTOM_CONFIG1_SIZE, TRUE},
};

static_assert(CUSTOM_CONFIG1_SIZE == sizeof(OEM_CONFIG_DATA_1));

//
// Load
//

// Copies each saved variable over its OEM variable; a pair that fails does
// not stop the next. The number of OEM variables written.
UINTN LoadSavedVariables(VOID) {
  UINTN Written = 0;
  for (UINTN Index = 0; Index < ARRAY_SIZE(mCopyTable); Index++) {
    CONST CUSTOM_DEFAULTS_PAIR *Pair = &mCopyTable[Index];
    VOID *Buffer = AllocateZeroPool(Pair->Size);
    if (Buffer == NULL) {
      DEBUG((DEBUG_ERROR, "AllocateZeroPool Buffer Fail !!!\n"));
      break;
    }
    UINTN Size = Pair->Size;
    EFI_STATUS Status = gRT->GetVariable(Pair->CustomName, Pair->CustomGuid, NULL, &Size, Buffer);
    if (EFI_ERROR(Status)) {
      DEBUG((DEBUG_ERROR, "Get Variable Index%d Failed\n", (INT32)Index));
    } else {
      Status = gRT->SetVariable(Pair->OemName, Pair->OemGuid, mCustomDefaultsAttributes, Pair->Size,
                                Buffer);
      if (EFI_ERROR(Status)) {
        DEBUG((DEBUG_ERROR, "Set Variable Index%d Failed\n", (INT32)Index));
      } else {
        DEBUG((DEBUG_ERROR, "Set Variable Index%d succes\n", (INT32)Index));
        Written++;
      }
    }
    FreePool(Buffer);
  }
  return Written;
}

// Clears the load request in OemConfig1 as it stands after the load. TRUE
// once the cleared OemConfig1 is written.
BOOLEAN ClearLoadRequest(VOID) {
  OEM_CONFIG_DATA_1 OemConfig1;
  EFI_STATUS Status = ReadOemConfig1(&OemConfig1);
  if (EFI_ERROR(Status)) {
    DEBUG((DEBUG_ERROR, "[%d]: Get variable fail status=%r\n", __LINE__, Status));
    return FALSE;
  }
  OemConfig1.LoadCustomDefaults = 0;
  Status = WriteOemConfig1(&OemConfig1);
  if (EFI_ERROR(Status)) {
    DEBUG((DEBUG_ERROR, "[%d]: Set variable fail status= %r\n", __LINE__, Status));
    return FALSE;
  }
  return TRUE;
}

//
// Save
//

// The saved OemConfig1 is marked as holding custom defaults and carries no
// request, so that loading it later neither saves nor loads again.
VOID MarkSavedCopy(IN OUT OEM_CONFIG_DATA_1 *Copy) {
  Copy->CusFlag = 1;
  Copy->SetCustomDefaults = 0;
  Copy->LoadCustomDefaults = 0;
}

// Copies each OEM variable to its saved variable; the first failure stops.
EFI_STATUS SaveOemVariables(VOID) {
  for (UINTN Index = 0; Index < ARRAY_SIZE(mCopyTable); Index++) {
    CONST CUSTOM_DEFAULTS_PAIR *Pair = &mCopyTable[Index];
    VOID *Buffer = AllocateZeroPool(Pair->Size);
    if (Buffer == NULL) {
      DEBUG((DEBUG_ERROR, "[%a]:[%d] AllocateZeroPool Buffer Fail!\n", __func__, __LINE__));
      return EFI_OUT_OF_RESOURCES;
    }
    UINTN Size = Pair->Size;
    EFI_STATUS Status = gRT->GetVariable(Pair->OemName, Pair->OemGuid, NULL, &Size, Buffer);
    if (EFI_ERROR(Status)) {
      DEBUG((DEBUG_ERROR, "[%a]:[%d] Get Variable Index%d Failed!\n", __func__, __LINE__,
             (INT32)Index));
      FreePool(Buffer);
      return Status;
    }
    if (Pair->HoldsRequests) {
      MarkSavedCopy((OEM_CONFIG_DATA_1 *)Buffer);
    }
    Status = gRT->SetVariable(Pair->CustomName, Pair->CustomGuid, mCustomDefaultsAttributes,
                              Pair->Size, Buffer);
    FreePool(Buffer);
    if (EFI_ERROR(Status)) {
      DEBUG((DEBUG_ERROR, "[%a]:[%d] Set Variable Index%d Failed\n", __func__, __LINE__,
             (INT32)Index));
      return Status;
    }
  }
  return EFI_SUCCESS;
}

}  // namespace

VOID EFIAPI LoadCustomDefaults(VOID) {
  OEM_CONFIG_DATA_1 OemConfig1;
  EFI_STATUS Status = ReadOemConfig1(&OemConfig1);
  if (EFI_ERROR(Status)) {
    DEBUG((DEBUG_ERROR, "[LoadCustomDefaults]GetVariable variable Failed Status = %r\n", Status));
    return;
  }
  if (OemConfig1.LoadCustomDefaults != 1) {
    return;
  }

  if (OemConfig1.CusFlag == 0) {
    DEBUG((DEBUG_ERROR, "Load Custom Defaults fail\n"));
    OemConfig1.LoadCustomDefaults = 0;
    Status = WriteOemConfig1(&OemConfig1);
    if (EFI_ERROR(Status)) {
      DEBUG((DEBUG_ERROR, "Set Setup Variable failed, Status %r \n", Status));
    }
    return;
  }

  UINTN Loaded = LoadSavedVariables();
  BOOLEAN RequestCleared = ClearLoadRequest();
  if (Loaded != 0 && RequestCleared) {
    gRebootFlag = TRUE;
    DEBUG((DEBUG_ERROR, "Load Custom Defaults Success, LoadCusDefault Reboot\n"));
    return;
  }
  // Restarting now would gain nothing: either nothing changed, or the
  // request would still be set and the next boot would load and restart
  // again.
  DEBUG((DEBUG_ERROR, "Load Custom Defaults Fail!\n"));
  VoEfiLogRecord(OPERATION_LOG_TYPE_CUSTOM_DEFAULTS, TRUE, "Load Custom Defaults Fail!");
}

VOID EFIAPI SetCustomDefaults(VOID) {
  OEM_CONFIG_DATA_1 OemConfig1;
  EFI_STATUS Status = ReadOemConfig1(&OemConfig1);
  if (EFI_ERROR(Status)) {
    DEBUG((DEBUG_ERROR, "[%a]:[%d] GetVariable Failed Status = %r\n", __func__, __LINE__, Status));
    return;
  }
  if (OemConfig1.SetCustomDefaults == 0) {
    return;
  }

  BOOLEAN Saved = FALSE;
  Status = SaveOemVariables();
  if (EFI_ERROR(Status)) {
    DEBUG((DEBUG_ERROR, "[SetCustomDefaults]GetVariable variable Failed Status = %r\n", Status));
  } else {
    OemConfig1.CusFlag = 1;
    OemConfig1.SetCustomDefaults = 0;
    Status = WriteOemConfig1(&OemConfig1);
    if (EFI_ERROR(Status)) {
      DEBUG(
          (DEBUG_ERROR, "[%a]:[%d] SetVariable Failed Status = %r\n", __func__, __LINE__, Status));
    } else {
      gRebootFlag = TRUE;
      Saved = TRUE;
    }
  }

  if (Saved) {
    DEBUG((DEBUG_ERROR, "Set Custom Defaults Success!\n"));
    VoEfiLogRecord(OPERATION_LOG_TYPE_CUSTOM_DEFAULTS, FALSE, "Set Custom Defaults Success!");
  } else {
    DEBUG((DEBUG_ERROR, "Set Custom Defaults Fail!\n"));
    VoEfiLogRecord(OPERATION_LOG_TYPE_CUSTOM_DEFAULTS, TRUE, "Set Custom Defaults Fail!");
  }
}
