// HobLib: finding HOBs in the list the earlier boot phase left. This is
// the DXE form of the class: the list comes from the system table's
// configuration table (gEfiHobListGuid), found once by HobLibConstructor,
// and is only read.
//
// A walk returns the first HOB at or after its start that matches, so the
// next one after Hob is found from GET_NEXT_HOB (Hob). Walks end at the
// end-of-list HOB, and also at a HOB whose length is 0 or not a multiple
// of 8, or that runs past the end the handoff table gives: such a list is
// corrupt, and the walk reports it and returns NULL rather than loop or
// read beyond it.

#pragma once

#include <Uefi.h>

#include <Pi/PiHob.h>

// The start of the HOB list; NULL (and an assertion) when the constructor
// found none.
VOID *EFIAPI GetHobList(VOID);

// The first HOB of Type at or after HobStart, or NULL.
VOID *EFIAPI GetNextHob(IN UINT16 Type, IN CONST VOID *HobStart);

// The first HOB of Type in the list, or NULL.
VOID *EFIAPI GetFirstHob(IN UINT16 Type);

// The first GUID extension HOB named Guid at or after HobStart, or NULL.
VOID *EFIAPI GetNextGuidHob(IN CONST EFI_GUID *Guid, IN CONST VOID *HobStart);

// The first GUID extension HOB named Guid in the list, or NULL.
VOID *EFIAPI GetFirstGuidHob(IN CONST EFI_GUID *Guid);

// The boot mode of the handoff information table.
EFI_BOOT_MODE EFIAPI GetBootModeHob(VOID);

// Finds the HOB list in SystemTable's configuration table and keeps it.
// EFI_NOT_FOUND when there is none (the walks then find nothing).
EFI_STATUS EFIAPI HobLibConstructor(IN EFI_HANDLE ImageHandle, IN EFI_SYSTEM_TABLE *SystemTable);

// The data of a GUID extension HOB, and its size. The size is the HOB's
// length less its header, so it includes the padding to 8 bytes; a format
// that needs its exact length carries it in the data.
#define GET_GUID_HOB_DATA(HobStart) \
  ((VOID *)((UINT8 *)InternalHobHeader(HobStart) + sizeof(EFI_HOB_GUID_TYPE)))
#define GET_GUID_HOB_DATA_SIZE(HobStart) \
  ((UINT16)(GET_HOB_LENGTH(HobStart) - sizeof(EFI_HOB_GUID_TYPE)))
