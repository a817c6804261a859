// SILK_PROTOCOL: the board's silk-screen labels (the printed names of its
// PCIe slots, disk bays, OCP slots and DIMM sockets) and the mapping
// between logical and physical memory channels, as BoardLabelDxe read them
// from the BMC's label file.
//
// Two tables of SILK_RECORD: type 0 the PCIe devices, type 1 the DIMMs.
// They are built once, at BoardLabelDxe's entry, and stay in boot-services
// pool for the rest of the boot: every record and label a member hands out
// points into them, and callers neither free nor keep copies. When the file
// could not be read or parsed the protocol is there all the same and every
// query reports it. The members take no protocol pointer.

#pragma once

#include <Uefi.h>

#define SILK_PROTOCOL_GUID \
  { 0x669D0123, 0x9CD1, 0x4217, { 0x93, 0xB0, 0x0F, 0x70, 0x9D, 0x00, 0x30, 0xEE } }

inline EFI_GUID gSilkProtocolGuid = SILK_PROTOCOL_GUID;

// The tables, by the Type of GetSilkTable.
#define SILK_TABLE_TYPE_PCIE 0
#define SILK_TABLE_TYPE_MEMORY 1

// DeviceType of a PCIe record.
#define SILK_DEVICE_TYPE_UNKNOWN 0
#define SILK_DEVICE_TYPE_PCIE_SLOT 1
#define SILK_DEVICE_TYPE_NVME_BAY 2
#define SILK_DEVICE_TYPE_OCP_SLOT 3

// The label field: at most 63 characters and the NUL.
#define SILK_LABEL_SIZE 64

// One label record. Bytes 1 to 3 mean one thing in the PCIe table and
// another in the memory table.
typedef struct {
  UINT8 Socket;
  union {
    UINT8 RootPortDeviceId;  // PCIe: root port 0 to 19 of the socket
    UINT8 LogicalChannelId;  // memory: 0 to 7
  };
  union {
    UINT8 DeviceType;         // PCIe: SILK_DEVICE_TYPE_*
    UINT8 PhysicalChannelId;  // memory: as the board numbers it
  };
  union {
    UINT8 SlotId;  // PCIe: 0-based (the label file counts from 1)
    UINT8 DimmId;  // memory: 0 or 1
  };
  CHAR8 Silk[SILK_LABEL_SIZE];  // NUL-terminated
} SILK_RECORD;

static_assert(sizeof(SILK_RECORD) == 68);
static_assert(OFFSET_OF(SILK_RECORD, Silk) == 4);

// GetSilkTable for the PCIe table.
typedef EFI_STATUS(EFIAPI *SILK_GET_PCIE_SILK_TABLE)(OUT SILK_RECORD **Records, OUT UINT32 *Count);

// The physical channel of the first memory record (table order) with Socket
// and logical Channel, whatever its DIMM; Channel itself, logged, when
// there is none or no memory table.
typedef UINT8(EFIAPI *SILK_LOGICAL_TO_PHYSICAL_CHANNEL)(IN UINT8 Socket, IN UINT8 Channel);

// The reverse of LogicalToPhysicalChannel.
typedef UINT8(EFIAPI *SILK_PHYSICAL_TO_LOGICAL_CHANNEL)(IN UINT8 Socket, IN UINT8 Channel);

// *Label points to the label of the first memory record (table order) with
// Socket, the logical (or physical) Channel and DimmId.
//   EFI_SUCCESS            found
//   EFI_INVALID_PARAMETER  Label is NULL
//   EFI_NOT_FOUND          no such record
//   another error          the memory table's own status (below)
typedef EFI_STATUS(EFIAPI *SILK_FIND_DIMM_SILK_BY_LOGICAL_CHANNEL)(IN UINT8 Socket, IN UINT8 Channel,
                                                                   IN UINT8 DimmId,
                                                                   OUT CHAR8 **Label);
typedef EFI_STATUS(EFIAPI *SILK_FIND_DIMM_SILK_BY_PHYSICAL_CHANNEL)(IN UINT8 Socket,
                                                                    IN UINT8 Channel,
                                                                    IN UINT8 DimmId,
                                                                    OUT CHAR8 **Label);

// The records and count of table Type.
//   EFI_SUCCESS            *Records and *Count set
//   EFI_INVALID_PARAMETER  Records or Count is NULL
//   EFI_NOT_FOUND          Type is not a table, or the table's array was
//                          missing, empty or without a valid record
//   EFI_UNSUPPORTED        the file was not read, was not JSON, or the
//                          protocol could not be installed as it should
//   EFI_OUT_OF_RESOURCES   no pool for the table
typedef EFI_STATUS(EFIAPI *SILK_GET_SILK_TABLE)(IN UINT32 Type, OUT SILK_RECORD **Records,
                                                OUT UINT32 *Count);

typedef struct {
  SILK_GET_PCIE_SILK_TABLE GetPcieSilkTable;
  SILK_LOGICAL_TO_PHYSICAL_CHANNEL LogicalToPhysicalChannel;
  SILK_PHYSICAL_TO_LOGICAL_CHANNEL PhysicalToLogicalChannel;
  SILK_FIND_DIMM_SILK_BY_LOGICAL_CHANNEL FindDimmSilkByLogicalChannel;
  SILK_FIND_DIMM_SILK_BY_PHYSICAL_CHANNEL FindDimmSilkByPhysicalChannel;
  SILK_GET_SILK_TABLE GetSilkTable;
} SILK_PROTOCOL;
