// CPLD register access, the mailbox CRC-8 and the ready wait.

#include <Uefi.h>

#include <Library/IoLib.h>
#include <Library/PlatformSupport/CpldAccess.h>
#include <Library/TimerLib.h>

namespace {

// Registers are single bytes at offsets from one MMIO window; the ready wait polls through the
// same accessors, while the CRC works on memory alone.
constexpr UINT8 mCrc8Polynomial = 0x07;

}  // namespace

UINT8 EFIAPI CpldReadReg(IN UINTN Register) {
  return MmioRead8((UINTN)CPLD_REGISTER_WINDOW + Register);
}

VOID EFIAPI CpldWriteReg(IN UINTN Register, IN UINT8 Value) {
  MmioWrite8((UINTN)CPLD_REGISTER_WINDOW + Register, Value);
}

// Each byte is folded in most significant bit first, from zero: a lone 0x01 gives 0x07, and null
// or empty input gives 0.
UINT8 EFIAPI CpldCrc8(IN CONST UINT8 *Data, IN UINT32 Length) {
  if (Data == NULL) {
    return 0;
  }
  UINT8 Crc = 0;
  for (UINT32 Index = 0; Index < Length; Index++) {
    Crc ^= Data[Index];
    for (UINTN Bit = 0; Bit < 8; Bit++) {
      Crc = (Crc & 0x80) != 0 ? (UINT8)((Crc << 1) ^ mCrc8Polynomial) : (UINT8)(Crc << 1);
    }
  }
  return Crc;
}

UINT32 EFIAPI CpldWaitReady(VOID) {
  for (UINTN Poll = 0; Poll < CPLD_READY_POLLS; Poll++) {
    if (CpldReadReg(CPLD_REG_MAILBOX_STATUS) != CPLD_MAILBOX_STATUS_BUSY) {
      return CPLD_READY;
    }
    MicroSecondDelay(CPLD_READY_POLL_INTERVAL_US);
  }
  // Reached only after every poll read busy; the timeout is also recorded in the CPLD.
  CpldWriteReg(CPLD_REG_MAILBOX_READY_TIMEOUT, 1);
  return CPLD_READY_TIMEOUT;
}
