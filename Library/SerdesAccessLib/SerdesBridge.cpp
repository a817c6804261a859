// The I2C-bridged access to the registers of another socket: byte streams
// to the bridge on socket 0's I2C controller 4, driven on the controller's
// registers directly. The earlier boot stages leave the controller pointed
// at the bridge, at its speed; nothing else may use it meanwhile.
//
// A segment enables the controller, queues its command words (waiting for
// room before each: the transmit FIFO holds 8 and a segment has up to 19),
// collects the bytes it reads, waits for the stop and disables the
// controller again, on every path.

#include <Uefi.h>

#include <Library/BoardAccessLib.h>
#include <Library/IoLib.h>
#include <Library/TimerLib.h>

#include "SerdesAccessInternal.h"

namespace {

constexpr UINT32 mBridgeSocket = 0;
constexpr UINT32 mBridgePort = 4;

constexpr UINT32 mTxFifoHighLevel = 7;
constexpr UINTN mPollUs = 10;

// Request codes.
constexpr UINT32 mWriteRequest = 0x00;
constexpr UINT32 mReadRequest = 0x30;
constexpr UINT32 mCarryOut = 0x80;
constexpr UINT32 mCarryOutWrite = 0x55;
constexpr UINT32 mCarryOutRead = 0xAA;
constexpr UINT32 mStatus = 0x70;
constexpr UINT32 mReadData = 0x71;
constexpr UINT32 mEndOfRequest = 0x00;
// Every request carries the upper address word 2, so only addresses
// 0x2_0000_0000..0x2_FFFF_FFFF can be reached.
constexpr UINT32 mUpperAddressWord = 2;
constexpr UINT32 mUpperAddressBytes[] = {0x02, 0x00, 0x00, 0x00};

constexpr UINT32 mLowHalfEnables = 0x0F;
constexpr UINT32 mHighHalfEnables = 0xF0;
constexpr UINTN mReadDataBytes = 8;
constexpr UINTN mWriteRequestWords = 19;
constexpr UINTN mReadRequestWords = 10;

constexpr UINT32 WithStop(UINT32 Word) { return Word | I2C_DATA_CMD_STOP; }

BOOLEAN Raised(IN UINT64 Base, IN UINT32 Bits) {
  return (MmioRead32((UINTN)(Base + I2C_IC_RAW_INTR_STAT)) & Bits) != 0 ? TRUE : FALSE;
}

// Polls until Done () holds, within the bound. An abort (the bridge did
// not acknowledge) empties the FIFOs and raises the stop as well: it ends
// any wait at once.
template <typename Condition>
EFI_STATUS WaitOnController(IN UINT64 Base, IN Condition Done) {
  SerdesDeadline Deadline;
  for (;;) {
    if (Raised(Base, I2C_RAW_INTR_TX_ABRT)) {
      return EFI_NO_RESPONSE;
    }
    if (Done()) {
      return EFI_SUCCESS;
    }
    if (Deadline.Passed()) {
      return EFI_TIMEOUT;
    }
    MicroSecondDelay(mPollUs);
  }
}

EFI_STATUS WaitForTxRoom(IN UINT64 Base) {
  return WaitOnController(
      Base, [] { return I2cGetTxFifoLevel(mBridgeSocket, mBridgePort) <= mTxFifoHighLevel; });
}

EFI_STATUS WaitForByte(IN UINT64 Base) {
  return WaitOnController(Base, [Base] {
    return (MmioRead32((UINTN)(Base + I2C_IC_RXFLR)) & I2C_FIFO_LEVEL_MASK) != 0;
  });
}

EFI_STATUS WaitForStop(IN UINT64 Base) {
  return WaitOnController(Base, [Base] { return Raised(Base, I2C_RAW_INTR_STOP_DET) != FALSE; });
}

EFI_STATUS RunSegment(IN UINT64 Base, IN CONST UINT32 *Words, IN UINTN Count,
                      OUT UINT8 *Received, IN UINTN ReceiveCount) {
  EFI_STATUS Status = EFI_SUCCESS;
  for (UINTN Index = 0; Index < Count && !EFI_ERROR(Status); Index++) {
    Status = WaitForTxRoom(Base);
    if (!EFI_ERROR(Status)) {
      MmioWrite32((UINTN)(Base + I2C_IC_DATA_CMD), Words[Index]);
    }
  }
  for (UINTN Index = 0; Index < ReceiveCount && !EFI_ERROR(Status); Index++) {
    Status = WaitForByte(Base);
    if (!EFI_ERROR(Status)) {
      Received[Index] = (UINT8)(MmioRead32((UINTN)(Base + I2C_IC_DATA_CMD)) & I2C_DATA_CMD_DATA_MASK);
    }
  }
  return EFI_ERROR(Status) ? Status : WaitForStop(Base);
}

EFI_STATUS Segment(IN UINT64 Base, IN CONST UINT32 *Words, IN UINTN Count,
                   OUT UINT8 *Received = NULL, IN UINTN ReceiveCount = 0) {
  MmioWrite32((UINTN)(Base + I2C_IC_ENABLE), I2C_ENABLE_ENABLE);
  EFI_STATUS Status = RunSegment(Base, Words, Count, Received, ReceiveCount);
  MmioWrite32((UINTN)(Base + I2C_IC_ENABLE), 0);
  return Status;
}

// The bridge's controller, and whether Address is one the bridge reaches.
EFI_STATUS PrepareRequest(IN UINT64 Address, OUT UINT64 *Base) {
  if ((Address >> 32) != mUpperAddressWord) {
    return EFI_INVALID_PARAMETER;
  }
  *Base = PlatformGetI2cBase(mBridgeSocket, mBridgePort);
  return *Base == I2C_BASE_INVALID ? EFI_DEVICE_ERROR : EFI_SUCCESS;
}

// Appends Count bytes of Value, least significant first.
VOID PutBytes(IN OUT UINT32 *Words, IN OUT UINTN *Used, IN UINT64 Value, IN UINTN Count) {
  for (UINTN Index = 0; Index < Count; Index++) {
    Words[(*Used)++] = (UINT32)((Value >> (8 * Index)) & I2C_DATA_CMD_DATA_MASK);
  }
}

VOID PutUpperAddressAndEnd(IN OUT UINT32 *Words, IN OUT UINTN *Used) {
  for (UINT32 Byte : mUpperAddressBytes) {
    Words[(*Used)++] = Byte;
  }
  Words[(*Used)++] = WithStop(mEndOfRequest);
}

}  // namespace

EFI_STATUS SerdesBridgeRead(IN UINT64 Address, OUT UINT32 *Value) {
  *Value = MAX_UINT32;
  UINT64 Base;
  EFI_STATUS Status = PrepareRequest(Address, &Base);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  UINT32 Request[mReadRequestWords];
  UINTN Used = 0;
  Request[Used++] = mReadRequest;
  PutBytes(Request, &Used, Address, 4);
  PutUpperAddressAndEnd(Request, &Used);
  CONST UINT32 CarryOut[] = {mCarryOut, WithStop(mCarryOutRead)};
  CONST UINT32 StatusQuery[] = {mStatus, WithStop(I2C_DATA_CMD_READ)};
  UINT32 Fetch[1 + mReadDataBytes];
  Fetch[0] = mReadData;
  for (UINTN Index = 1; Index <= mReadDataBytes; Index++) {
    Fetch[Index] = Index == mReadDataBytes ? WithStop(I2C_DATA_CMD_READ) : I2C_DATA_CMD_READ;
  }
  UINT8 Bytes[mReadDataBytes];

  Status = Segment(Base, Request, ARRAY_SIZE(Request));
  if (!EFI_ERROR(Status)) {
    Status = Segment(Base, CarryOut, ARRAY_SIZE(CarryOut));
  }
  if (!EFI_ERROR(Status)) {
    Status = Segment(Base, StatusQuery, ARRAY_SIZE(StatusQuery));
  }
  if (!EFI_ERROR(Status)) {
    Status = Segment(Base, Fetch, ARRAY_SIZE(Fetch), Bytes, ARRAY_SIZE(Bytes));
  }
  if (EFI_ERROR(Status)) {
    return Status;
  }
  UINTN First = (Address & 7) != 0 ? 4 : 0;
  *Value = (UINT32)Bytes[First] | (UINT32)Bytes[First + 1] << 8 | (UINT32)Bytes[First + 2] << 16 |
           (UINT32)Bytes[First + 3] << 24;
  return EFI_SUCCESS;
}

EFI_STATUS SerdesBridgeWrite(IN UINT64 Address, IN UINT64 Value) {
  UINT64 Base;
  EFI_STATUS Status = PrepareRequest(Address, &Base);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  BOOLEAN UpperHalf = (Address & 7) != 0 ? TRUE : FALSE;
  UINT32 Request[mWriteRequestWords];
  UINTN Used = 0;
  Request[Used++] = mWriteRequest;
  PutBytes(Request, &Used, Address, 4);
  PutBytes(Request, &Used, UpperHalf ? Value << 32 : Value, 8);
  Request[Used++] = UpperHalf ? mHighHalfEnables : mLowHalfEnables;
  PutUpperAddressAndEnd(Request, &Used);
  CONST UINT32 CarryOut[] = {mCarryOut, WithStop(mCarryOutWrite)};

  Status = Segment(Base, Request, ARRAY_SIZE(Request));
  if (!EFI_ERROR(Status)) {
    Status = Segment(Base, CarryOut, ARRAY_SIZE(CarryOut));
  }
  return Status;
}
