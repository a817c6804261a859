// BoardLabelDxe: the silk-screen label service. At its entry it reads the
// BMC's label file (file 0x2A), parses it into the PCIe and memory tables,
// checks and completes every record and installs SILK_PROTOCOL for the
// queries, whatever became of the file.
//
// The driver's state is one record, BOARD_LABEL_PRIVATE_DATA, allocated at
// the entry and kept for the rest of the boot. The protocol's members take
// no protocol pointer, so they reach it through the image's one global,
// gBoardLabelPrivate.

#pragma once

#include <Uefi.h>

#include <Protocol/Silk.h>

#define BOARD_LABEL_PRIVATE_SIGNATURE SIGNATURE_32('s', 'i', 'l', 'k')

// The duplicate maps hold sockets 0 to 3, the largest system; a record of
// a higher socket is refused.
#define SILK_MAX_SOCKETS 4
// Root ports a socket has (RootPortDeviceId 0 to 19).
#define SILK_ROOT_PORTS_PER_SOCKET 20
// The label file's SlotId range.
#define SILK_FIRST_SLOT_ID 1
#define SILK_LAST_SLOT_ID 47
// The memory records' ranges: logical channels 0 to 7, DIMMs 0 and 1.
#define SILK_LAST_LOGICAL_CHANNEL 7
#define SILK_LAST_DIMM_ID 1
#define SILK_DIMM_SLOTS_PER_SOCKET ((SILK_LAST_LOGICAL_CHANNEL + 1) * (SILK_LAST_DIMM_ID + 1))

// The tables, in this order.
#define SILK_TABLE_COUNT 2

// One table: its records in boot-services pool and what became of its
// parse. Before the file is parsed Records is NULL, Count 0 and Status
// EFI_UNSUPPORTED.
typedef struct {
  UINT32 Type;  // SILK_TABLE_TYPE_*
  SILK_RECORD *Records;
  UINT32 RecordSize;  // sizeof (SILK_RECORD)
  UINT32 Count;
  EFI_STATUS Status;
} SILK_TABLE;

typedef struct {
  UINT32 Signature;  // BOARD_LABEL_PRIVATE_SIGNATURE
  EFI_HANDLE SilkHandle;
  SILK_PROTOCOL SilkProtocol;  // installed on SilkHandle
  SILK_TABLE SilkTable[SILK_TABLE_COUNT];
  // Filled while parsing: per socket the root ports already accepted (bit
  // RootPortDeviceId), and the DIMMs already accepted (LogicalChannelId ×
  // 2 + DimmId).
  UINT64 PcieRootPortMap[SILK_MAX_SOCKETS];
  BOOLEAN MemDimmMap[SILK_MAX_SOCKETS][SILK_DIMM_SLOTS_PER_SOCKET];
} BOARD_LABEL_PRIVATE_DATA;

// The record the protocol's members answer from; set by the entry.
extern BOARD_LABEL_PRIVATE_DATA *gBoardLabelPrivate;

// Reads the label file and builds the tables (steps in the entry's order),
// then installs SILK_PROTOCOL on a new handle. Returns the status of the
// install.
EFI_STATUS EFIAPI BoardLabelDxeEntryPoint(IN EFI_HANDLE ImageHandle,
                                          IN EFI_SYSTEM_TABLE *SystemTable);

// Reads BMC file 0x2A, at most three whole reads. On success *File is the
// file followed by a NUL in a pool buffer the caller frees, and *Size the
// file length + 1. The last read's status otherwise.
EFI_STATUS EFIAPI GetSilkInfoFromBmc(OUT CHAR8 **File, OUT UINT32 *Size);

//
// The record and its protocol (SilkQueries.cpp).
//
// Signature, the tables before any parse (EFI_UNSUPPORTED) and the
// protocol's members; the duplicate maps empty.
VOID EFIAPI InitBoardLabelPrivate(OUT BOARD_LABEL_PRIVATE_DATA *Private);

// After the protocol could not be installed: every table that was built
// (its status no error) loses its records and becomes EFI_UNSUPPORTED; a
// table in error keeps its status.
VOID EFIAPI ReleaseSilkTables(IN OUT BOARD_LABEL_PRIVATE_DATA *Private);

EFI_STATUS EFIAPI GetPcieSilkTable(OUT SILK_RECORD **Records, OUT UINT32 *Count);
UINT8 EFIAPI LogicalToPhysicalChannel(IN UINT8 Socket, IN UINT8 Channel);
UINT8 EFIAPI PhysicalToLogicalChannel(IN UINT8 Socket, IN UINT8 Channel);
EFI_STATUS EFIAPI FindDimmSilkByLogicalChannel(IN UINT8 Socket, IN UINT8 Channel, IN UINT8 DimmId,
                                               OUT CHAR8 **Label);
EFI_STATUS EFIAPI FindDimmSilkByPhysicalChannel(IN UINT8 Socket, IN UINT8 Channel, IN UINT8 DimmId,
                                                OUT CHAR8 **Label);
EFI_STATUS EFIAPI GetSilkTable(IN UINT32 Type, OUT SILK_RECORD **Records, OUT UINT32 *Count);
