// Slice registers of the socket behind the bridge, one at a time through
// its remote register access controller: the command, the index and the
// value go over the bridge, then the go word; the controller clears the go
// word and sets its done bit when the access is over.

#include <Uefi.h>

#include <Library/SerdesAccessLib.h>

#include "SerdesAccessInternal.h"

namespace {

// The controller's registers, as the bridge reaches them.
constexpr UINT64 mRemoteIndex = 0x2002CD810ULL;
constexpr UINT64 mRemoteWriteValue = 0x2002CD814ULL;
constexpr UINT64 mRemoteCommand = 0x2002CD818ULL;
constexpr UINT64 mRemoteGo = 0x2002CD81CULL;
constexpr UINT64 mRemoteReadValue = 0x2002CE800ULL;
constexpr UINT64 mRemoteStatus = 0x2002CE828ULL;

constexpr UINT32 mRemoteReadCommand = 0x0000FFFF;
constexpr UINT32 mRemoteWriteCommand = 0x2000FFFF;
constexpr UINT32 mRemoteIdShift = 16;
constexpr UINT32 mRemoteGoStart = 1;
constexpr UINT32 mRemoteDone = BIT8;

// The controller's name for each macro.
constexpr UINT32 mRemoteId[SERDES_MACRO_COUNT] = {0x50, 0x51, 0x52, 0x53, 0, 0, 0, 0, 0, 0, 0};

EFI_STATUS WaitUntil(IN UINT64 Address, IN UINT32 Mask, IN UINT32 Expected) {
  SerdesDeadline Deadline;
  for (;;) {
    UINT32 Word;
    EFI_STATUS Status = SerdesBridgeRead(Address, &Word);
    if (EFI_ERROR(Status)) {
      return Status;
    }
    if ((Word & Mask) == Expected) {
      return EFI_SUCCESS;
    }
    if (Deadline.Passed()) {
      return EFI_TIMEOUT;
    }
  }
}

EFI_STATUS RunAccess(IN UINT32 Macro, IN UINT32 Command, IN UINT32 Index, IN CONST UINT16 *Value) {
  EFI_STATUS Status = SerdesBridgeWrite(mRemoteCommand, (mRemoteId[Macro] << mRemoteIdShift) | Command);
  if (!EFI_ERROR(Status)) {
    Status = SerdesBridgeWrite(mRemoteIndex, Index);
  }
  if (!EFI_ERROR(Status) && Value != NULL) {
    Status = SerdesBridgeWrite(mRemoteWriteValue, *Value);
  }
  if (!EFI_ERROR(Status)) {
    Status = SerdesBridgeWrite(mRemoteGo, mRemoteGoStart);
  }
  if (!EFI_ERROR(Status)) {
    Status = WaitUntil(mRemoteGo, MAX_UINT32, 0);
  }
  if (!EFI_ERROR(Status)) {
    Status = WaitUntil(mRemoteStatus, mRemoteDone, mRemoteDone);
  }
  return Status;
}

}  // namespace

EFI_STATUS SerdesRemoteRead16(IN UINT32 Macro, IN UINT32 Index, OUT UINT16 *Value) {
  *Value = MAX_UINT16;
  EFI_STATUS Status = RunAccess(Macro, mRemoteReadCommand, Index, NULL);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  UINT32 Word;
  Status = SerdesBridgeRead(mRemoteReadValue, &Word);
  if (!EFI_ERROR(Status)) {
    *Value = (UINT16)Word;
  }
  return Status;
}

EFI_STATUS SerdesRemoteWrite16(IN UINT32 Macro, IN UINT32 Index, IN UINT16 Value) {
  return RunAccess(Macro, mRemoteWriteCommand, Index, &Value);
}
