// HobLib for DXE drivers: reads the HOB list found in the configuration
// table. Every walk checks each HOB's length before it steps over it, so a
// corrupt list ends the walk instead of sending it round in a loop or out
// of the list.

#include <Library/HobLib.h>

#include <Guid/HobList.h>
#include <Library/BaseMemoryLib.h>
#include <Library/DebugLib.h>

STATIC VOID *mHobList = NULL;
// The end-of-list HOB as the handoff table gives it, or 0 when unknown;
// no HOB of the list may reach past it.
STATIC UINTN mHobListEnd = 0;

// TRUE when Hob may be stepped over: a length that is a multiple of 8 and,
// for a HOB of the kept list, that ends at or before the end-of-list HOB.
STATIC BOOLEAN InternalHobIsSound(IN CONST EFI_HOB_GENERIC_HEADER *Hob, IN UINTN MinimumLength) {
  UINTN Address = (UINTN)Hob;
  UINT16 Length = Hob->HobLength;
  BOOLEAN Sound = (Length != 0) && ((Length & 0x7) == 0) && (Length >= MinimumLength);
  if (Sound && (mHobListEnd != 0) && (Address >= (UINTN)mHobList) && (Address < mHobListEnd)) {
    Sound = (Length <= mHobListEnd - Address);
  }
  if (!Sound) {
    DEBUG((DEBUG_ERROR,
           "HobLib: HOB at %p (type 0x%x) has a bad length 0x%x; the list ends there\n", Hob,
           Hob->HobType, Length));
  }
  return Sound;
}

EFI_STATUS EFIAPI HobLibConstructor(IN EFI_HANDLE ImageHandle, IN EFI_SYSTEM_TABLE *SystemTable) {
  (VOID) ImageHandle;
  mHobList = NULL;
  mHobListEnd = 0;
  if (SystemTable == NULL) {
    return EFI_INVALID_PARAMETER;
  }
  for (UINTN Index = 0; Index < SystemTable->NumberOfTableEntries; Index++) {
    if (CompareGuid(&SystemTable->ConfigurationTable[Index].VendorGuid, &gEfiHobListGuid)) {
      mHobList = SystemTable->ConfigurationTable[Index].VendorTable;
      break;
    }
  }
  if (mHobList == NULL) {
    return EFI_NOT_FOUND;
  }

  // The handoff table says where the list ends; an end before the table's
  // own end cannot be right and bounds nothing.
  CONST EFI_HOB_HANDOFF_INFO_TABLE *HandOff = (CONST EFI_HOB_HANDOFF_INFO_TABLE *)mHobList;
  if ((HandOff->Header.HobType == EFI_HOB_TYPE_HANDOFF) &&
      (HandOff->Header.HobLength >= sizeof(EFI_HOB_HANDOFF_INFO_TABLE)) &&
      (HandOff->EfiEndOfHobList >= (UINTN)mHobList + HandOff->Header.HobLength)) {
    mHobListEnd = (UINTN)HandOff->EfiEndOfHobList;
  }
  return EFI_SUCCESS;
}

VOID *EFIAPI GetHobList(VOID) {
  ASSERT(mHobList != NULL);
  return mHobList;
}

VOID *EFIAPI GetNextHob(IN UINT16 Type, IN CONST VOID *HobStart) {
  if (HobStart == NULL) {
    return NULL;
  }
  EFI_PEI_HOB_POINTERS Hob;
  Hob.Raw = (UINT8 *)HobStart;
  while (!END_OF_HOB_LIST(Hob)) {
    if (!InternalHobIsSound(Hob.Header, sizeof(EFI_HOB_GENERIC_HEADER))) {
      return NULL;
    }
    if (Hob.Header->HobType == Type) {
      return Hob.Raw;
    }
    Hob.Raw = GET_NEXT_HOB(Hob);
  }
  return NULL;
}

VOID *EFIAPI GetFirstHob(IN UINT16 Type) {
  return GetNextHob(Type, GetHobList());
}

VOID *EFIAPI GetNextGuidHob(IN CONST EFI_GUID *Guid, IN CONST VOID *HobStart) {
  if (Guid == NULL) {
    return NULL;
  }
  EFI_PEI_HOB_POINTERS Hob;
  Hob.Raw = (UINT8 *)GetNextHob(EFI_HOB_TYPE_GUID_EXTENSION, HobStart);
  while (Hob.Raw != NULL) {
    // The name must lie inside the HOB before it can be compared.
    if (!InternalHobIsSound(Hob.Header, sizeof(EFI_HOB_GUID_TYPE))) {
      return NULL;
    }
    if (CompareGuid(Guid, &Hob.Guid->Name)) {
      return Hob.Raw;
    }
    Hob.Raw = (UINT8 *)GetNextHob(EFI_HOB_TYPE_GUID_EXTENSION, GET_NEXT_HOB(Hob));
  }
  return NULL;
}

VOID *EFIAPI GetFirstGuidHob(IN CONST EFI_GUID *Guid) {
  return GetNextGuidHob(Guid, GetHobList());
}

EFI_BOOT_MODE EFIAPI GetBootModeHob(VOID) {
  CONST EFI_HOB_HANDOFF_INFO_TABLE *HandOff = (CONST EFI_HOB_HANDOFF_INFO_TABLE *)GetHobList();
  if (HandOff == NULL) {
    return BOOT_WITH_FULL_CONFIGURATION;
  }
  ASSERT(HandOff->Header.HobType == EFI_HOB_TYPE_HANDOFF);
  if (HandOff->Header.HobType != EFI_HOB_TYPE_HANDOFF) {
    return BOOT_WITH_FULL_CONFIGURATION;
  }
  return HandOff->BootMode;
}
