// PcdLib over the PCD protocol. Each image has its own copy of the
// protocol pointer, found once by the library constructor.

#include <Library/PcdLib.h>

#include <Protocol/Pcd.h>

namespace {

// Non-NULL only after the constructor has succeeded. Every wrapper below tests it on each call, so
// a library without the protocol answers reads with zero, FALSE or NULL and writes with
// RETURN_NOT_FOUND.
PCD_PROTOCOL *mPcd = NULL;

}  // namespace

EFI_STATUS EFIAPI PcdLibConstructor(IN EFI_HANDLE ImageHandle, IN EFI_SYSTEM_TABLE *SystemTable) {
  (VOID) ImageHandle;
  // Cleared before the first check, so that each failing return below leaves the wrappers in their
  // "no protocol" state.
  mPcd = NULL;
  if ((SystemTable == NULL) || (SystemTable->BootServices == NULL) ||
      (SystemTable->BootServices->LocateProtocol == NULL)) {
    return EFI_INVALID_PARAMETER;
  }
  VOID *Interface = NULL;
  EFI_STATUS Status =
      SystemTable->BootServices->LocateProtocol(&gPcdProtocolGuid, NULL, &Interface);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  // A success status without an interface still counts as a failure.
  if (Interface == NULL) {
    return EFI_NOT_FOUND;
  }
  mPcd = (PCD_PROTOCOL *)Interface;
  return EFI_SUCCESS;
}

// A result of 0 is ambiguous: it is either the token's value or the sign that there is no
// protocol. The other getters share this, and only the setters report the difference.
UINT8 EFIAPI LibPcdGet8(IN UINTN TokenNumber) {
  return (mPcd != NULL) ? mPcd->Get8(TokenNumber) : 0;
}

UINT16 EFIAPI LibPcdGet16(IN UINTN TokenNumber) {
  return (mPcd != NULL) ? mPcd->Get16(TokenNumber) : 0;
}

UINT32 EFIAPI LibPcdGet32(IN UINTN TokenNumber) {
  return (mPcd != NULL) ? mPcd->Get32(TokenNumber) : 0;
}

UINT64 EFIAPI LibPcdGet64(IN UINTN TokenNumber) {
  return (mPcd != NULL) ? mPcd->Get64(TokenNumber) : 0;
}

BOOLEAN EFIAPI LibPcdGetBool(IN UINTN TokenNumber) {
  return (mPcd != NULL) ? mPcd->GetBool(TokenNumber) : FALSE;
}

VOID *EFIAPI LibPcdGetPtr(IN UINTN TokenNumber) {
  return (mPcd != NULL) ? mPcd->GetPtr(TokenNumber) : NULL;
}

UINTN EFIAPI LibPcdGetSize(IN UINTN TokenNumber) {
  return (mPcd != NULL) ? mPcd->GetSize(TokenNumber) : 0;
}

RETURN_STATUS EFIAPI LibPcdSet8S(IN UINTN TokenNumber, IN UINT8 Value) {
  return (mPcd != NULL) ? mPcd->Set8(TokenNumber, Value) : RETURN_NOT_FOUND;
}

RETURN_STATUS EFIAPI LibPcdSet16S(IN UINTN TokenNumber, IN UINT16 Value) {
  return (mPcd != NULL) ? mPcd->Set16(TokenNumber, Value) : RETURN_NOT_FOUND;
}

RETURN_STATUS EFIAPI LibPcdSet32S(IN UINTN TokenNumber, IN UINT32 Value) {
  return (mPcd != NULL) ? mPcd->Set32(TokenNumber, Value) : RETURN_NOT_FOUND;
}

RETURN_STATUS EFIAPI LibPcdSet64S(IN UINTN TokenNumber, IN UINT64 Value) {
  return (mPcd != NULL) ? mPcd->Set64(TokenNumber, Value) : RETURN_NOT_FOUND;
}

RETURN_STATUS EFIAPI LibPcdSetBoolS(IN UINTN TokenNumber, IN BOOLEAN Value) {
  return (mPcd != NULL) ? mPcd->SetBool(TokenNumber, Value) : RETURN_NOT_FOUND;
}

RETURN_STATUS EFIAPI LibPcdSetPtrS(IN UINTN TokenNumber, IN OUT UINTN *SizeOfBuffer,
                                   IN CONST VOID *Buffer) {
  // The size is read here, so its pointer must be valid. A NULL Buffer passes only together with a
  // size of 0.
  if ((SizeOfBuffer == NULL) || ((*SizeOfBuffer > 0) && (Buffer == NULL))) {
    return RETURN_INVALID_PARAMETER;
  }
  if (mPcd == NULL) {
    return RETURN_NOT_FOUND;
  }
  // The cast drops const only to match the parameter type of the protocol's SetPtr.
  return mPcd->SetPtr(TokenNumber, SizeOfBuffer, (VOID *)Buffer);
}
