// SerialPortLib on the PL011 debug UART, gated: output leaves the port only
// while the debug gate is open or the boot configuration block forces it.

#include <Uefi.h>

#include <Guid/MemoryMapHob.h>
#include <Library/BootConfigBlockLib.h>
#include <Library/FixedAreaLib.h>
#include <Library/HobLib.h>
#include <Library/IoLib.h>
#include <Library/Pl011UartLib.h>
#include <Library/PlatformSupport/DebugSerialPort.h>
#include <Library/TimerLib.h>

namespace {

constexpr UINTN UARTDR = 0x000;
constexpr UINTN UARTFR = 0x018;
constexpr UINT32 UARTFR_TXFF = BIT5;

constexpr UINT64 mFixedBaudRate = 115200;
constexpr UINT8 mFixedDataBits = 8;

// A transmit FIFO that stays full this long has a stopped line behind it
// (one frame takes at most about 0.6 ms at the slowest rate the block can
// ask for); the rest of the write is dropped instead of hanging the boot.
constexpr UINTN mTransmitWaitLimitUs = 10000;

// Set while the gate is being evaluated. The HOB walk can itself print (an
// assertion on a missing list, a report of a corrupt HOB); such a nested
// write finds the gate shut instead of evaluating it again, which would
// recurse without end. Only the force word can let it out.
BOOLEAN mGateCheckActive = FALSE;

class GateCheckScope {
 public:
  GateCheckScope() { mGateCheckActive = TRUE; }
  ~GateCheckScope() { mGateCheckActive = FALSE; }
  GateCheckScope(const GateCheckScope &) = delete;
  GateCheckScope &operator=(const GateCheckScope &) = delete;
};

BOOLEAN OutputAllowed(VOID) {
  return (IsSerialDebugEnabled() || BootConfigRead(BootConfigDebugForce) != 0) ? TRUE : FALSE;
}

BOOLEAN WaitForTransmitRoom(VOID) {
  for (UINTN Waited = 0; (MmioRead32((UINTN)DEBUG_UART_BASE + UARTFR) & UARTFR_TXFF) != 0;
       Waited++) {
    if (Waited >= mTransmitWaitLimitUs) {
      return FALSE;
    }
    MicroSecondDelay(1);
  }
  return TRUE;
}

}  // namespace

BOOLEAN EFIAPI IsSerialDebugEnabled(VOID) {
  if (mGateCheckActive) {
    return FALSE;
  }
  GateCheckScope Scope;
  if (GetFirstGuidHob(&gMemoryMapGuid) == NULL) {
    return FALSE;
  }
  CONST volatile UINT32 *Gate =
      (CONST volatile UINT32 *)MapFixedArea(DEBUG_GATE_WORD, sizeof(UINT32));
  return (Gate != NULL && *Gate == DEBUG_GATE_OPEN) ? TRUE : FALSE;
}

RETURN_STATUS EFIAPI SerialPortInitialize(VOID) {
  UINT64 BaudRate = mFixedBaudRate;
  UINT8 DataBits = mFixedDataBits;
  EFI_PARITY_TYPE Parity = NoParity;
  EFI_STOP_BITS_TYPE StopBits = OneStopBit;

  if (BootConfigRead(BootConfigUartSettings.Marker) != BOOT_CONFIG_UART_FIXED_SETTINGS) {
    switch (BootConfigRead(BootConfigUartSettings.BaudCode)) {
      case BOOT_CONFIG_UART_BAUD_57600:
        BaudRate = 57600;
        break;
      case BOOT_CONFIG_UART_BAUD_19200:
        BaudRate = 19200;
        break;
      default:
        break;
    }
    UINT8 Bits = BootConfigRead(BootConfigUartSettings.DataBits);
    if (Bits >= 5 && Bits <= 8) {
      DataBits = Bits;
    }
    // The block's stop-bit code 2 is handed on as the UEFI code 2, one and a
    // half stop bits, which the PL011 cannot frame: the UART library refuses
    // it and the port keeps the settings the earlier stages gave it.
    if (BootConfigRead(BootConfigUartSettings.StopBits) == BOOT_CONFIG_UART_TWO_STOP_BITS) {
      StopBits = OneFiveStopBits;
    }
  }

  UINT32 ReceiveFifoDepth = 0;
  return PL011UartInitializePort((UINTN)DEBUG_UART_BASE, DEBUG_UART_CLOCK_HZ, &BaudRate,
                                 &ReceiveFifoDepth, &Parity, &DataBits, &StopBits);
}

UINTN EFIAPI SerialPortWrite(IN UINT8 *Buffer, IN UINTN NumberOfBytes) {
  if (Buffer == NULL || NumberOfBytes == 0) {
    return 0;
  }
  if (!OutputAllowed()) {
    return NumberOfBytes;
  }
  for (UINTN Index = 0; Index < NumberOfBytes; Index++) {
    if (!WaitForTransmitRoom()) {
      break;
    }
    MmioWrite8((UINTN)DEBUG_UART_BASE + UARTDR, Buffer[Index]);
  }
  return NumberOfBytes;
}

UINTN EFIAPI SerialPortRead(OUT UINT8 *Buffer, IN UINTN NumberOfBytes) {
  return PL011UartRead((UINTN)DEBUG_UART_BASE, Buffer, NumberOfBytes);
}

BOOLEAN EFIAPI SerialPortPoll(VOID) { return PL011UartPoll((UINTN)DEBUG_UART_BASE); }

