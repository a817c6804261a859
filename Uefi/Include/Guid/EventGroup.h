// Event groups the DXE core and the boot manager signal; an event created
// with CreateEventEx in one of these groups is notified when the group is
// signalled.

#pragma once

#include <Uefi/UefiBaseType.h>

// Signalled by ExitBootServices; events of type
// EVT_SIGNAL_EXIT_BOOT_SERVICES belong to this group.
#define EFI_EVENT_GROUP_EXIT_BOOT_SERVICES \
  { 0x27ABF055, 0xB1B8, 0x4C26, { 0x80, 0x48, 0x74, 0x8F, 0x37, 0xBA, 0xA2, 0xDF } }

// Signalled by SetVirtualAddressMap; events of type
// EVT_SIGNAL_VIRTUAL_ADDRESS_CHANGE belong to this group.
#define EFI_EVENT_GROUP_VIRTUAL_ADDRESS_CHANGE \
  { 0x13FA7698, 0xC831, 0x49C7, { 0x87, 0xEA, 0x8F, 0x43, 0xFC, 0xC2, 0x51, 0x96 } }

// Signalled when the memory map changes.
#define EFI_EVENT_GROUP_MEMORY_MAP_CHANGE \
  { 0x78BEE926, 0x692F, 0x48FD, { 0x9E, 0xDB, 0x01, 0x42, 0x2E, 0xF0, 0xD7, 0xAB } }

// Signalled by the boot manager each time it is about to start a boot
// option, and AfterReadyToBoot right after ReadyToBoot's notifications.
#define EFI_EVENT_GROUP_READY_TO_BOOT \
  { 0x7CE88FB3, 0x4BD7, 0x4679, { 0x87, 0xA8, 0xA8, 0xD8, 0xDE, 0xE5, 0x0D, 0x2B } }

#define EFI_EVENT_GROUP_AFTER_READY_TO_BOOT \
  { 0x3A2A00AD, 0x98B9, 0x4CDF, { 0xA4, 0x78, 0x70, 0x27, 0x77, 0xF1, 0xC1, 0x0B } }

// Signalled by the platform once every driver of the platform's own
// firmware has been dispatched, before any third-party code runs.
#define EFI_END_OF_DXE_EVENT_GROUP_GUID \
  { 0x02CE967A, 0xDD7E, 0x4FFC, { 0x9E, 0xE7, 0x81, 0x0C, 0xF0, 0x47, 0x08, 0x80 } }

inline EFI_GUID gEfiEventExitBootServicesGuid = EFI_EVENT_GROUP_EXIT_BOOT_SERVICES;
inline EFI_GUID gEfiEventVirtualAddressChangeGuid = EFI_EVENT_GROUP_VIRTUAL_ADDRESS_CHANGE;
inline EFI_GUID gEfiEventMemoryMapChangeGuid = EFI_EVENT_GROUP_MEMORY_MAP_CHANGE;
inline EFI_GUID gEfiEventReadyToBootGuid = EFI_EVENT_GROUP_READY_TO_BOOT;
inline EFI_GUID gEfiEventAfterReadyToBootGuid = EFI_EVENT_GROUP_AFTER_READY_TO_BOOT;
inline EFI_GUID gEfiEndOfDxeEventGroupGuid = EFI_END_OF_DXE_EVENT_GROUP_GUID;
