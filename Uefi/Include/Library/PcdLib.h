// PcdLib: the dynamic PCDs of the DXE phase by token number, through the
// PCD protocol.
//
// The library constructor finds the protocol. Without it every get
// returns 0 (NULL, FALSE) and every set RETURN_NOT_FOUND.

#pragma once

#include <Uefi.h>

// Finds the PCD protocol with SystemTable->BootServices->LocateProtocol.
// Returns the status of the search.
EFI_STATUS EFIAPI PcdLibConstructor(IN EFI_HANDLE ImageHandle, IN EFI_SYSTEM_TABLE *SystemTable);

UINT8 EFIAPI LibPcdGet8(IN UINTN TokenNumber);
UINT16 EFIAPI LibPcdGet16(IN UINTN TokenNumber);
UINT32 EFIAPI LibPcdGet32(IN UINTN TokenNumber);
UINT64 EFIAPI LibPcdGet64(IN UINTN TokenNumber);
BOOLEAN EFIAPI LibPcdGetBool(IN UINTN TokenNumber);
// The value of a pointer token, which stays where it is when it is set.
VOID *EFIAPI LibPcdGetPtr(IN UINTN TokenNumber);
// The size of the token's value in bytes: the current size of a pointer
// token, the width of the others.
UINTN EFIAPI LibPcdGetSize(IN UINTN TokenNumber);

RETURN_STATUS EFIAPI LibPcdSet8S(IN UINTN TokenNumber, IN UINT8 Value);
RETURN_STATUS EFIAPI LibPcdSet16S(IN UINTN TokenNumber, IN UINT16 Value);
RETURN_STATUS EFIAPI LibPcdSet32S(IN UINTN TokenNumber, IN UINT32 Value);
RETURN_STATUS EFIAPI LibPcdSet64S(IN UINTN TokenNumber, IN UINT64 Value);
RETURN_STATUS EFIAPI LibPcdSetBoolS(IN UINTN TokenNumber, IN BOOLEAN Value);
// RETURN_INVALID_PARAMETER with *SizeOfBuffer set to the token's maximum
// size when Buffer is longer than that.
RETURN_STATUS EFIAPI LibPcdSetPtrS(IN UINTN TokenNumber, IN OUT UINTN *SizeOfBuffer,
                                   IN CONST VOID *Buffer);
