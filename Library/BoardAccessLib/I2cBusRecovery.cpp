// Recovery of a hung bus and the standard-mode set-up of a controller.
//
// A target that was cut off in the middle of a byte holds SDA low until it
// has clocked out the rest. With the pins of the bus switched to GPIO, SCL
// is pulsed nine times (SDA left as an input), the pins go back to the
// controller, and the controller is reset.

#include <Uefi.h>

#include <Library/BaseLib.h>
#include <Library/IoLib.h>
#include <Library/TimerLib.h>

#include "I2cInternal.h"

namespace {

// One bus's recovery pins and reset line; register offsets are from the
// die base of the port.
typedef struct {
  UINT32 Port;
  UINT32 PinFunction[2];  // written 1 (GPIO) and back 0 (I2C), in this order
  UINT32 GpioData;
  UINT32 GpioDirection;  // a set bit drives the line
  UINT32 Scl;
  UINT32 Sda;
  UINT32 ResetAssert;
  UINT32 ResetRelease;
  UINT32 ResetBits;
  // The buses of die 3 settle between the two direction writes and begin
  // with one long low pulse on SCL before the nine.
  BOOLEAN LongLowPulse;
} I2C_BUS_RECOVERY;

constexpr I2C_BUS_RECOVERY mI2cBusRecovery[] = {
    {0, {0x190088, 0x190084}, 0x110000, 0x110004, BIT17, BIT16, 0xC30, 0xC34, 1, TRUE},
    {1, {0x190090, 0x19008C}, 0x110000, 0x110004, BIT19, BIT18, 0xC30, 0xC34, 2, TRUE},
    {4, {0x10002C, 0x100028}, 0x120000, 0x120004, BIT24, BIT23, 0x70A98, 0x70A9C, 1, FALSE},
};

constexpr UINTN mI2cRecoveryClockPulses = 9;
constexpr UINTN mI2cPinSettleUs = 10;
constexpr UINTN mI2cSclHalfPeriodUs = 5;
constexpr UINTN mI2cLongLowPulseUs = 50000;
constexpr UINTN mI2cResetHoldUs = 10000;

VOID I2cRecoverBus(IN CONST I2C_BUS_RECOVERY *Recovery, IN UINT64 DieBase) {
  UINTN Data = (UINTN)(DieBase + Recovery->GpioData);
  UINTN Direction = (UINTN)(DieBase + Recovery->GpioDirection);

  for (UINT32 Pin : Recovery->PinFunction) {
    MmioWrite32((UINTN)(DieBase + Pin), 1);
    MicroSecondDelay(mI2cPinSettleUs);
  }
  MmioOr32(Direction, Recovery->Scl);
  if (Recovery->LongLowPulse) {
    MicroSecondDelay(mI2cPinSettleUs);
  }
  MmioAnd32(Direction, ~Recovery->Sda);
  MicroSecondDelay(mI2cPinSettleUs);
  if (Recovery->LongLowPulse) {
    MmioAnd32(Data, ~Recovery->Scl);
    MicroSecondDelay(mI2cLongLowPulseUs);
    MmioOr32(Data, Recovery->Scl);
    MicroSecondDelay(mI2cSclHalfPeriodUs);
  }
  for (UINTN Pulse = 0; Pulse < mI2cRecoveryClockPulses; Pulse++) {
    MmioAnd32(Data, ~Recovery->Scl);
    MicroSecondDelay(mI2cSclHalfPeriodUs);
    MmioOr32(Data, Recovery->Scl);
    MicroSecondDelay(mI2cSclHalfPeriodUs);
  }
  for (UINT32 Pin : Recovery->PinFunction) {
    MmioWrite32((UINTN)(DieBase + Pin), 0);
    MicroSecondDelay(mI2cPinSettleUs);
  }
  MmioWrite32((UINTN)(DieBase + Recovery->ResetAssert), Recovery->ResetBits);
  MemoryFence();
  MicroSecondDelay(mI2cResetHoldUs);
  MmioWrite32((UINTN)(DieBase + Recovery->ResetRelease), Recovery->ResetBits);
  MemoryFence();
}

}  // namespace

EFI_STATUS EFIAPI I2CInit(IN UINT32 Socket, IN UINT32 Port) {
  if (Port >= I2C_PORT_COUNT) {
    return EFI_INVALID_PARAMETER;
  }
  // Without a controller the recovery pins of its die are not there either.
  UINT64 Base = PlatformGetI2cBase(Socket, Port);
  if (Base == I2C_BASE_INVALID) {
    return EFI_DEVICE_ERROR;
  }
  for (CONST I2C_BUS_RECOVERY &Recovery : mI2cBusRecovery) {
    if (Recovery.Port == Port) {
      I2cRecoverBus(&Recovery, I2cGetPortDieBase(Socket, Port));
    }
  }

  if (EFI_ERROR(I2cControllerDisable(Socket, Port))) {
    return EFI_DEVICE_ERROR;
  }
  MmioAndThenOr32((UINTN)(Base + I2C_IC_CON), I2C_CON_KEPT_BITS, I2C_CON_STANDARD_MASTER);
  MmioAndThenOr32((UINTN)(Base + I2C_IC_SS_SCL_HCNT), 0xFFFF0000U, I2C_SS_SCL_HCNT_VALUE);
  MmioAndThenOr32((UINTN)(Base + I2C_IC_SS_SCL_LCNT), 0xFFFF0000U, I2C_SS_SCL_LCNT_VALUE);
  MmioAndThenOr32((UINTN)(Base + I2C_IC_RX_TL), 0xFFFFFF00U, I2C_FIFO_THRESHOLD_VALUE);
  MmioAndThenOr32((UINTN)(Base + I2C_IC_TX_TL), 0xFFFFFF00U, I2C_FIFO_THRESHOLD_VALUE);
  MmioWrite32((UINTN)(Base + I2C_IC_INTR_MASK), 0);
  MmioWrite32((UINTN)(Base + I2C_IC_SDA_HOLD), I2C_SDA_HOLD_VALUE);

  return I2cControllerEnable(Socket, Port);
}
