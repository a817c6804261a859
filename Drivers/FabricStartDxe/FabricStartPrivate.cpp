/*
 * Allocates the driver's one state record, publishes it through a global, and hands it out after a
 * signature check, so a caller that comes before creation gets NULL.
 */
#include "FabricStartPrivate.h"

#include <Library/DebugLib.h>
#include <Library/MemoryAllocationLib.h>

FABRIC_START_PRIVATE_DATA *gFabricStartPrivate = NULL;

EFI_STATUS EFIAPI FabricStartPrivateCreate(VOID) {
  FABRIC_START_PRIVATE_DATA *Private =
      static_cast<FABRIC_START_PRIVATE_DATA *>(AllocateZeroPool(sizeof(FABRIC_START_PRIVATE_DATA)));
  if (Private == NULL) {
    DEBUG((DEBUG_ERROR, "[%a] no room for the driver's state\n", __func__));
    return EFI_OUT_OF_RESOURCES;
  }
  // Signed before the global is set, so a published record passes the check in FabricStartPrivate.
  Private->Signature = FABRIC_START_PRIVATE_SIGNATURE;
  gFabricStartPrivate = Private;
  return EFI_SUCCESS;
}

FABRIC_START_PRIVATE_DATA *EFIAPI FabricStartPrivate(VOID) {
  FABRIC_START_PRIVATE_DATA *Private = gFabricStartPrivate;
  if (Private == NULL || Private->Signature != FABRIC_START_PRIVATE_SIGNATURE) {
    return NULL;
  }
  return Private;
}
