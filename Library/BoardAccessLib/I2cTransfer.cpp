// Enabling and disabling a controller, and polled writes and reads of a
// target's registers.

#include <Uefi.h>

#include <Library/DebugLib.h>
#include <Library/IoLib.h>
#include <Library/TimerLib.h>

#include "I2cInternal.h"

namespace {

constexpr UINTN mI2cEnableWaits = 25000;
constexpr UINTN mI2cEnableWaitUs = 50;
constexpr UINTN mI2cIdleWaits = 400;
constexpr UINTN mI2cIdleWaitUs = 50;

// Completion: the transmit FIFO has emptied (after writes) or a byte has
// arrived (after a read command).
constexpr UINTN mI2cCompletionPolls = 501;
constexpr UINTN mI2cCompletionPollUs = 2;
constexpr UINTN mI2cRtcCompletionPollUs = 1000;

// Room in the transmit FIFO: waits while the level is above 7.
constexpr UINT32 mI2cTxFifoHighLevel = 7;
constexpr UINTN mI2cTxFifoWaits = 500;
constexpr UINTN mI2cWriteTxFifoWaitUs = 1000;
constexpr UINTN mI2cReadTxFifoWaitUs = 2;

// After an address that was not acknowledged: an EEPROM in its write
// cycle answers again after this long.
constexpr UINTN mI2cNoAckSettleUs = 5000;

constexpr UINT32 mI2cMaxTargetAddress = 0x7F;

typedef enum { I2cWaitTxEmpty, I2cWaitRxData } I2C_COMPLETION;

UINT32 I2cTxLevel(IN UINT64 Base) {
  return MmioRead32((UINTN)(Base + I2C_IC_TXFLR)) & I2C_FIFO_LEVEL_MASK;
}

UINT32 I2cRxLevel(IN UINT64 Base) {
  return MmioRead32((UINTN)(Base + I2C_IC_RXFLR)) & I2C_FIFO_LEVEL_MASK;
}

VOID I2cPushCommand(IN UINT64 Base, IN UINT32 Command) {
  MmioWrite32((UINTN)(Base + I2C_IC_DATA_CMD), Command);
}

// Logs an abort the controller holds and clears it, so that the transmit
// FIFO takes commands again.
EFI_STATUS I2cTakeAbort(IN UINT64 Base) {
  UINT32 Source = MmioRead32((UINTN)(Base + I2C_IC_TX_ABRT_SOURCE));
  if ((Source & I2C_ABRT_7B_ADDR_NOACK) != 0) {
    MicroSecondDelay(mI2cNoAckSettleUs);
    DEBUG((DEBUG_ERROR, "I2C operation abort, there is no ack returned!!\n"));
  } else {
    DEBUG(
        (DEBUG_ERROR, "[%a]:[%dL] I2C operation abort, source 0x%x\n", __func__, __LINE__, Source));
  }
  (VOID)MmioRead32((UINTN)(Base + I2C_IC_CLR_TX_ABRT));
  return EFI_ABORTED;
}

BOOLEAN I2cAborted(IN UINT64 Base) {
  return (MmioRead32((UINTN)(Base + I2C_IC_RAW_INTR_STAT)) & I2C_RAW_INTR_TX_ABRT) != 0 ? TRUE
                                                                                        : FALSE;
}

// An abort is looked at first: it empties the transmit FIFO.
EFI_STATUS I2cWaitForCompletion(IN UINT64 Base, IN UINT32 Port, IN I2C_COMPLETION Completion) {
  UINTN PollUs = Port == I2C_RTC_PORT ? mI2cRtcCompletionPollUs : mI2cCompletionPollUs;
  for (UINTN Poll = 1;; Poll++) {
    if (I2cAborted(Base)) {
      return I2cTakeAbort(Base);
    }
    BOOLEAN Done = Completion == I2cWaitTxEmpty ? I2cTxLevel(Base) == 0 : I2cRxLevel(Base) != 0;
    if (Done) {
      return EFI_SUCCESS;
    }
    if (Poll == mI2cCompletionPolls) {
      return EFI_TIMEOUT;
    }
    MicroSecondDelay(PollUs);
  }
}

// Up to 500 waits of WaitUs while the transmit FIFO holds more than 7
// commands.
EFI_STATUS I2cWaitForTxRoom(IN UINT64 Base, IN UINTN WaitUs) {
  for (UINTN Wait = 0; I2cTxLevel(Base) > mI2cTxFifoHighLevel; Wait++) {
    if (Wait == mI2cTxFifoWaits) {
      return EFI_TIMEOUT;
    }
    MicroSecondDelay(WaitUs);
  }
  return EFI_SUCCESS;
}

EFI_STATUS I2cDisableAt(IN UINT64 Base, IN BOOLEAN ReportAbort) {
  for (UINTN Wait = 0; (MmioRead32((UINTN)(Base + I2C_IC_STATUS)) & I2C_STATUS_ACTIVITY) != 0;
       Wait++) {
    if (Wait == mI2cIdleWaits) {
      return EFI_DEVICE_ERROR;
    }
    MicroSecondDelay(mI2cIdleWaitUs);
  }
  EFI_STATUS Status = EFI_SUCCESS;
  if (ReportAbort && I2cAborted(Base)) {
    Status = I2cTakeAbort(Base);
  }
  MmioAnd32((UINTN)(Base + I2C_IC_ENABLE), ~I2C_ENABLE_ENABLE);
  if ((MmioRead32((UINTN)(Base + I2C_IC_ENABLE)) & I2C_ENABLE_ENABLE) != 0) {
    return EFI_DEVICE_ERROR;
  }
  return Status;
}

EFI_STATUS I2cCheckRequest(IN CONST I2C_DEVICE *Device, IN UINT32 RegisterOffset, IN UINT32 Length,
                           IN CONST VOID *Buffer) {
  if (Device == NULL || Device->Socket > I2C_DEVICE_MAX_SOCKET || Device->Port >= I2C_PORT_COUNT ||
      Device->SlaveAddress > mI2cMaxTargetAddress) {
    return EFI_INVALID_PARAMETER;
  }
  // An offset the offset bytes cannot carry would reach another register.
  UINT32 MaxOffset = Device->OffsetIs16Bit != 0 ? MAX_UINT16 : MAX_UINT8;
  if (RegisterOffset > MaxOffset) {
    return EFI_INVALID_PARAMETER;
  }
  if (Length != 0 && Buffer == NULL) {
    return EFI_INVALID_PARAMETER;
  }
  return EFI_SUCCESS;
}

// Queues the offset bytes, waiting up to the bound for room before each
// when FifoWaitUs is non-zero. The last one carries Last (STOP or 0).
EFI_STATUS I2cSendOffset(IN UINT64 Base, IN CONST I2C_DEVICE *Device, IN UINT32 RegisterOffset,
                         IN UINTN FifoWaitUs, IN UINT32 Last) {
  UINT32 Bytes[2];
  UINTN Count = 0;
  if (Device->OffsetIs16Bit != 0) {
    Bytes[Count++] = (RegisterOffset >> 8) & I2C_DATA_CMD_DATA_MASK;
  }
  Bytes[Count++] = RegisterOffset & I2C_DATA_CMD_DATA_MASK;
  for (UINTN Index = 0; Index < Count; Index++) {
    if (FifoWaitUs != 0) {
      EFI_STATUS Status = I2cWaitForTxRoom(Base, FifoWaitUs);
      if (EFI_ERROR(Status)) {
        return Status;
      }
    }
    I2cPushCommand(Base, Bytes[Index] | (Index + 1 == Count ? Last : 0));
  }
  return EFI_SUCCESS;
}

EFI_STATUS I2cWriteOnBus(IN UINT64 Base, IN CONST I2C_DEVICE *Device, IN UINT32 RegisterOffset,
                         IN UINT32 Length, IN CONST UINT8 *Data) {
  EFI_STATUS Status = I2cWaitForCompletion(Base, Device->Port, I2cWaitTxEmpty);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  // Without data the offset alone ends the transfer; a transfer left open
  // would hold the bus.
  I2cSendOffset(Base, Device, RegisterOffset, 0, Length == 0 ? I2C_DATA_CMD_STOP : 0);
  Status = I2cWaitForCompletion(Base, Device->Port, I2cWaitTxEmpty);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  for (UINT32 Index = 0; Index < Length; Index++) {
    Status = I2cWaitForTxRoom(Base, mI2cWriteTxFifoWaitUs);
    if (EFI_ERROR(Status)) {
      return Status;
    }
    I2cPushCommand(Base, Data[Index] | (Index + 1 == Length ? I2C_DATA_CMD_STOP : 0));
  }
  return I2cWaitForCompletion(Base, Device->Port, I2cWaitTxEmpty);
}

EFI_STATUS I2cReadOnBus(IN UINT64 Base, IN CONST I2C_DEVICE *Device, IN UINT32 RegisterOffset,
                        IN UINT32 Length, OUT UINT8 *Buffer) {
  EFI_STATUS Status = I2cSendOffset(Base, Device, RegisterOffset, mI2cReadTxFifoWaitUs, 0);
  if (!EFI_ERROR(Status)) {
    Status = I2cWaitForCompletion(Base, Device->Port, I2cWaitTxEmpty);
  }
  if (EFI_ERROR(Status)) {
    return EFI_ABORTED;
  }
  I2cSetTargetAddress(Device->Socket, Device->Port, Device->SlaveAddress);
  Status = I2cWaitForCompletion(Base, Device->Port, I2cWaitTxEmpty);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  for (UINT32 Index = 0; Index < Length; Index++) {
    I2cPushCommand(Base, I2C_DATA_CMD_READ | (Index + 1 == Length ? I2C_DATA_CMD_STOP : 0));
    Status = I2cWaitForCompletion(Base, Device->Port, I2cWaitRxData);
    if (EFI_ERROR(Status)) {
      return Status;
    }
    Buffer[Index] = (UINT8)(MmioRead32((UINTN)(Base + I2C_IC_DATA_CMD)) & I2C_DATA_CMD_DATA_MASK);
  }
  return EFI_SUCCESS;
}

// Enables the controller of Device and addresses the target.
EFI_STATUS I2cStartTransfer(IN CONST I2C_DEVICE *Device, OUT UINT64 *Base) {
  *Base = PlatformGetI2cBase(Device->Socket, Device->Port);
  if (*Base == I2C_BASE_INVALID) {
    return EFI_DEVICE_ERROR;
  }
  EFI_STATUS Status = I2cControllerEnable(Device->Socket, Device->Port);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  return I2cSetTargetAddress(Device->Socket, Device->Port, Device->SlaveAddress);
}

}  // namespace

EFI_STATUS EFIAPI I2cControllerEnable(IN UINT32 Socket, IN UINT32 Port) {
  UINT64 Base = PlatformGetI2cBase(Socket, Port);
  if (Base == I2C_BASE_INVALID) {
    return EFI_DEVICE_ERROR;
  }
  MmioOr32((UINTN)(Base + I2C_IC_ENABLE), I2C_ENABLE_ENABLE);
  for (UINTN Wait = 0;
       (MmioRead32((UINTN)(Base + I2C_IC_ENABLE_STATUS)) & I2C_ENABLE_STATUS_IC_EN) == 0; Wait++) {
    if (Wait == mI2cEnableWaits) {
      return EFI_DEVICE_ERROR;
    }
    MicroSecondDelay(mI2cEnableWaitUs);
  }
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI I2cControllerDisable(IN UINT32 Socket, IN UINT32 Port) {
  UINT64 Base = PlatformGetI2cBase(Socket, Port);
  if (Base == I2C_BASE_INVALID) {
    return EFI_DEVICE_ERROR;
  }
  return I2cDisableAt(Base, FALSE);
}

UINT32 EFIAPI I2cGetTxFifoLevel(IN UINT32 Socket, IN UINT32 Port) {
  UINT64 Base = PlatformGetI2cBase(Socket, Port);
  return Base == I2C_BASE_INVALID ? 0 : I2cTxLevel(Base);
}

UINT32 EFIAPI I2cGetRxFifoLevel(IN UINT32 Socket, IN UINT32 Port) {
  UINT64 Base = PlatformGetI2cBase(Socket, Port);
  return Base == I2C_BASE_INVALID ? 0 : I2cRxLevel(Base);
}

EFI_STATUS EFIAPI I2cSetTargetAddress(IN UINT32 Socket, IN UINT32 Port, IN UINT32 Address) {
  UINT64 Base = PlatformGetI2cBase(Socket, Port);
  if (Base == I2C_BASE_INVALID) {
    return EFI_DEVICE_ERROR;
  }
  MmioAndThenOr32((UINTN)(Base + I2C_IC_TAR), ~I2C_TAR_ADDRESS_MASK,
                  Address & I2C_TAR_ADDRESS_MASK);
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI I2cWrite(IN CONST I2C_DEVICE *Device, IN UINT32 RegisterOffset, IN UINT32 Length,
                           IN CONST UINT8 *Data) {
  EFI_STATUS Status = I2cCheckRequest(Device, RegisterOffset, Length, Data);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  // Disabled first, so that the transfer starts from empty FIFOs.
  (VOID)I2cControllerDisable(Device->Socket, Device->Port);
  UINT64 Base;
  Status = I2cStartTransfer(Device, &Base);
  if (!EFI_ERROR(Status)) {
    Status = I2cWriteOnBus(Base, Device, RegisterOffset, Length, Data);
  }
  if (EFI_ERROR(Status)) {
    if (Base != I2C_BASE_INVALID) {
      (VOID)I2cDisableAt(Base, FALSE);
    }
    return Status;
  }
  // The FIFO is empty once the last byte has started; whether the target
  // acknowledged it shows only when the bus is idle.
  return I2cDisableAt(Base, TRUE);
}

EFI_STATUS EFIAPI I2cRead(IN CONST I2C_DEVICE *Device, IN UINT32 RegisterOffset, IN UINT32 Length,
                          OUT UINT8 *Buffer) {
  EFI_STATUS Status = I2cCheckRequest(Device, RegisterOffset, Length, Buffer);
  if (EFI_ERROR(Status) || Length == 0) {
    return Status;
  }
  UINT64 Base;
  Status = I2cStartTransfer(Device, &Base);
  if (!EFI_ERROR(Status)) {
    Status = I2cReadOnBus(Base, Device, RegisterOffset, Length, Buffer);
  }
  if (Base != I2C_BASE_INVALID) {
    (VOID)I2cDisableAt(Base, FALSE);
  }
  return Status;
}
