// The SoC's I2C controllers (ten per socket, spread over its dies): where a
// controller lies, recovery of a hung bus, set-up for standard-mode master
// operation, and polled writes and reads of a target's registers behind a
// one- or two-byte register offset.
//
// Every wait is a bounded poll on the timer library. A controller is
// enabled only for the length of one write or read, and every return from
// I2cWrite and I2cRead after the controller was touched leaves it disabled
// when it can be (a bus that stays active cannot be disabled). Nothing is
// retried: the caller decides on a retry.
//
// Switching the board's I2C channels goes through the CPLD
// (<Library/BoardAccess/CpldMailbox.h>).

#pragma once

#include <Uefi.h>

// A target behind one controller.
typedef struct {
  UINT32 Socket;         // 0..2
  UINT32 Port;           // controller 0..9
  UINT32 OffsetIs16Bit;  // non-zero: two offset bytes, the high byte first
  UINT32 SlaveAddress;   // 7-bit target address
} I2C_DEVICE;

#define I2C_PORT_COUNT 10
// The highest socket an I2C_DEVICE may name.
#define I2C_DEVICE_MAX_SOCKET 2
// The controller whose completion polls are 1 ms apart (the real-time
// clock's bus) instead of 2 us.
#define I2C_RTC_PORT 5

// What PlatformGetI2cBase returns when there is no controller.
#define I2C_BASE_INVALID MAX_UINT64
// What I2cGetDieId returns for a port above 9.
#define I2C_DIE_ID_NONE MAX_UINT32

//
// Controller registers: offsets from the controller base. Every register
// is 32 bits wide and accessed as a whole word.
//
#define I2C_IC_CON 0x00
#define I2C_IC_TAR 0x04
#define I2C_IC_DATA_CMD 0x10
#define I2C_IC_SS_SCL_HCNT 0x14
#define I2C_IC_SS_SCL_LCNT 0x18
#define I2C_IC_INTR_MASK 0x30
#define I2C_IC_RAW_INTR_STAT 0x34
#define I2C_IC_RX_TL 0x38
#define I2C_IC_TX_TL 0x3C
#define I2C_IC_CLR_TX_ABRT 0x54  // a read clears TX_ABRT and the abort source
#define I2C_IC_ENABLE 0x6C
#define I2C_IC_STATUS 0x70
#define I2C_IC_TXFLR 0x74
#define I2C_IC_RXFLR 0x78
#define I2C_IC_SDA_HOLD 0x7C
#define I2C_IC_TX_ABRT_SOURCE 0x80
#define I2C_IC_ENABLE_STATUS 0x9C

#define I2C_TAR_ADDRESS_MASK 0x3FFU
#define I2C_DATA_CMD_DATA_MASK 0xFFU
#define I2C_DATA_CMD_READ BIT8
#define I2C_DATA_CMD_STOP BIT9
#define I2C_RAW_INTR_TX_ABRT BIT6
#define I2C_RAW_INTR_STOP_DET BIT9
#define I2C_ENABLE_ENABLE BIT0
#define I2C_STATUS_ACTIVITY BIT0
#define I2C_ENABLE_STATUS_IC_EN BIT0
#define I2C_FIFO_LEVEL_MASK 0xFU
// IC_TX_ABRT_SOURCE: the 7-bit address was not acknowledged.
#define I2C_ABRT_7B_ADDR_NOACK BIT0

// IC_CON after I2CInit: bits 3, 4 and 7 and everything above bit 7 keep
// their value; master mode, standard speed, restart enabled, slave
// disabled.
#define I2C_CON_KEPT_BITS 0xFFFFFF98U
#define I2C_CON_STANDARD_MASTER 0x63U
#define I2C_SS_SCL_HCNT_VALUE 0x493U
#define I2C_SS_SCL_LCNT_VALUE 0x4FEU
#define I2C_FIFO_THRESHOLD_VALUE 7U
#define I2C_SDA_HOLD_VALUE 0x00500050U

// The base of controller Port of Socket:
//   ports 0, 1   die 3 (0x94000000 + socket base) + 0x140000, 0x150000
//   ports 2, 3   die 1 (0x9C000000 + socket base) + 0x140000, 0x150000
//   port 4, 6    die 0 system base + 0x160000, 0x170000
//   port 5       0x202020000 + socket base on sockets 0 and 1, without a
//                presence check; die 0 system base + 0x20000 on 2 and 3
//   ports 7..9   the die 0 system base
// On a board of more than two sockets, a die-0 port of socket 2 or 3 below
// the socket count has its base without a presence check; otherwise the
// socket must be present in the node map.
//
// I2C_BASE_INVALID, logged, for a port above 9, a socket above 3 or a
// socket that is not present.
UINT64 EFIAPI PlatformGetI2cBase(IN UINT32 Socket, IN UINT32 Port);

// (Socket & 3) << 2 | the die of Port (3 for ports 0 and 1, 1 for ports 2
// and 3, 0 for the others); I2C_DIE_ID_NONE for a port above 9.
UINT32 EFIAPI I2cGetDieId(IN UINT32 Socket, IN UINT32 Port);

// Recovers the bus of ports 0, 1 and 4 (nine clock pulses driven on SCL as
// a GPIO, then a reset of the controller), then programs the controller
// for standard-mode master operation and enables it.
//
// Returns:
//   EFI_SUCCESS            the controller is enabled
//   EFI_INVALID_PARAMETER  Port above 9
//   EFI_DEVICE_ERROR       no controller at (Socket, Port) (nothing is
//                          written), or it could not be disabled for
//                          programming or did not report enabled
EFI_STATUS EFIAPI I2CInit(IN UINT32 Socket, IN UINT32 Port);

// Writes Length bytes from Data to the target's registers at
// RegisterOffset: START, the offset bytes, the data, STOP. With Length 0
// only the offset is sent, followed by STOP (this sets the target's
// address pointer).
//
// A target that does not acknowledge its address logs "I2C operation
// abort, there is no ack returned!!" after 5 ms.
//
// Returns:
//   EFI_SUCCESS            the last byte and STOP went out acknowledged
//   EFI_INVALID_PARAMETER  Device NULL, its socket above 2, port above 9 or
//                          address above 0x7F; RegisterOffset above 0xFF
//                          (0xFFFF with OffsetIs16Bit); Data NULL with a
//                          non-zero Length. Nothing is touched.
//   EFI_ABORTED            the target did not acknowledge a byte
//   EFI_TIMEOUT            the controller did not take or send the bytes in
//                          time (about 1 ms per completion wait, 1 ms for
//                          each of at most 500 waits on a full FIFO)
//   EFI_DEVICE_ERROR       no controller, it did not report enabled, or the
//                          bus stayed active after the transfer
EFI_STATUS EFIAPI I2cWrite(IN CONST I2C_DEVICE *Device, IN UINT32 RegisterOffset, IN UINT32 Length,
                           IN CONST UINT8 *Data);

// Reads Length bytes of the target's registers at RegisterOffset into
// Buffer: START, the offset bytes, a repeated START for reading, the
// bytes (the last one with STOP). Length 0 reads nothing, touches nothing
// and succeeds.
//
// Returns:
//   EFI_SUCCESS            Buffer holds Length bytes
//   EFI_INVALID_PARAMETER  as for I2cWrite (Buffer NULL with a non-zero
//                          Length). Nothing is touched.
//   EFI_ABORTED            the offset could not be sent (not acknowledged,
//                          or not taken in time), or the target did not
//                          acknowledge its address for reading
//   EFI_TIMEOUT            a byte did not arrive in time
//   EFI_DEVICE_ERROR       no controller, or it did not report enabled
EFI_STATUS EFIAPI I2cRead(IN CONST I2C_DEVICE *Device, IN UINT32 RegisterOffset, IN UINT32 Length,
                          OUT UINT8 *Buffer);

// Sets IC_ENABLE and polls IC_ENABLE_STATUS up to 25000 times, 50 us
// apart (about 1.25 s). EFI_DEVICE_ERROR when there is no controller or it
// does not report enabled.
EFI_STATUS EFIAPI I2cControllerEnable(IN UINT32 Socket, IN UINT32 Port);

// Waits up to 400 times 50 us (20 ms) for IC_STATUS to leave ACTIVITY,
// then clears IC_ENABLE. EFI_DEVICE_ERROR when there is no controller, the
// bus stays active (IC_ENABLE is then left as it is) or IC_ENABLE still
// reads set.
EFI_STATUS EFIAPI I2cControllerDisable(IN UINT32 Socket, IN UINT32 Port);

// The 4-bit transmit and receive FIFO levels; 0 when there is no
// controller.
UINT32 EFIAPI I2cGetTxFifoLevel(IN UINT32 Socket, IN UINT32 Port);
UINT32 EFIAPI I2cGetRxFifoLevel(IN UINT32 Socket, IN UINT32 Port);

// Rewrites bits 0..9 of IC_TAR with Address, keeping the others.
// EFI_DEVICE_ERROR, nothing written, when there is no controller.
EFI_STATUS EFIAPI I2cSetTargetAddress(IN UINT32 Socket, IN UINT32 Port, IN UINT32 Address);
