// A payload longer than one channel window, carried as consecutive
// messages of one kind.

#include <Uefi.h>

#include <Library/BaseMemoryLib.h>
#include <Library/PlatformSupport/MemOps.h>
#include <Library/QmvMailboxLib.h>

EFI_STATUS EFIAPI SendQmvSplitPayload(IN UINT32 Kind, IN CONST VOID *Payload OPTIONAL,
                                      IN UINTN Length, IN UINTN RecordSize) {
  if ((Payload == NULL && Length != 0) || RecordSize == 0 || RecordSize > QMV_MAX_PAYLOAD ||
      (Length % RecordSize) != 0 || Length > MAX_UINT32) {
    return EFI_INVALID_PARAMETER;
  }

  // A message carries whole records only, so the unit never gets half of one.
  CONST UINTN PerMessage = (QMV_MAX_PAYLOAD / RecordSize) * RecordSize;
  CONST BOOLEAN Split = Length > QMV_MAX_PAYLOAD;
  CONST UINT8 *Bytes = (CONST UINT8 *)Payload;
  UINTN Offset = 0;
  do {
    UINTN Part = Length - Offset < PerMessage ? Length - Offset : PerMessage;
    QMV_MESSAGE Message;
    ZeroMem(&Message, sizeof(Message));
    Message.Kind = Kind;
    Message.Length = (UINT32)Part;
    if (Split) {
      Message.PayloadOffset = (UINT32)Offset;
      Message.PayloadTotal = (UINT32)Length;
    }
    if (Part != 0) {
      EFI_STATUS CopyStatus = MemCpyS(Message.Payload, sizeof(Message.Payload), Bytes + Offset, Part);
      if (EFI_ERROR(CopyStatus)) {
        return CopyStatus;
      }
    }
    EFI_STATUS Status = SendQmvMessage(&Message, QMV_HEADER_SIZE + Part);
    if (EFI_ERROR(Status)) {
      return Status;
    }
    Offset += Part;
  } while (Offset < Length);
  return EFI_SUCCESS;
}
