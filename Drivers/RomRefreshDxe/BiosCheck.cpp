// BiosCheck: may this image be written? Its region table is kept for the
// driver's record.

#include "BiosImageCheck.h"
#include "RomRefreshDxe.h"

#include <Library/DebugLib.h>
#include <Library/MemoryAllocationLib.h>

EFI_STATUS EFIAPI BiosCheck(IN FLASH_UPDATE_PROTOCOL *This, IN UINT8 *Image, IN UINTN ImageSize) {
  DEBUG((DEBUG_ERROR, "%a()\n", "BiosCheck"));
  ROM_REFRESH_PRIVATE_DATA *Private = RomRefreshPrivateFromThis(This);
  if (Private == NULL) {
    return EFI_INVALID_PARAMETER;
  }
  BIOS_REGION_TABLE *Table = NULL;
  EFI_STATUS Status = FindRegionTable(Image, ImageSize, &Table);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  if (Private->KeptTable != NULL) {
    FreePool(Private->KeptTable);
  }
  Private->KeptTable = Table;
  return CheckBiosId(Image, ImageSize, Table);
}
