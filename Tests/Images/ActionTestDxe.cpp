// A fixture image that does what the test's action table says, and traces
// its constructors, its entry and its unload function as they run.

#include <Uefi.h>

#include <Library/BaseLib.h>
#include <Library/BaseMemoryLib.h>
#include <Library/DebugLib.h>
#include <Library/MemoryAllocationLib.h>
#include <Library/UefiBootServicesTableLib.h>
#include <Library/UefiLib.h>
#include <Protocol/DevicePath.h>
#include <Protocol/LoadedImage.h>

#include "ImageTest.h"

namespace {

// Lets a test steer a loaded image and see which of its functions ran. The test publishes its
// table as a configuration table, and each function here looks it up again instead of keeping a
// pointer. The functions append one letter each to the table's trace; the entry then acts on the
// requested action, and the start-image action writes its result back to the table. With no table
// nothing is traced, and the first constructor, the entry and the unload function return
// EFI_NOT_FOUND.
IMAGE_TEST_ACTION *Action(VOID) {
  VOID *Table = NULL;
  EfiGetSystemConfigurationTable(&gImageTestActionGuid, &Table);
  return static_cast<IMAGE_TEST_ACTION *>(Table);
}

VOID Trace(CHAR8 Step) {
  IMAGE_TEST_ACTION *Table = Action();
  if (Table == NULL) {
    return;
  }
  UINTN Length = AsciiStrnLenS(Table->Trace, sizeof(Table->Trace));
  // There must be room for the letter and a new terminator. In a buffer of 8, a trace of 6 letters
  // still takes one more and a trace of 7 is left as it is, so later steps are dropped.
  if (Length + 1 < sizeof(Table->Trace)) {
    Table->Trace[Length] = Step;
    Table->Trace[Length + 1] = '\0';
  }
}

// A file path device path for PathName, in pool.
EFI_DEVICE_PATH_PROTOCOL *FilePath(CONST CHAR16 *PathName) {
  // StrSize counts bytes and includes the terminator, which belongs to the node's path name.
  UINTN NameSize = StrSize(PathName);
  UINTN NodeLength = SIZE_OF_FILEPATH_DEVICE_PATH + NameSize;
  UINT8 *Path = static_cast<UINT8 *>(AllocateZeroPool(NodeLength + END_DEVICE_PATH_LENGTH));
  if (Path == NULL) {
    return NULL;
  }
  Path[0] = MEDIA_DEVICE_PATH;
  Path[1] = MEDIA_FILEPATH_DP;
  // The node length is stored low byte first and covers the 4-byte header and the name: a.efi
  // takes 12 bytes with its terminator, giving 16, stored as 0x10, 0x00.
  Path[2] = static_cast<UINT8>(NodeLength & 0xFF);
  Path[3] = static_cast<UINT8>(NodeLength >> 8);
  CopyMem(Path + SIZE_OF_FILEPATH_DEVICE_PATH, PathName, NameSize);
  UINT8 *End = Path + NodeLength;
  End[0] = END_DEVICE_PATH_TYPE;
  End[1] = END_ENTIRE_DEVICE_PATH_SUBTYPE;
  // The high byte of this length is already zero, because the buffer came from AllocateZeroPool.
  End[2] = END_DEVICE_PATH_LENGTH;
  return reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL *>(Path);
}

EFI_STATUS EFIAPI ActionTestUnload(IN EFI_HANDLE ImageHandle) {
  (VOID)ImageHandle;
  // Traced before the status is read, so an unload that the test makes fail still leaves its
  // letter.
  Trace('U');
  IMAGE_TEST_ACTION *Table = Action();
  return Table != NULL ? Table->UnloadStatus : EFI_NOT_FOUND;
}

}  // namespace

EFI_STATUS EFIAPI ActionTestFirstConstructor(IN EFI_HANDLE ImageHandle,
                                             IN EFI_SYSTEM_TABLE *SystemTable) {
  (VOID)ImageHandle;
  (VOID)SystemTable;
  Trace('1');
  IMAGE_TEST_ACTION *Table = Action();
  // The test can make this constructor fail; the 1 is in the trace either way.
  return Table != NULL ? Table->ConstructorStatus : EFI_NOT_FOUND;
}

EFI_STATUS EFIAPI ActionTestSecondConstructor(IN EFI_HANDLE ImageHandle,
                                              IN EFI_SYSTEM_TABLE *SystemTable) {
  (VOID)ImageHandle;
  (VOID)SystemTable;
  Trace('2');
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI ActionTestDxeEntry(IN EFI_HANDLE ImageHandle, IN EFI_SYSTEM_TABLE *SystemTable) {
  (VOID)SystemTable;
  IMAGE_TEST_ACTION *Table = Action();
  if (Table == NULL) {
    return EFI_NOT_FOUND;
  }
  Trace('E');
  DEBUG((DEBUG_INFO, "ActionTestDxe: action %u\n", Table->Action));

  switch (Table->Action) {
    case ImageTestReturn:
      return Table->Status;

    case ImageTestExit: {
      UINTN Size = 0;
      CHAR16 *Data = NULL;
      if (Table->ExitData != NULL) {
        Size = StrSize(Table->ExitData);
        // Exit data has to be in pool, because whoever started the image frees it. The size
        // includes the terminator.
        Data = static_cast<CHAR16 *>(AllocateCopyPool(Size, Table->ExitData));
      }
      gBS->Exit(ImageHandle, Table->Status, Size, Data);
      // A successful Exit does not come back, so a ! in the trace means that it returned.
      Trace('!');
      return EFI_ABORTED;
    }

    case ImageTestDeadLoop:
      CpuDeadLoop();
      return EFI_ABORTED;

    case ImageTestStartImage: {
      EFI_DEVICE_PATH_PROTOCOL *Path = FilePath(Table->StartPath);
      EFI_HANDLE Child = NULL;
      Table->StartStatus = gBS->LoadImage(FALSE, ImageHandle, Path, NULL, 0, &Child);
      FreePool(Path);
      if (!EFI_ERROR(Table->StartStatus)) {
        // StartStatus holds the load error or, if the load worked, what the child returned. The
        // entry itself succeeds either way, so the test must look in the table for the child's
        // result.
        Table->StartStatus = gBS->StartImage(Child, NULL, NULL);
      }
      return EFI_SUCCESS;
    }

    case ImageTestSetUnload: {
      EFI_LOADED_IMAGE_PROTOCOL *LoadedImage = NULL;
      EFI_STATUS Status = gBS->HandleProtocol(ImageHandle, &gEfiLoadedImageProtocolGuid,
                                              reinterpret_cast<VOID **>(&LoadedImage));
      if (EFI_ERROR(Status)) {
        return Status;
      }
      // UnloadImage calls this function, so its U appears in the trace only when the image is
      // unloaded, not when it is set here.
      LoadedImage->Unload = ActionTestUnload;
      return Table->Status;
    }
  }
  return EFI_INVALID_PARAMETER;
}
