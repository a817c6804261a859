// Firmware-compiled callers (no exceptions, stack protector), so the tests
// see the backends from firmware frames as a driver would.

#include <Library/BaseLib.h>

#include "FirmwareCaller.h"

UINTN FirmwareGiveUp(IN UINTN Value) {
  volatile UINT8 Frame[64];
  for (UINTN Index = 0; Index < sizeof(Frame); Index++) Frame[Index] = (UINT8)Value;
  CpuDeadLoop();
  return Frame[0];
}
