/*
 * Raises a global counter and publishes its value and address in a volatile variable, so a reader
 * can tell one image's copy from another's.
 */
#include "TestCounterLib.h"

#include <Library/DebugLib.h>
#include <Library/UefiRuntimeServicesTableLib.h>
#include <ModuleInfo.h>

#include "../ImageTest.h"

UINT64 gTestCounter;

EFI_STATUS EFIAPI PublishTestCounter(IN CONST CHAR16 *VariableName) {
  gTestCounter++;
  DEBUG((DEBUG_INFO, "%a: counter %lu at %p\n", gEfiCallerBaseName, gTestCounter, &gTestCounter));
  IMAGE_TEST_COUNTER Record = {gTestCounter, reinterpret_cast<UINT64>(&gTestCounter)};
  return gRT->SetVariable(VariableName, &gImageTestGuid, EFI_VARIABLE_BOOTSERVICE_ACCESS,
                          sizeof(Record), &Record);
}
