// Serial I/O protocol: a byte-stream device such as a UART, with its line
// settings and modem control bits. The parity and stop-bit types are also
// what the UART libraries take.

#pragma once

#include <Uefi.h>

#define EFI_SERIAL_IO_PROTOCOL_GUID \
  { 0xBB25CF6F, 0xF1D4, 0x11D2, { 0x9A, 0x0C, 0x00, 0x90, 0x27, 0x3F, 0xC1, 0xFD } }

inline EFI_GUID gEfiSerialIoProtocolGuid = EFI_SERIAL_IO_PROTOCOL_GUID;

typedef struct _EFI_SERIAL_IO_PROTOCOL EFI_SERIAL_IO_PROTOCOL;

typedef enum : UINT32 {
  DefaultParity,
  NoParity,
  EvenParity,
  OddParity,
  MarkParity,
  SpaceParity
} EFI_PARITY_TYPE;

typedef enum : UINT32 {
  DefaultStopBits,
  OneStopBit,
  OneFiveStopBits,  // 1.5 stop bits
  TwoStopBits
} EFI_STOP_BITS_TYPE;

// Control bits. The first four are read-only inputs; the others can be set
// with SetControl.
#define EFI_SERIAL_CLEAR_TO_SEND 0x00000010U
#define EFI_SERIAL_DATA_SET_READY 0x00000020U
#define EFI_SERIAL_RING_INDICATE 0x00000040U
#define EFI_SERIAL_CARRIER_DETECT 0x00000080U
#define EFI_SERIAL_REQUEST_TO_SEND 0x00000002U
#define EFI_SERIAL_DATA_TERMINAL_READY 0x00000001U
#define EFI_SERIAL_INPUT_BUFFER_EMPTY 0x00000100U
#define EFI_SERIAL_OUTPUT_BUFFER_EMPTY 0x00000200U
#define EFI_SERIAL_HARDWARE_LOOPBACK_ENABLE 0x00001000U
#define EFI_SERIAL_SOFTWARE_LOOPBACK_ENABLE 0x00002000U
#define EFI_SERIAL_HARDWARE_FLOW_CONTROL_ENABLE 0x00004000U

// The current settings. Timeout is in microseconds; Parity and StopBits
// hold EFI_PARITY_TYPE and EFI_STOP_BITS_TYPE values.
typedef struct {
  UINT32 ControlMask;
  UINT32 Timeout;
  UINT64 BaudRate;
  UINT32 ReceiveFifoDepth;
  UINT32 DataBits;
  UINT32 Parity;
  UINT32 StopBits;
} EFI_SERIAL_IO_MODE;
static_assert(sizeof(EFI_SERIAL_IO_MODE) == 32);

#define EFI_SERIAL_IO_PROTOCOL_REVISION 0x00010000U
#define EFI_SERIAL_IO_PROTOCOL_REVISION1p1 0x00010001U
#define SERIAL_IO_INTERFACE_REVISION EFI_SERIAL_IO_PROTOCOL_REVISION

typedef EFI_STATUS(EFIAPI *EFI_SERIAL_RESET)(IN EFI_SERIAL_IO_PROTOCOL *This);

// 0 in BaudRate, ReceiveFifoDepth, Timeout or DataBits, and the Default
// parity and stop-bit values, ask for the device's default.
typedef EFI_STATUS(EFIAPI *EFI_SERIAL_SET_ATTRIBUTES)(
    IN EFI_SERIAL_IO_PROTOCOL *This,
    IN UINT64 BaudRate,
    IN UINT32 ReceiveFifoDepth,
    IN UINT32 Timeout,
    IN EFI_PARITY_TYPE Parity,
    IN UINT8 DataBits,
    IN EFI_STOP_BITS_TYPE StopBits);

typedef EFI_STATUS(EFIAPI *EFI_SERIAL_SET_CONTROL_BITS)(
    IN EFI_SERIAL_IO_PROTOCOL *This,
    IN UINT32 Control);

typedef EFI_STATUS(EFIAPI *EFI_SERIAL_GET_CONTROL_BITS)(
    IN EFI_SERIAL_IO_PROTOCOL *This,
    OUT UINT32 *Control);

// BufferSize is the number of bytes asked for on entry and the number
// transferred on return.
typedef EFI_STATUS(EFIAPI *EFI_SERIAL_WRITE)(
    IN EFI_SERIAL_IO_PROTOCOL *This,
    IN OUT UINTN *BufferSize,
    IN VOID *Buffer);

typedef EFI_STATUS(EFIAPI *EFI_SERIAL_READ)(
    IN EFI_SERIAL_IO_PROTOCOL *This,
    IN OUT UINTN *BufferSize,
    OUT VOID *Buffer);

struct _EFI_SERIAL_IO_PROTOCOL {
  UINT32 Revision;
  EFI_SERIAL_RESET Reset;
  EFI_SERIAL_SET_ATTRIBUTES SetAttributes;
  EFI_SERIAL_SET_CONTROL_BITS SetControl;
  EFI_SERIAL_GET_CONTROL_BITS GetControl;
  EFI_SERIAL_WRITE Write;
  EFI_SERIAL_READ Read;
  EFI_SERIAL_IO_MODE *Mode;
  // Revision 1.1 and later: the kind of device behind the port.
  CONST EFI_GUID *DeviceTypeGuid;
};
static_assert(sizeof(EFI_SERIAL_IO_PROTOCOL) == 72);
static_assert(OFFSET_OF(EFI_SERIAL_IO_PROTOCOL, Mode) == 56);

typedef EFI_SERIAL_IO_PROTOCOL SERIAL_IO_INTERFACE;
