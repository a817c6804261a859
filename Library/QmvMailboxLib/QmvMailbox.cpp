// One message into a free channel of the management unit's mailbox.

#include <Uefi.h>

#include <Library/ArmLib.h>
#include <Library/IoLib.h>
#include <Library/QmvMailboxLib.h>

namespace {

// The first channel from QMV_FIRST_CHANNEL up whose busy bit is clear, or
// FALSE when every one stayed busy for the whole scan.
BOOLEAN FindFreeChannel(OUT UINT32 *Channel) {
  for (UINT32 Pass = 0; Pass < QMV_CHANNEL_SCAN_PASSES; Pass++) {
    UINT32 Busy = MmioRead32((UINTN)(QMV_MAILBOX_BASE + QMV_MAILBOX_CHANNEL_BUSY));
    for (UINT32 Candidate = QMV_FIRST_CHANNEL; Candidate <= QMV_LAST_CHANNEL; Candidate++) {
      if ((Busy & (1U << Candidate)) == 0) {
        *Channel = Candidate;
        return TRUE;
      }
    }
  }
  return FALSE;
}

}  // namespace

EFI_STATUS EFIAPI SendQmvMessage(IN CONST QMV_MESSAGE *Message, IN UINTN ByteCount) {
  if (Message == NULL) {
    return EFI_INVALID_PARAMETER;
  }
  // Nothing beyond the chosen window is ever written, and a message shorter
  // than its header would hand the unit what the window held before.
  if (ByteCount < QMV_HEADER_SIZE || ByteCount > QMV_WINDOW_SIZE) {
    return EFI_BAD_BUFFER_SIZE;
  }

  UINT32 Channel = 0;
  if (!FindFreeChannel(&Channel)) {
    return EFI_NOT_READY;
  }

  UINTN Window = (UINTN)(QMV_MAILBOX_BASE + QMV_MAILBOX_WINDOW(Channel));
  CONST UINT8 *Bytes = (CONST UINT8 *)Message;
  UINTN Words = (ByteCount + sizeof(UINT32) - 1) / sizeof(UINT32);
  for (UINTN Index = 0; Index < Words; Index++) {
    CONST UINT8 *Word = Bytes + Index * sizeof(UINT32);
    MmioWrite32(Window + Index * sizeof(UINT32),
                (UINT32)Word[0] | ((UINT32)Word[1] << 8) | ((UINT32)Word[2] << 16) |
                    ((UINT32)Word[3] << 24));
  }
  // The whole message must be visible to the unit before it is told.
  ArmDataSynchronizationBarrier();
  MmioWrite32((UINTN)(QMV_MAILBOX_BASE + QMV_MAILBOX_DOORBELL), 1U << Channel);
  return EFI_SUCCESS;
}
