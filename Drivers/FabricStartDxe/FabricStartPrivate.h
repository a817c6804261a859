// The SoC I/O driver's state, in one record: the entry point allocates it
// (FabricStartPrivateCreate) and the image's one global points to it. Each
// module keeps its part of the state here.

#pragma once

#include <Uefi.h>

#include "PcieRegisterMap.h"

#define FABRIC_START_PRIVATE_SIGNATURE SIGNATURE_32('f', 's', 'i', 'o')

typedef struct {
  UINT32 Signature;  // FABRIC_START_PRIVATE_SIGNATURE
  // The PCIe controllers' block bases, filled by pcie_probe.
  PCIE_CHIP_BASE PcieChipBase;
} FABRIC_START_PRIVATE_DATA;

extern FABRIC_START_PRIVATE_DATA *gFabricStartPrivate;

// Allocates the record, zeroed and signed, and points gFabricStartPrivate
// at it; EFI_OUT_OF_RESOURCES when the pool has no room.
EFI_STATUS EFIAPI FabricStartPrivateCreate(VOID);

// The record, or NULL when there is none or its signature is wrong.
FABRIC_START_PRIVATE_DATA *EFIAPI FabricStartPrivate(VOID);
