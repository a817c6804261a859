// The label file from the BMC.

#include <BmcFiles.h>
#include <Library/DebugLib.h>
#include <Library/PlatformSupport/BmcFileTransfer.h>

#include "BoardLabelDxe.h"

// Whole reads of the file, each with its own prepare, chunks and end.
#define SILK_FILE_READ_ATTEMPTS 3

EFI_STATUS EFIAPI GetSilkInfoFromBmc(OUT CHAR8 **File, OUT UINT32 *Size) {
  EFI_STATUS Status = EFI_NOT_FOUND;
  for (UINTN Attempt = 0; Attempt < SILK_FILE_READ_ATTEMPTS; Attempt++) {
    Status = ReadFileFromBmc(File, Size, BMC_FILE_SILK_LABELS);
    if (!EFI_ERROR(Status)) {
      DEBUG((DEBUG_INFO, "GetSilkFileLength: %d\n", *Size));
      return EFI_SUCCESS;
    }
  }
  return Status;
}
