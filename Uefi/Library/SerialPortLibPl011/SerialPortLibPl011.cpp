// SerialPortLib on the PL011 debug UART, without any gate: the instance of
// test images, and of drivers until the platform's own instance is linked.

#include <Uefi.h>

#include <Library/Pl011UartLib.h>
#include <Library/SerialPortLib.h>

namespace {

constexpr UINTN mUartBase = 0x94080000;
constexpr UINT32 mUartClockHz = 200000000;
constexpr UINT64 mBaudRate = 115200;

}  // namespace

RETURN_STATUS EFIAPI SerialPortInitialize(VOID) {
  UINT64 BaudRate = mBaudRate;
  UINT32 ReceiveFifoDepth = 0;
  EFI_PARITY_TYPE Parity = NoParity;
  UINT8 DataBits = 8;
  EFI_STOP_BITS_TYPE StopBits = OneStopBit;
  return PL011UartInitializePort(mUartBase, mUartClockHz, &BaudRate, &ReceiveFifoDepth, &Parity,
                                 &DataBits, &StopBits);
}

UINTN EFIAPI SerialPortWrite(IN UINT8 *Buffer, IN UINTN NumberOfBytes) {
  return PL011UartWrite(mUartBase, Buffer, NumberOfBytes);
}

UINTN EFIAPI SerialPortRead(OUT UINT8 *Buffer, IN UINTN NumberOfBytes) {
  return PL011UartRead(mUartBase, Buffer, NumberOfBytes);
}

BOOLEAN EFIAPI SerialPortPoll(VOID) { return PL011UartPoll(mUartBase); }
