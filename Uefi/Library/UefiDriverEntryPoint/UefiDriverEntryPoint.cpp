#include <Uefi.h>

#include <Library/BaseLib.h>
#include <Library/DebugLib.h>
#include <Library/UefiBootServicesTableLib.h>
#include <Library/UefiDriverEntryPoint.h>

VOID EFIAPI ExitDriver(IN EFI_STATUS Status) {
  gBS->Exit(gImageHandle, Status, 0, NULL);
  // Exit only comes back when the image is not the one running.
  ASSERT(FALSE);
  CpuDeadLoop();
}
