// The entry of BoardLabelDxe.

#include <Library/DebugLib.h>
#include <Library/MemoryAllocationLib.h>
#include <Library/UefiBootServicesTableLib.h>

#include "BoardLabelDxe.h"
#include "SilkParse.h"

EFI_STATUS EFIAPI BoardLabelDxeEntryPoint(IN EFI_HANDLE ImageHandle,
                                          IN EFI_SYSTEM_TABLE *SystemTable) {
  (VOID)ImageHandle;
  (VOID)SystemTable;

  BOARD_LABEL_PRIVATE_DATA *Private =
      (BOARD_LABEL_PRIVATE_DATA *)AllocatePool(sizeof(BOARD_LABEL_PRIVATE_DATA));
  if (Private == NULL) {
    DEBUG((DEBUG_ERROR, "[%a][%dL] no memory for the driver record\n", __func__, __LINE__));
    return EFI_OUT_OF_RESOURCES;
  }
  // AllocatePool leaves the memory unset, so this must come before anything reads the record.
  InitBoardLabelPrivate(Private);
  // Set before the install, because the protocol's members reach the record through this global
  // and may be called as soon as the protocol is there.
  gBoardLabelPrivate = Private;

  CHAR8 *File = NULL;
  UINT32 Size = 0;
  EFI_STATUS Status = GetSilkInfoFromBmc(&File, &Size);
  if (EFI_ERROR(Status)) {
    DEBUG((DEBUG_ERROR, "[%a][%dL]GetSilkInfoFromBmc:%r\n", __func__, __LINE__, Status));
    // Keeps the clean-up at the end from freeing a buffer that a failed read did not hand over.
    File = NULL;
  } else {
    // Each table keeps its own status, and neither stops the boot.
    (VOID)ParseSilkFile(Private, File, Size);
  }

  // Installed whatever became of the file: the queries say what did.
  Status = gBS->InstallMultipleProtocolInterfaces(&Private->SilkHandle, &gSilkProtocolGuid,
                                                  &Private->SilkProtocol, NULL);
  if (EFI_ERROR(Status)) {
    DEBUG((DEBUG_ERROR, "[%a][%dL]InstallProtocol:%r\n", __func__, __LINE__, Status));
    ReleaseSilkTables(Private);
  }

  // The tables stay in use after this, so no record may point into the file's text.
  if (File != NULL) {
    FreePool(File);
  }
  return Status;
}
