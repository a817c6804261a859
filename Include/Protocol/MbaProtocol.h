// MbaProtocol: the platform's slot-table protocol, installed outside the
// system before the drivers run. Its members hand out the board's slots as
// lists of MBA_SLOT_ENTRY, one list per socket and kind (PCIe slots, NVMe
// bays, OCP slots), and the NVMe bays' labels.
//
// The installer fills every member. The slot-table filler (SlotQueryDxe)
// later replaces the PCIe (+8), NVMe (+0x18), OCP (+0x20) and label
// (+0x28) members with lists built from the BMC's label file and asks the
// installer to take the change (UpdateProtocol); the installer's own PCIe
// list (+0x10) stays. A user that wants the board's PCIe slots whatever ran
// before it asks +0x10 first and +8 when that fails.
//
// The list members take no protocol pointer. A list returned with
// *CallerMustFree TRUE is boot-services pool memory that belongs to the
// caller, who frees it with FreePool; otherwise it stays the installer's
// and the caller neither frees nor keeps it.
//
// gEfiMbaProtocolFinishGuid is a marker with a NULL interface, installed
// once the filler's members are in place.

#pragma once

#include <Uefi.h>

#include <Protocol/DevicePath.h>

#define MBA_PROTOCOL_GUID \
  { 0xC30A3122, 0x3000, 0x4094, { 0xA4, 0x6A, 0x3D, 0x99, 0x30, 0xCE, 0x8B, 0x8D } }
#define MBA_PROTOCOL_FINISH_GUID \
  { 0xC3672A30, 0x10FA, 0x4C57, { 0x89, 0xAA, 0x39, 0x97, 0xB5, 0x7F, 0x6E, 0x94 } }

inline EFI_GUID gMbaProtocolGuid = MBA_PROTOCOL_GUID;
inline EFI_GUID gEfiMbaProtocolFinishGuid = MBA_PROTOCOL_FINISH_GUID;

// One slot of a list.
typedef struct {
  UINT8 SlotId;            // 0-based
  UINT8 Socket;
  UINT8 SlotType;          // in the filler's lists: 1 when the slot's root port is enabled
  UINT8 SlotDataBusWidth;  // not set by the filler
  UINT32 Reserved;         // not set by the filler
  EFI_DEVICE_PATH_PROTOCOL *RootPort;  // the device path of the slot's root port
} MBA_SLOT_ENTRY;

static_assert(OFFSET_OF(MBA_SLOT_ENTRY, RootPort) == 8);
static_assert(sizeof(MBA_SLOT_ENTRY) == 16);

// One NVMe bay's label.
typedef struct {
  EFI_DEVICE_PATH_PROTOCOL *RootPort;
  CHAR16 *Label;
} MBA_LABEL_LIST_ENTRY;

static_assert(sizeof(MBA_LABEL_LIST_ENTRY) == 16);

typedef struct _MBA_PROTOCOL MBA_PROTOCOL;

// The installer takes the members as they now stand.
typedef EFI_STATUS(EFIAPI *MBA_UPDATE_PROTOCOL)(IN MBA_PROTOCOL *This);

// The slots of one kind on Socket: *Table the first of *Count entries.
// EFI_SUCCESS with at least one entry; an error leaves the outputs
// undefined and nothing to free.
typedef EFI_STATUS(EFIAPI *MBA_GET_SLOT_LIST)(IN UINT8 Socket, OUT MBA_SLOT_ENTRY **Table,
                                              OUT UINT8 *Count, OUT BOOLEAN *CallerMustFree);

// The NVMe bays' labels of every socket; the list belongs to the caller,
// the label texts to the member's owner.
typedef EFI_STATUS(EFIAPI *MBA_GET_LABEL_LIST)(OUT UINT8 *Count, OUT MBA_LABEL_LIST_ENTRY **List);

struct _MBA_PROTOCOL {
  MBA_UPDATE_PROTOCOL UpdateProtocol;         // +0
  MBA_GET_SLOT_LIST GetPcieSlotList;          // +0x08
  MBA_GET_SLOT_LIST GetInstallerPcieSlotList; // +0x10
  MBA_GET_SLOT_LIST GetNvmeSlotList;          // +0x18
  MBA_GET_SLOT_LIST GetOcpSlotList;           // +0x20
  MBA_GET_LABEL_LIST GetSilkLabelList;        // +0x28
};

static_assert(OFFSET_OF(MBA_PROTOCOL, GetPcieSlotList) == 0x08);
static_assert(OFFSET_OF(MBA_PROTOCOL, GetInstallerPcieSlotList) == 0x10);
static_assert(OFFSET_OF(MBA_PROTOCOL, GetNvmeSlotList) == 0x18);
static_assert(OFFSET_OF(MBA_PROTOCOL, GetOcpSlotList) == 0x20);
static_assert(OFFSET_OF(MBA_PROTOCOL, GetSilkLabelList) == 0x28);
