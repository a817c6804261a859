// One-byte I/O cycles on the LPC bus through the SoC's LPC controller.

#include <Uefi.h>

#include <Library/BaseLib.h>
#include <Library/IoLib.h>
#include <Library/PlatformSupport/IpmiInterfaceLib.h>
#include <Library/TimerLib.h>

#include "BmcChannelInternal.h"

namespace {

// The controller's register window.
constexpr UINTN mLpcBase = 0x201190000ULL;
constexpr UINTN mLpcStart = mLpcBase + 0x00;
constexpr UINTN mLpcStatus = mLpcBase + 0x04;
constexpr UINTN mLpcDone = mLpcBase + 0x08;
constexpr UINTN mLpcByteCount = mLpcBase + 0x10;
constexpr UINTN mLpcCycleType = mLpcBase + 0x14;
constexpr UINTN mLpcPortAddress = mLpcBase + 0x20;
constexpr UINTN mLpcWriteData = mLpcBase + 0x24;
constexpr UINTN mLpcReadData = mLpcBase + 0x28;

constexpr UINT32 mLpcStatusReady = BIT0;
constexpr UINT32 mLpcStatusCycleOk = BIT1;
constexpr UINT32 mLpcDoneFlag = BIT1;

constexpr UINT32 mLpcCycleIoRead = 8;
constexpr UINT32 mLpcCycleIoWrite = 9;

// About half a second before a cycle counts as lost.
constexpr UINTN mLpcDonePolls = 100002;
constexpr UINTN mLpcDonePollDelayUs = 5;

// IRQ and FIQ stay masked while the controller runs a cycle, so that no
// handler starts a cycle of its own in between.
class INTERRUPTS_MASKED {
 public:
  INTERRUPTS_MASKED() : mSaved(SaveAndDisableInterrupts()) {}
  ~INTERRUPTS_MASKED() { SetInterruptState(mSaved); }
  INTERRUPTS_MASKED(CONST INTERRUPTS_MASKED &) = delete;
  INTERRUPTS_MASKED &operator=(CONST INTERRUPTS_MASKED &) = delete;

 private:
  BOOLEAN mSaved;
};

EFI_STATUS LpcIoCycle(IN UINT32 CycleType, IN UINT16 Port, IN UINT8 WriteValue,
                      OUT UINT8 *ReadValue) {
  INTERRUPTS_MASKED Masked;

  MmioWrite32(mLpcCycleType, CycleType);
  MmioWrite32(mLpcByteCount, 1);
  if (CycleType == mLpcCycleIoWrite) {
    MmioWrite32(mLpcWriteData, WriteValue);
  }
  MmioWrite32(mLpcPortAddress, Port);
  MmioWrite32(mLpcStart, 1);

  for (UINTN Poll = 0;; Poll++) {
    if ((MmioRead32(mLpcDone) & mLpcDoneFlag) != 0) {
      break;
    }
    if (Poll + 1 >= mLpcDonePolls) {
      return EFI_TIMEOUT;
    }
    MicroSecondDelay(mLpcDonePollDelayUs);
  }

  MmioWrite32(mLpcDone, mLpcDoneFlag);
  if ((MmioRead32(mLpcStatus) & mLpcStatusCycleOk) == 0) {
    return EFI_DEVICE_ERROR;
  }
  if (ReadValue != NULL) {
    *ReadValue = (UINT8)MmioRead32(mLpcReadData);
  }
  return EFI_SUCCESS;
}

}  // namespace

BOOLEAN LpcControllerReady(VOID) {
  return ((MmioRead32(mLpcStatus) & mLpcStatusReady) != 0) ? TRUE : FALSE;
}

EFI_STATUS EFIAPI LpcIoWrite8(IN UINT16 Port, IN UINT8 Value) {
  return LpcIoCycle(mLpcCycleIoWrite, Port, Value, NULL);
}

EFI_STATUS EFIAPI LpcIoRead8(IN UINT16 Port, OUT UINT8 *Value) {
  if (Value == NULL) {
    return EFI_INVALID_PARAMETER;
  }
  return LpcIoCycle(mLpcCycleIoRead, Port, 0, Value);
}
