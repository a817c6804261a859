// The channel map to the management unit: the memory table's triples as
// message kind 0x0C.

#include <Library/DebugLib.h>
#include <Library/MemoryAllocationLib.h>
#include <Library/PlatformSupport/MemOps.h>
#include <Library/QmvMailboxLib.h>
#include <QmvMailbox.h>

#include "LabelRelayDxe.h"

EFI_STATUS EFIAPI RelaySilkTable(IN SILK_PROTOCOL *Silk) {
  SILK_RECORD *Records = NULL;
  UINT32 Count = 0;
  EFI_STATUS Status = Silk->GetSilkTable(SILK_TABLE_TYPE_MEMORY, &Records, &Count);
  if (EFI_ERROR(Status)) {
    DEBUG((DEBUG_WARN, "[%a][%dL] no memory label table: %r\n", __func__, __LINE__, Status));
    return Status;
  }

  UINTN Length = (UINTN)Count * SILK_TRIPLE_SIZE;
  UINT8 *Payload = (UINT8 *)AllocateZeroPool(Length);
  if (Payload == NULL) {
    DEBUG((DEBUG_ERROR, "[%a][%dL] no pool for %d triples\n", __func__, __LINE__, Count));
    return Status;
  }
  // The DIMM number and the label are not sent: a channel with two DIMM
  // records is sent twice.
  for (UINT32 Index = 0; Index < Count; Index++) {
    Payload[Index * SILK_TRIPLE_SIZE + 0] = Records[Index].Socket;
    Payload[Index * SILK_TRIPLE_SIZE + 1] = Records[Index].LogicalChannelId;
    Payload[Index * SILK_TRIPLE_SIZE + 2] = Records[Index].PhysicalChannelId;
  }
  // A longer table than the relay sends is refused there, with its line.
  ReportSilkDataToQmv(Payload, Length > MAX_UINT32 ? MAX_UINT32 : (UINT32)Length);
  FreePool(Payload);
  return Status;
}

VOID EFIAPI ReportSilkDataToQmv(IN UINT8 *Payload, IN UINT32 Length) {
  if (Length > SILK_RELAY_MAX_LENGTH) {
    DEBUG((DEBUG_ERROR, "[%a] Send Silk data len error : %d\n", __func__, Length));
    return;
  }
  DEBUG((DEBUG_INFO, "[%a] Send Silk data len: %d\n", __func__, Length));

  // The payload as it goes out: the copy's checks refuse an empty or
  // missing payload before anything reaches the mailbox.
  UINT8 Triples[SILK_RELAY_MAX_LENGTH];
  EFI_STATUS Status = MemCpyS(Triples, Length, Payload, Length);
  if (EFI_ERROR(Status)) {
    DEBUG((DEBUG_ERROR, "Send Silk data copy data error.\n"));
    return;
  }

  // Up to 16 triples a message; once there are more, each header holds
  // where its triples start and the whole length.
  Status = SendQmvSplitPayload(QMV_KIND_SILK_DATA, Triples, Length, SILK_TRIPLE_SIZE);
  if (EFI_ERROR(Status)) {
    DEBUG((DEBUG_ERROR, "[%a] error : %r\n", __func__, Status));
  }
}
