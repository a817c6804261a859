// The BIOS ID of a new image against the running firmware's.

#include "BiosImageCheck.h"

#include <FlashLayout.h>
#include <Library/BaseMemoryLib.h>
#include <Library/DebugLib.h>
#include <Library/FixedAreaLib.h>

namespace {

// The running firmware's ID area: where a marker may lie, and room for the
// longest line after the last place.
constexpr UINTN mRunningIdAreaLength = BIOS_ID_SEARCH_LENGTH + BIOS_ID_MAX_LINE;

// An ID line found: where it starts and how many of its bytes may be read
// (at most BIOS_ID_MAX_LINE, never past the area it lies in).
struct BIOS_ID_LINE {
  CONST UINT8 *Text;
  UINTN Available;
};

// Looks for the marker at each 16-byte step of the first 0x400 bytes of an
// area of AreaLength bytes. FALSE when there is none.
BOOLEAN FindBiosId(IN CONST UINT8 *Area, IN UINT64 AreaLength, OUT BIOS_ID_LINE *Line) {
  for (UINT64 At = 0; At < BIOS_ID_SEARCH_LENGTH; At += BIOS_ID_MARKER_ALIGNMENT) {
    if (AreaLength < At + BIOS_ID_MARKER_LENGTH) {
      return FALSE;
    }
    if (CompareMem(Area + At, BIOS_ID_MARKER, BIOS_ID_MARKER_LENGTH) == 0) {
      UINT64 Rest = AreaLength - At - BIOS_ID_MARKER_LENGTH;
      Line->Text = Area + At + BIOS_ID_MARKER_LENGTH;
      Line->Available = (UINTN)(Rest < BIOS_ID_MAX_LINE ? Rest : BIOS_ID_MAX_LINE);
      return TRUE;
    }
  }
  return FALSE;
}

// The line without its line feed, NUL-terminated, for the log.
VOID LineText(IN CONST BIOS_ID_LINE &Line, OUT CHAR8 (&Text)[BIOS_ID_MAX_LINE + 1]) {
  UINTN Length = 0;
  while (Length < Line.Available && Line.Text[Length] != '\n' && Line.Text[Length] != '\0') {
    Length++;
  }
  CopyMem(Text, Line.Text, Length);
  Text[Length] = '\0';
}

// The new line must match the old one byte for byte up to and including
// the old one's line feed; what follows it does not matter.
EFI_STATUS CompareBiosIds(IN CONST BIOS_ID_LINE &Old, IN CONST BIOS_ID_LINE &New) {
  for (UINTN Index = 0; Index < Old.Available; Index++) {
    if (Index >= New.Available || New.Text[Index] != Old.Text[Index]) {
      DEBUG((DEBUG_ERROR, "[%a] the image's BIOS ID is not the running firmware's\n", __func__));
      return EFI_INVALID_PARAMETER;
    }
    if (Old.Text[Index] == '\n') {
      return EFI_SUCCESS;
    }
  }
  DEBUG((DEBUG_ERROR, "[%a] the running BIOS ID has no line feed in %u bytes\n", __func__,
         (UINT32)Old.Available));
  return EFI_INVALID_PARAMETER;
}

}  // namespace

EFI_STATUS CheckBiosId(IN UINT8 *Image, IN UINTN ImageSize, IN BIOS_REGION_TABLE *Table) {
  if (Image == NULL || Table == NULL) {
    return EFI_INVALID_PARAMETER;
  }
  BIOS_REGION_ENTRY *IdRegion = NULL;
  for (UINT32 Index = 0; Index < Table->Count; Index++) {
    BIOS_REGION_ENTRY *Entry = RegionTableEntry(Table, Index);
    DEBUG((DEBUG_ERROR, "Type:%x\n", Entry->Type));
    if (Entry->Type == BIOS_REGION_TYPE_BIOS_ID) {
      IdRegion = Entry;
      break;
    }
  }
  if (IdRegion == NULL) {
    DEBUG((DEBUG_ERROR, "[%a] the image has no BIOS ID region\n", __func__));
    return EFI_INVALID_PARAMETER;
  }

  DEBUG((DEBUG_ERROR, "%a()\n", "CheckBiosId"));
  CONST UINT8 *Running = (CONST UINT8 *)MapFixedArea(RUNNING_BIOS_ID_ADDRESS, mRunningIdAreaLength);
  if (Running == NULL) {
    DEBUG((DEBUG_ERROR, "[%a] the running firmware's flash area at 0x%lx cannot be read\n", __func__,
           RUNNING_BIOS_ID_ADDRESS));
    return EFI_DEVICE_ERROR;
  }
  BIOS_ID_LINE Old;
  if (!FindBiosId(Running, mRunningIdAreaLength, &Old)) {
    DEBUG((DEBUG_INFO, "[%a] the running firmware has no BIOS ID: any image may be written\n", __func__));
    return EFI_SUCCESS;
  }
  CHAR8 Text[BIOS_ID_MAX_LINE + 1];
  LineText(Old, Text);
  DEBUG((DEBUG_ERROR, "Addr:%lx, OldBiosId:%a\n",
         RUNNING_BIOS_ID_ADDRESS + (UINT64)(Old.Text - BIOS_ID_MARKER_LENGTH - Running), Text));

  // FindRegionTable checked that the region's base lies in the image.
  BIOS_ID_LINE New;
  if (!FindBiosId(Image + IdRegion->Base, ImageSize - IdRegion->Base, &New)) {
    DEBUG((DEBUG_ERROR, "[%a] the image's BIOS ID region at 0x%lx holds no BIOS ID\n", __func__,
           IdRegion->Base));
    return EFI_INVALID_PARAMETER;
  }
  LineText(New, Text);
  DEBUG((DEBUG_ERROR, "Buffer:%lx, Addr:%lx, NewBiosId:%a\n", (UINT64)(UINTN)Image,
         (UINT64)(UINTN)(New.Text - BIOS_ID_MARKER_LENGTH), Text));
  return CompareBiosIds(Old, New);
}
