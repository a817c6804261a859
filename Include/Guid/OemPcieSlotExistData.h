// OemPcieSlotExistData: which PCIe slots hold a card, as the SoC I/O driver
// found them in the platform's slot tables. A volatile variable for the
// platform's own consumers: byte i is 1 when slot id i (0-based) is listed
// in some socket's PCIe slot table, else 0.

#pragma once

#include <Uefi.h>

#define OEM_PCIE_SLOT_EXIST_DATA_NAME u"OemPcieSlotExistData"
#define OEM_PCIE_SLOT_EXIST_DATA_GUID \
  { 0x6AC6DD4C, 0xA9D4, 0x4359, { 0x90, 0x69, 0x6D, 0x40, 0x31, 0x37, 0x75, 0x2F } }
#define OEM_PCIE_SLOT_EXIST_DATA_ATTRIBUTES EFI_VARIABLE_BOOTSERVICE_ACCESS

// The slot ids it covers: one byte each.
#define OEM_PCIE_SLOT_COUNT 8

inline EFI_GUID gOemPcieSlotExistDataGuid = OEM_PCIE_SLOT_EXIST_DATA_GUID;

typedef struct {
  UINT8 SlotExist[OEM_PCIE_SLOT_COUNT];
} OEM_PCIE_SLOT_EXIST_DATA;

static_assert(sizeof(OEM_PCIE_SLOT_EXIST_DATA) == 8);
