// An address made from the board's real-time clock, or from the maker's
// OUI when the clock cannot be read.

#include <Uefi.h>

#include <Library/BoardAccessLib.h>
#include <Library/DebugLib.h>
#include <Library/TimerLib.h>
#include <PlatformBuildSettings.h>

#include "NicMacInternal.h"

namespace {

// The clock channel claim: at most this many state reads, each busy answer
// followed by the wait.
constexpr UINTN mChannelReads = 20;
constexpr UINTN mChannelBusyWaitUs = 30000;
constexpr UINTN mGenerations = 6;
constexpr UINT8 mFallbackMarker = 0x2F;
constexpr UINT64 mCounterBits = 0x3FF;

// Waits for the other users of the clock channel, then claims it: when a
// read finds it free, or after the last busy answer anyway.
VOID ClaimClockChannel(VOID) {
  for (UINTN Read = 0; Read < mChannelReads; Read++) {
    UINT8 State = 0;
    EFI_STATUS Status = CpldRtcChannelCommand(CPLD_RTC_CHANNEL_READ, &State);
    if (!EFI_ERROR(Status) && (State & CPLD_RTC_CHANNEL_BUSY) == 0) {
      break;
    }
    MicroSecondDelay(mChannelBusyWaitUs);
  }
  UINT8 Claim = CPLD_RTC_CHANNEL_CLAIM;
  EFI_STATUS Status = CpldRtcChannelCommand(CPLD_RTC_CHANNEL_WRITE, &Claim);
  if (EFI_ERROR(Status)) {
    DEBUG((DEBUG_ERROR, "[%a]:[%dL]SwitchRtc err Status: %r\n", "OemHandleExceptionForMac", __LINE__, Status));
  }
}

// TRUE when Mac is the cached address of a port below Port.
BOOLEAN SameAsAnEarlierPort(UINTN Port, CONST UINT8 *Mac) {
  for (UINTN Earlier = 0; Earlier < Port && Earlier < NIC_MAC_PORT_COUNT; Earlier++) {
    UINT8 Cached[NIC_MAC_ADDRESS_LENGTH];
    ReadCachedMac(Earlier, Cached);
    BOOLEAN Same = TRUE;
    for (UINTN Index = 0; Index < NIC_MAC_ADDRESS_LENGTH; Index++) {
      Same = Same && Cached[Index] == Mac[Index];
    }
    if (Same) {
      return TRUE;
    }
  }
  return FALSE;
}

// {the maker's OUI, 0x2F, counter & 0xFF, port}.
VOID FallbackMac(UINTN Port, UINT8 *Mac) {
  Mac[0] = (UINT8)(MAKER_IEEE_OUI >> 16);
  Mac[1] = (UINT8)(MAKER_IEEE_OUI >> 8);
  Mac[2] = (UINT8)MAKER_IEEE_OUI;
  Mac[3] = mFallbackMarker;
  Mac[4] = (UINT8)GetPerformanceCounter();
  Mac[5] = (UINT8)Port;
}

// Up to six addresses from the clock until one is new; FALSE, Mac
// untouched, when the clock cannot be read.
BOOLEAN MacFromClock(UINTN Port, UINT8 *Mac) {
  EFI_STATUS Status = I2CInit(NIC_MAC_RTC_SOCKET, I2C_RTC_PORT);
  if (EFI_ERROR(Status)) {
    DEBUG((DEBUG_ERROR, "[%a]:[%dL] I2CInit Fail!\n", "OemHandleExceptionForMac", __LINE__));
    return FALSE;
  }
  CONST I2C_DEVICE Rtc = {NIC_MAC_RTC_SOCKET, I2C_RTC_PORT, 0, NIC_MAC_RTC_ADDRESS};
  for (UINTN Generation = 1;; Generation++) {
    UINT8 Clock[NIC_MAC_RTC_REGISTERS];
    Status = I2cRead(&Rtc, 0, NIC_MAC_RTC_REGISTERS, Clock);
    if (EFI_ERROR(Status)) {
      DEBUG((DEBUG_ERROR, "[%a]:[%dL] I2CRead Fail! Status: %r\n", "OemHandleExceptionForMac", __LINE__, Status));
      return FALSE;
    }
    NicMacFromClock(GetPerformanceCounter(), Clock, Mac);
    if (Generation == mGenerations || !SameAsAnEarlierPort(Port, Mac)) {
      return TRUE;
    }
    DEBUG((DEBUG_WARN, "Port%d mac same as before,regenerated.\n", (UINT32)Port));
  }
}

}  // namespace

VOID EFIAPI NicMacFromClock(IN UINT64 Counter, IN CONST UINT8 Clock[NIC_MAC_RTC_REGISTERS],
                            OUT UINT8 Mac[NIC_MAC_ADDRESS_LENGTH]) {
  // The fields overlap; they are ORed as they fall.
  UINT64 Value = (Counter & mCounterBits) | (UINT64)Clock[0] << 10 | (UINT64)Clock[1] << 16 |
                 (UINT64)Clock[2] << 22 | (UINT64)Clock[4] << 27 | (UINT64)Clock[5] << 32;
  Mac[0] = 0x00;
  Mac[1] = (UINT8)(Value >> 32);
  Mac[2] = (UINT8)(Value >> 24);
  Mac[3] = (UINT8)(Value >> 16);
  Mac[4] = (UINT8)(Value >> 8);
  Mac[5] = (UINT8)Value;
}

VOID EFIAPI OemHandleExceptionForMac(IN UINTN Port, IN OUT UINT8 *Mac) {
  if (Mac == NULL) {
    return;
  }
  // Only a blank record leaves six 0xFF bytes.
  BOOLEAN WriteBack = MacIsAll(Mac, 0xFF);
  ClaimClockChannel();
  if (!MacFromClock(Port, Mac)) {
    FallbackMac(Port, Mac);
    LogMac(__func__, __LINE__, Port, Mac);
    return;
  }
  LogMac(__func__, __LINE__, Port, Mac);
  if (WriteBack && EFI_ERROR(OemSetMacE2prom(Port, Mac))) {
    DEBUG((DEBUG_ERROR, "[%a]:[%dL] Set mac failed!\n", __func__, __LINE__));
  }
}
