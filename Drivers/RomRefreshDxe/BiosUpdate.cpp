// Update: rewrites, region by region, the 64 KiB blocks of a BIOS image
// that differ from the flash. Everything it walks comes from the image it
// is handed, checked as BiosCheck checks it; the flash is read once, then
// only differing blocks are erased and written.

#include "BiosImageCheck.h"
#include "RomRefreshDxe.h"
#include "UpdateConsole.h"

#include <Library/BaseMemoryLib.h>
#include <Library/DebugLib.h>
#include <Library/MemoryAllocationLib.h>
#include <Library/UefiLib.h>

namespace {

constexpr UINT64 mUpdateBlock = 0x10000;

// What a walk works with: the new image and the flash as it was.
struct UPDATE_WALK {
  FLASH_UPDATE_PROTOCOL *This;
  UINT8 *Image;
  UINTN ImageSize;
  CONST UINT8 *Current;
  UINT8 *Block;  // room for one block put together from both
};

BOOLEAN RegionIsRewritten(IN CONST BIOS_REGION_ENTRY *Entry) {
  return Entry->Size != 0 && Entry->Type != BIOS_REGION_TYPE_PRESERVED &&
         Entry->Type != BIOS_REGION_TYPE_PRESERVED_OEM;
}

// Rewrites the block at Offset when its bytes inside the region (InRegion
// of them) differ from the flash. A block the region ends inside is
// written with the image's bytes up to the region's end and the flash's
// own bytes after it, so nothing beyond the region changes.
EFI_STATUS UpdateBlock(IN CONST UPDATE_WALK &Walk, IN UINT32 Offset, IN UINTN InRegion) {
  if (CompareMem(Walk.Image + Offset, Walk.Current + Offset, InRegion) == 0) {
    return EFI_SUCCESS;
  }
  if (InRegion == mUpdateBlock) {
    return Walk.This->EraseWrite(Walk.This, Offset, Walk.Image + Offset, InRegion);
  }
  UINTN BlockLength = (UINTN)(Walk.ImageSize - Offset < mUpdateBlock ? Walk.ImageSize - Offset : mUpdateBlock);
  CopyMem(Walk.Block, Walk.Image + Offset, InRegion);
  CopyMem(Walk.Block + InRegion, Walk.Current + Offset + InRegion, BlockLength - InRegion);
  return Walk.This->EraseWrite(Walk.This, Offset, Walk.Block, BlockLength);
}

EFI_STATUS UpdateRegion(IN CONST UPDATE_WALK &Walk, IN CONST BIOS_REGION_ENTRY *Entry) {
  // The name as a terminated copy, whatever the image holds.
  CHAR16 Name[BIOS_REGION_NAME_LENGTH + 1];
  CopyMem(Name, Entry->Name, sizeof(Entry->Name));
  Name[BIOS_REGION_NAME_LENGTH] = u'\0';

  DEBUG((DEBUG_ERROR, "Type:%x, Base:%x,Size:%x\n", Entry->Type, (UINT32)Entry->Base, (UINT32)Entry->Size));
  for (UINT64 Block = 0; Block < Entry->Size; Block += mUpdateBlock) {
    // FindRegionTable checked that the region lies in the image and below 4 GiB.
    UINT32 Offset = (UINT32)(Entry->Base + Block);
    ShowRegionProgress(Name, (UINTN)(Block * 100 / Entry->Size));
    UINT64 Left = Entry->Size - Block;
    EFI_STATUS Status = UpdateBlock(Walk, Offset, (UINTN)(Left < mUpdateBlock ? Left : mUpdateBlock));
    if (EFI_ERROR(Status)) {
      Print(u"\n  Writing the block at 0x%x failed: %r\n", Offset, Status);
      DEBUG((DEBUG_ERROR, "[%a] block at 0x%x of %s: %r; the update stops\n", __func__, Offset, Name, Status));
      return Status;
    }
  }
  ShowRegionDone(Name);
  return EFI_SUCCESS;
}

}  // namespace

EFI_STATUS EFIAPI FlashUpdateBios(IN FLASH_UPDATE_PROTOCOL *This, IN UINT8 *Image, IN UINTN ImageSize) {
  if (RomRefreshPrivateFromThis(This) == NULL) {
    return EFI_INVALID_PARAMETER;
  }
  ShowUpdateBanner();

  BIOS_REGION_TABLE *Table = NULL;
  EFI_STATUS Status = FindRegionTable(Image, ImageSize, &Table);
  if (EFI_ERROR(Status)) {
    Print(u"  Cannot get BIOS infor from BIOS image!\n");
    return Status;
  }
  DEBUG((DEBUG_ERROR, "BiosBaseAddr:%x,NewBiosDataSize:%x\n", (UINT32)Table->BiosBase, (UINT32)ImageSize));

  Status = CheckBiosId(Image, ImageSize, Table);
  if (!EFI_ERROR(Status) && Table->ReadSize < ImageSize) {
    DEBUG((DEBUG_ERROR, "[%a] ReadSize 0x%lx is below the image's 0x%lx bytes\n", __func__, Table->ReadSize,
           (UINT64)ImageSize));
    Status = EFI_INVALID_PARAMETER;
  }
  if (EFI_ERROR(Status)) {
    Print(u"  Bios image is invalid!\n");
    FreePool(Table);
    return Status;
  }

  UINT8 *Current = (UINT8 *)AllocatePool((UINTN)Table->ReadSize);
  UINT8 *Block = (UINT8 *)AllocatePool((UINTN)mUpdateBlock);
  if (Current == NULL || Block == NULL) {
    DEBUG((DEBUG_ERROR, "[%a] no pool for 0x%lx bytes of flash contents\n", __func__, Table->ReadSize));
    Status = EFI_OUT_OF_RESOURCES;
  } else {
    Print(u"  Reading BIOS, please wait...\n");
    Status = This->Read(This, 0, Current, ImageSize);
    if (EFI_ERROR(Status)) {
      Print(u"  Reading BIOS failed: %r\n", Status);
      DEBUG((DEBUG_ERROR, "[%a] reading 0x%lx bytes of flash: %r\n", __func__, (UINT64)ImageSize, Status));
    } else {
      Print(u"  Read BIOS SUCCESS\n");
      UPDATE_WALK Walk = {This, Image, ImageSize, Current, Block};
      for (UINT32 Index = 0; Index < Table->Count && !EFI_ERROR(Status); Index++) {
        BIOS_REGION_ENTRY *Entry = RegionTableEntry(Table, Index);
        if (RegionIsRewritten(Entry)) {
          Status = UpdateRegion(Walk, Entry);
        }
      }
    }
  }
  if (Block != NULL) {
    FreePool(Block);
  }
  if (Current != NULL) {
    FreePool(Current);
  }
  FreePool(Table);
  return Status;
}
