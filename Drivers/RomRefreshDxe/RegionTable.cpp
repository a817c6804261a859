// Finding and checking the region table of a BIOS image.

#include "BiosImageCheck.h"

#include <Library/BaseLib.h>
#include <Library/BaseMemoryLib.h>
#include <Library/DebugLib.h>
#include <Library/MemoryAllocationLib.h>

namespace {

// Flash offsets are 32-bit.
constexpr UINT64 mFlashOffsetLimit = 0x100000000ULL;

// Whether the table at Offset is whole and its entries lie in the image.
// Nothing outside the image is read.
BOOLEAN RegionTableIsSound(IN CONST UINT8 *Image, IN UINT64 ImageSize, IN UINT64 Offset,
                           OUT UINT64 *TableSize) {
  // FindRegionTable calls this only with Offset below ImageSize, so the subtraction cannot wrap.
  if (ImageSize - Offset < sizeof(BIOS_REGION_TABLE)) {
    DEBUG((DEBUG_ERROR, "[%a] region table at 0x%lx: its header runs past the image\n", __func__, Offset));
    return FALSE;
  }
  // Worked on as a local copy, since the image may start at any address and its fields need not be
  // aligned.
  BIOS_REGION_TABLE Header;
  CopyMem(&Header, Image + Offset, sizeof(Header));
  if (Header.HeaderLength < BIOS_REGION_ENTRIES_OFFSET) {
    DEBUG((DEBUG_ERROR, "[%a] region table at 0x%lx: HeaderLength 0x%x is below 0x%x\n", __func__, Offset,
           Header.HeaderLength, (UINT32)BIOS_REGION_ENTRIES_OFFSET));
    return FALSE;
  }
  // In 64 bits a large Count cannot wrap to a small size. HeaderLength 0x38 with 2 entries gives
  // 56 + 2 x 88 = 232 bytes.
  UINT64 Size = (UINT64)Header.HeaderLength + (UINT64)Header.Count * sizeof(BIOS_REGION_ENTRY);
  if (Size > ImageSize - Offset) {
    DEBUG((DEBUG_ERROR, "[%a] region table at 0x%lx: %u entries run past the image\n", __func__, Offset,
           Header.Count));
    return FALSE;
  }
  for (UINT32 Index = 0; Index < Header.Count; Index++) {
    BIOS_REGION_ENTRY Entry;
    // Entries start at the fixed offset, whatever HeaderLength says; as HeaderLength is no
    // smaller, Size covers them all.
    CopyMem(&Entry, Image + Offset + BIOS_REGION_ENTRIES_OFFSET + (UINT64)Index * sizeof(Entry), sizeof(Entry));
    UINT64 Limit = ImageSize < mFlashOffsetLimit ? ImageSize : mFlashOffsetLimit;
    // Base is tested first so that Limit - Base cannot wrap. With a limit of 0x1000000, base
    // 0xFF0000 leaves room for 0x10000 bytes, and size 0x20000 is refused.
    if (Entry.Base > Limit || Entry.Size > Limit - Entry.Base) {
      DEBUG((DEBUG_ERROR, "[%a] region %u: base 0x%lx and size 0x%lx reach past the image (0x%lx bytes)\n",
             __func__, Index, Entry.Base, Entry.Size, ImageSize));
      return FALSE;
    }
  }
  *TableSize = Size;
  return TRUE;
}

}  // namespace

EFI_STATUS FindRegionTable(IN UINT8 *Image, IN UINTN ImageSize, OUT BIOS_REGION_TABLE **Table) {
  if (Table == NULL) {
    return EFI_INVALID_PARAMETER;
  }
  *Table = NULL;
  if (Image == NULL || ImageSize == 0) {
    return EFI_INVALID_PARAMETER;
  }
  // At least four bytes must be left for the signature read: an 18-byte image is tried at offset 0
  // only, as offset 16 leaves two.
  for (UINT64 Offset = 0; Offset < ImageSize && ImageSize - Offset >= sizeof(UINT32);
       Offset += BIOS_REGION_TABLE_ALIGNMENT) {
    if (ReadUnaligned32((CONST UINT32 *)(Image + Offset)) != BIOS_REGION_TABLE_SIGNATURE) {
      continue;
    }
    UINT64 TableSize = 0;
    // The first signature decides: a malformed table ends the search, and later ones are not
    // tried.
    if (!RegionTableIsSound(Image, ImageSize, Offset, &TableSize)) {
      return EFI_INVALID_PARAMETER;
    }
    BIOS_REGION_TABLE *Copy = (BIOS_REGION_TABLE *)AllocatePool((UINTN)TableSize);
    if (Copy == NULL) {
      DEBUG((DEBUG_ERROR, "[%a] no pool for a region table of 0x%lx bytes\n", __func__, TableSize));
      return EFI_OUT_OF_RESOURCES;
    }
    CopyMem(Copy, Image + Offset, (UINTN)TableSize);
    *Table = Copy;
    return EFI_SUCCESS;
  }
  return EFI_NOT_FOUND;
}
