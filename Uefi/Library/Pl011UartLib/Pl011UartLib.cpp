// The PL011 programmed by polling, from its register map.

#include <Uefi.h>

#include <Library/IoLib.h>
#include <Library/Pl011UartLib.h>

namespace {

// Register offsets.
constexpr UINTN UARTDR = 0x000;
constexpr UINTN UARTFR = 0x018;
constexpr UINTN UARTIBRD = 0x024;
constexpr UINTN UARTFBRD = 0x028;
constexpr UINTN UARTLCR_H = 0x02C;
constexpr UINTN UARTCR = 0x030;

// Flag register.
constexpr UINT32 UARTFR_BUSY = BIT3;
constexpr UINT32 UARTFR_RXFE = BIT4;
constexpr UINT32 UARTFR_TXFF = BIT5;

// Line control register.
constexpr UINT32 UARTLCR_H_PEN = BIT1;
constexpr UINT32 UARTLCR_H_EPS = BIT2;
constexpr UINT32 UARTLCR_H_STP2 = BIT3;
constexpr UINT32 UARTLCR_H_FEN = BIT4;
constexpr UINT32 UARTLCR_H_WLEN_SHIFT = 5;
constexpr UINT32 UARTLCR_H_SPS = BIT7;

// Control register.
constexpr UINT32 UARTCR_UARTEN = BIT0;
constexpr UINT32 UARTCR_TXE = BIT8;
constexpr UINT32 UARTCR_RXE = BIT9;

constexpr UINT64 mDefaultBaudRate = 115200;
constexpr UINT32 mFifoDepth = 32;
constexpr UINT8 mDefaultDataBits = 8;

// The divisor in 64ths: IBRD in the upper bits, FBRD in the lower six.
// IBRD 0 is not allowed, and at IBRD 0xFFFF the fraction must be 0.
constexpr UINT64 mMinimumDivisor = 1 << 6;
constexpr UINT64 mMaximumDivisor = 0xFFFFULL << 6;

}  // namespace

RETURN_STATUS EFIAPI PL011UartInitializePort(IN OUT UINTN UartBase, IN UINT32 UartClkInHz,
                                             IN OUT UINT64 *BaudRate,
                                             IN OUT UINT32 *ReceiveFifoDepth,
                                             IN OUT EFI_PARITY_TYPE *Parity,
                                             IN OUT UINT8 *DataBits,
                                             IN OUT EFI_STOP_BITS_TYPE *StopBits) {
  if (BaudRate == NULL || ReceiveFifoDepth == NULL || Parity == NULL || DataBits == NULL ||
      StopBits == NULL) {
    return RETURN_INVALID_PARAMETER;
  }

  // Work out every register value before touching the UART, so a refused
  // setting leaves it as it was.
  UINT64 Baud = *BaudRate != 0 ? *BaudRate : mDefaultBaudRate;
  UINT32 FifoDepth = *ReceiveFifoDepth != 0 ? *ReceiveFifoDepth : mFifoDepth;
  EFI_PARITY_TYPE ParityType = *Parity != DefaultParity ? *Parity : NoParity;
  UINT8 Bits = *DataBits != 0 ? *DataBits : mDefaultDataBits;
  EFI_STOP_BITS_TYPE Stop = *StopBits != DefaultStopBits ? *StopBits : OneStopBit;

  UINT32 LineControl = 0;
  if (FifoDepth == mFifoDepth) {
    LineControl |= UARTLCR_H_FEN;
  } else if (FifoDepth != 1) {
    return RETURN_INVALID_PARAMETER;
  }

  switch (ParityType) {
    case NoParity:
      break;
    case EvenParity:
      LineControl |= UARTLCR_H_PEN | UARTLCR_H_EPS;
      break;
    case OddParity:
      LineControl |= UARTLCR_H_PEN;
      break;
    // Stick parity: the parity bit is always 1 with EPS clear, always 0 with
    // EPS set.
    case MarkParity:
      LineControl |= UARTLCR_H_PEN | UARTLCR_H_SPS;
      break;
    case SpaceParity:
      LineControl |= UARTLCR_H_PEN | UARTLCR_H_EPS | UARTLCR_H_SPS;
      break;
    default:
      return RETURN_INVALID_PARAMETER;
  }

  if (Bits < 5 || Bits > 8) {
    return RETURN_INVALID_PARAMETER;
  }
  LineControl |= static_cast<UINT32>(Bits - 5) << UARTLCR_H_WLEN_SHIFT;

  switch (Stop) {
    case OneStopBit:
      break;
    case TwoStopBits:
      LineControl |= UARTLCR_H_STP2;
      break;
    default:  // one and a half stop bits among them: the PL011 has no such frame
      return RETURN_INVALID_PARAMETER;
  }

  // UartClkInHz / (16 * Baud) in 64ths, rounded to the nearest: 4 * clock
  // fits 64 bits, and so does adding half of any baud rate to it.
  UINT64 Divisor = (4ULL * UartClkInHz + Baud / 2) / Baud;
  if (Divisor < mMinimumDivisor || Divisor > mMaximumDivisor) {
    return RETURN_INVALID_PARAMETER;
  }
  UINT32 Integer = static_cast<UINT32>(Divisor >> 6);
  UINT32 Fraction = static_cast<UINT32>(Divisor & 0x3F);

  *BaudRate = Baud;
  *ReceiveFifoDepth = FifoDepth;
  *Parity = ParityType;
  *DataBits = Bits;
  *StopBits = Stop;

  // Already running like this: reprogramming would only cut off what is
  // still in the transmit FIFO.
  if ((MmioRead32(UartBase + UARTCR) & (UARTCR_UARTEN | UARTCR_TXE)) == (UARTCR_UARTEN | UARTCR_TXE) &&
      MmioRead32(UartBase + UARTLCR_H) == LineControl &&
      MmioRead32(UartBase + UARTIBRD) == Integer && MmioRead32(UartBase + UARTFBRD) == Fraction) {
    return RETURN_SUCCESS;
  }

  // Let what is being sent leave the line, then disable the UART while the
  // line is set up. The divisors take effect with the write of the line
  // control register, so they go first.
  while ((MmioRead32(UartBase + UARTFR) & UARTFR_BUSY) != 0) {
  }
  MmioWrite32(UartBase + UARTCR, 0);
  MmioWrite32(UartBase + UARTIBRD, Integer);
  MmioWrite32(UartBase + UARTFBRD, Fraction);
  MmioWrite32(UartBase + UARTLCR_H, LineControl);
  MmioWrite32(UartBase + UARTCR, UARTCR_UARTEN | UARTCR_TXE | UARTCR_RXE);
  return RETURN_SUCCESS;
}

UINTN EFIAPI PL011UartWrite(IN UINTN UartBase, IN UINT8 *Buffer, IN UINTN NumberOfBytes) {
  if (Buffer == NULL) {
    return 0;
  }
  for (UINTN Index = 0; Index < NumberOfBytes; Index++) {
    while ((MmioRead32(UartBase + UARTFR) & UARTFR_TXFF) != 0) {
    }
    MmioWrite8(UartBase + UARTDR, Buffer[Index]);
  }
  return NumberOfBytes;
}

UINTN EFIAPI PL011UartRead(IN UINTN UartBase, OUT UINT8 *Buffer, IN UINTN NumberOfBytes) {
  if (Buffer == NULL) {
    return 0;
  }
  UINTN Count = 0;
  while (Count < NumberOfBytes && PL011UartPoll(UartBase)) {
    Buffer[Count++] = static_cast<UINT8>(MmioRead32(UartBase + UARTDR) & 0xFF);
  }
  return Count;
}

BOOLEAN EFIAPI PL011UartPoll(IN UINTN UartBase) {
  return (MmioRead32(UartBase + UARTFR) & UARTFR_RXFE) == 0 ? TRUE : FALSE;
}
