// SILK_PROTOCOL's members over the driver's tables, and the record that
// holds them.

#include <Library/BaseMemoryLib.h>
#include <Library/DebugLib.h>
#include <Library/MemoryAllocationLib.h>

#include "BoardLabelDxe.h"

// The protocol's members take no pointer to their instance, so they reach the tables through this
// one. While it is NULL, valid table and label queries return EFI_UNSUPPORTED and the channel
// conversions return their input.
BOARD_LABEL_PRIVATE_DATA *gBoardLabelPrivate = NULL;

namespace {

// The table of Type; NULL when there is no such table or no record.
CONST SILK_TABLE *SilkTableOf(IN UINT32 Type) {
  // Type is used directly as the index, so the SILK_TABLE_TYPE_ numbers must match the table order
  // set in InitBoardLabelPrivate.
  if (gBoardLabelPrivate == NULL || gBoardLabelPrivate->Signature != BOARD_LABEL_PRIVATE_SIGNATURE ||
      Type >= SILK_TABLE_COUNT) {
    return NULL;
  }
  return &gBoardLabelPrivate->SilkTable[Type];
}

// The memory table's status when it is an error, else the first record
// with Socket, Channel (the physical one when ByPhysical) and, unless
// AnyDimm, DimmId: EFI_SUCCESS with *Found, or EFI_NOT_FOUND.
EFI_STATUS FindMemoryRecord(IN UINT8 Socket, IN UINT8 Channel, IN BOOLEAN ByPhysical,
                            IN BOOLEAN AnyDimm, IN UINT8 DimmId, OUT CONST SILK_RECORD **Found) {
  CONST SILK_TABLE *Table = SilkTableOf(SILK_TABLE_TYPE_MEMORY);
  if (Table == NULL) {
    return EFI_UNSUPPORTED;
  }
  // Passing the status on lets a caller tell a table not parsed yet (EFI_UNSUPPORTED) from one
  // whose parse kept nothing (EFI_NOT_FOUND).
  if (EFI_ERROR(Table->Status)) {
    return Table->Status;
  }
  for (UINT32 Index = 0; Index < Table->Count; Index++) {
    CONST SILK_RECORD *Record = &Table->Records[Index];
    UINT8 RecordChannel = ByPhysical ? Record->PhysicalChannelId : Record->LogicalChannelId;
    if (Record->Socket == Socket && RecordChannel == Channel && (AnyDimm || Record->DimmId == DimmId)) {
      *Found = Record;
      return EFI_SUCCESS;
    }
  }
  return EFI_NOT_FOUND;
}

EFI_STATUS FindDimmSilk(IN UINT8 Socket, IN UINT8 Channel, IN BOOLEAN ByPhysical, IN UINT8 DimmId,
                        OUT CHAR8 **Label) {
  if (Label == NULL) {
    return EFI_INVALID_PARAMETER;
  }
  CONST SILK_RECORD *Record = NULL;
  EFI_STATUS Status = FindMemoryRecord(Socket, Channel, ByPhysical, FALSE, DimmId, &Record);
  // The label is not copied: it points into the table's record and is valid only until
  // ReleaseSilkTables frees it. On an error *Label is left as it was.
  if (!EFI_ERROR(Status)) {
    *Label = (CHAR8 *)Record->Silk;
  }
  return Status;
}

// The other channel number of the first record with Socket and Channel;
// Channel itself, logged, when there is none.
UINT8 ConvertChannel(IN UINT8 Socket, IN UINT8 Channel, IN BOOLEAN FromPhysical) {
  CONST SILK_RECORD *Record = NULL;
  // AnyDimm is TRUE, so the DimmId of 0 is ignored and the channel's first record decides. The
  // return type has no room for an error, so a caller cannot tell the fallback from a real match.
  if (EFI_ERROR(FindMemoryRecord(Socket, Channel, FromPhysical, TRUE, 0, &Record))) {
    DEBUG((DEBUG_WARN, "Cannot convert logical channel, skt:%d, ch:%d\n", (INT32)Socket, (INT32)Channel));
    return Channel;
  }
  // For a record with logical channel 2 and physical channel 5, physical 5 gives 2 and logical 2
  // gives 5.
  return FromPhysical ? Record->LogicalChannelId : Record->PhysicalChannelId;
}

}  // namespace

VOID EFIAPI InitBoardLabelPrivate(OUT BOARD_LABEL_PRIVATE_DATA *Private) {
  // This also clears the duplicate maps, which must be empty before a parse or the checks would
  // refuse records. Records that Private already holds are not freed here.
  ZeroMem(Private, sizeof(*Private));
  Private->Signature = BOARD_LABEL_PRIVATE_SIGNATURE;
  // The order must match SILK_PROTOCOL's members. The two conversions have the same signature, as
  // have the two label lookups, so a swap would compile without a word.
  Private->SilkProtocol = {GetPcieSilkTable,
                           LogicalToPhysicalChannel,
                           PhysicalToLogicalChannel,
                           FindDimmSilkByLogicalChannel,
                           FindDimmSilkByPhysicalChannel,
                           GetSilkTable};
  CONST UINT32 Types[SILK_TABLE_COUNT] = {SILK_TABLE_TYPE_PCIE, SILK_TABLE_TYPE_MEMORY};
  for (UINT32 Index = 0; Index < SILK_TABLE_COUNT; Index++) {
    // EFI_UNSUPPORTED stands until ParseSilk sets the table's own status.
    Private->SilkTable[Index] = {Types[Index], NULL, sizeof(SILK_RECORD), 0, EFI_UNSUPPORTED};
  }
}

VOID EFIAPI ReleaseSilkTables(IN OUT BOARD_LABEL_PRIVATE_DATA *Private) {
  for (SILK_TABLE &Table : Private->SilkTable) {
    // A table with an error status owns no records, so it is skipped and keeps its status; a
    // second call therefore does nothing. The duplicate maps keep their marks, and until those are
    // cleared a new parse into Private would refuse the same records.
    if (EFI_ERROR(Table.Status)) {
      continue;
    }
    if (Table.Records != NULL) {
      FreePool(Table.Records);
    }
    Table.Records = NULL;
    Table.Count = 0;
    Table.Status = EFI_UNSUPPORTED;
  }
}

EFI_STATUS EFIAPI GetSilkTable(IN UINT32 Type, OUT SILK_RECORD **Records, OUT UINT32 *Count) {
  if (Records == NULL || Count == NULL) {
    return EFI_INVALID_PARAMETER;
  }
  // Tested before SilkTableOf, whose NULL would turn an unknown type into EFI_UNSUPPORTED.
  if (Type != SILK_TABLE_TYPE_PCIE && Type != SILK_TABLE_TYPE_MEMORY) {
    return EFI_NOT_FOUND;
  }
  CONST SILK_TABLE *Table = SilkTableOf(Type);
  if (Table == NULL) {
    return EFI_UNSUPPORTED;
  }
  // On an error the outputs stay unwritten. On success the caller gets the table's own buffer, not
  // a copy, and must not free it.
  if (EFI_ERROR(Table->Status)) {
    return Table->Status;
  }
  *Records = Table->Records;
  *Count = Table->Count;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI GetPcieSilkTable(OUT SILK_RECORD **Records, OUT UINT32 *Count) {
  return GetSilkTable(SILK_TABLE_TYPE_PCIE, Records, Count);
}

UINT8 EFIAPI LogicalToPhysicalChannel(IN UINT8 Socket, IN UINT8 Channel) {
  return ConvertChannel(Socket, Channel, FALSE);
}

UINT8 EFIAPI PhysicalToLogicalChannel(IN UINT8 Socket, IN UINT8 Channel) {
  return ConvertChannel(Socket, Channel, TRUE);
}

EFI_STATUS EFIAPI FindDimmSilkByLogicalChannel(IN UINT8 Socket, IN UINT8 Channel, IN UINT8 DimmId,
                                               OUT CHAR8 **Label) {
  return FindDimmSilk(Socket, Channel, FALSE, DimmId, Label);
}

EFI_STATUS EFIAPI FindDimmSilkByPhysicalChannel(IN UINT8 Socket, IN UINT8 Channel, IN UINT8 DimmId,
                                                OUT CHAR8 **Label) {
  return FindDimmSilk(Socket, Channel, TRUE, DimmId, Label);
}
