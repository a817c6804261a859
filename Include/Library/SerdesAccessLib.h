// SerDes access library: where each socket's SerDes macros lie, their
// register accessors, the lane records the earlier boot stages leave, and
// the SerDes debug print. The SoC I/O bring-up and the data-slice power
// control both work through it alone.
//
// Each socket has eleven macros: 0..3 of the newer generation, 4..10 of the
// older one. A macro has a control block of 32-bit registers and a slice
// block whose 16-bit registers (clock slice, data slices at 0x4000 + 0x200 x
// lane, the microcontroller's RAM at 0x10000..0x1FFFF and its control at
// 0x3FFE0..0x3FFFE) live in the low half of 32-bit words, index n at byte
// 2n.
//
// Socket 0 is always reached directly. Another socket is reached through
// the I2C bridge on socket 0's controller 4 when the block's remote access
// word reads 0x5A5A5A5A (checked on every access), else directly at its own
// addresses. The bridged accessors never hang: every wait is bounded (about
// 100 ms of virtual time each), a failed access logs one line, writes
// nothing more and reads as all ones.

#pragma once

#include <Uefi.h>

#include <BootConfigBlock.h>

#define SERDES_SOCKET_COUNT 4
#define SERDES_MACRO_COUNT 11
// Macros below this one are of the newer generation.
#define SERDES_FIRST_OLDER_MACRO 4

// One macro's built-in description and where its blocks lie.
typedef struct {
  UINT32 Socket;
  UINT32 Macro;
  UINT32 PllSelect;     // newer: 0 PLL0 only, 3 PLL0 and PLL1; older: 1 or 2
  UINT32 LaneCount;     // data slices: 8 or 4
  UINT32 ServiceSlice;  // 1: the clock-slice calibration uses the service slice
  UINT32 LaneFlag;      // copied into each lane by the newer generation's set-up
  UINT64 CsBase;        // the slice block
  UINT64 CtrlBase;      // the control block
} SERDES_MACRO_INFO;

// Every socket's macros, socket by socket. The bases are right from the
// start; InitSerdesWindowTable computes them again.
extern SERDES_MACRO_INFO gSerdesMacroInfo[SERDES_SOCKET_COUNT][SERDES_MACRO_COUNT];

// Recomputes CsBase and CtrlBase of every record of all four sockets: with
// S = socket << 45, CsBase = 0x100200000 + S + m x 0x80000 (plus 0x48000000
// for macros 4..10), CtrlBase = 0x200200000 + S + m x 0x10000.
VOID EFIAPI InitSerdesWindowTable(VOID);

// The record of (Socket, Macro); NULL when there is none.
CONST SERDES_MACRO_INFO *EFIAPI GetSerdesMacroInfo(IN UINT32 Socket, IN UINT32 Macro);

//
// Register access. A socket above 3 or a macro above 10 is refused with a
// log line: nothing is written and a read gives all ones.
//
// Control register Offset of the macro (32 bits). Bridged, the access goes
// to socket 0's address of the register, which the bridge reaches on the
// other socket.
VOID EFIAPI SerdesMacroCtrlWrite(IN UINT32 Socket, IN UINT32 Macro, IN UINT32 Offset,
                                 IN UINT32 Value);
UINT32 EFIAPI SerdesMacroCtrlRead(IN UINT32 Socket, IN UINT32 Macro, IN UINT32 Offset);

// Slice register Index (even) of the macro. Bridged, through the remote
// register access controller behind the bridge.
UINT16 EFIAPI SerdesRegRead16(IN UINT32 Socket, IN UINT32 Macro, IN UINT32 Index);
VOID EFIAPI SerdesRegWrite16(IN UINT32 Socket, IN UINT32 Macro, IN UINT32 Index,
                             IN UINT16 Value);

// The field between bits BitA and BitB (either order, both 0..15) of slice
// register Index. The write is a read-modify-write that keeps the other
// bits; a Value wider than the field logs "val:0x%x invalid\n" through
// EfiSerialPortPrint and writes nothing, and so does a failed read.
VOID EFIAPI SerdesWriteRegBits(IN UINT32 Socket, IN UINT32 Macro, IN UINT32 Index,
                               IN UINT32 BitA, IN UINT32 BitB, IN UINT32 Value);
UINT32 EFIAPI SerdesReadRegBits(IN UINT32 Socket, IN UINT32 Macro, IN UINT32 Index,
                                IN UINT32 BitA, IN UINT32 BitB);

// The I2C-bridged access, as the two forms above use it: the 32-bit word at
// Address (the upper half of the aligned 64 bits when Address & 7 is not
// 0), and a write of Value at Address (shifted into the upper half, with
// only those bytes enabled, when Address & 7 is not 0). Address is in
// socket 0's numbering. A failed read gives MAX_UINT32.
UINT32 EFIAPI SerdesIndirectRegAccess(IN UINT64 Address);
VOID EFIAPI SerdesIndirectRegAccess(IN UINT64 Address, IN UINT64 Value);

//
// Lane records
//
// What the earlier boot stages leave in the block for each macro (byte 1 is
// rewritten by the SerDes configuration service).
typedef struct {
  UINT8 FunctionCode;  // mapped to the macro mode by GetSerdesMacroMode
  UINT8 LaneSplit;     // 1 one x16, 2 two x8, 3 four x4, 4 eight x2, 5 and 6 mixed
  UINT8 PortConfig;    // low nibble: the ports' link speed group; bit 4: the root port is enabled
  UINT8 RxInvert;  // bit n: lane n's receive pair is inverted
  UINT8 TxInvert;  // bit n: lane n's transmit pair is inverted
} SERDES_LANE_RECORD;

// What GetSerdesLaneRecord gives when there is no record: an offset past
// the block, so that reads at it and at the fields after it give 0 and
// writes are ignored (BootConfigReadAt, BootConfigWriteAt).
#define SERDES_LANE_RECORD_NONE ((UINTN)BOOT_CONFIG_BLOCK_SIZE)

// The block offset of the record of (Socket, Macro); read and write its
// fields with BootConfigReadAt/BootConfigWriteAt at that offset plus
// OFFSET_OF (SERDES_LANE_RECORD, Field). SERDES_LANE_RECORD_NONE for a
// socket above 3, a macro above 10 or a record that would not fit the
// block.
UINTN EFIAPI GetSerdesLaneRecord(IN UINT32 Socket, IN UINT32 Macro);

// The macro's mode from its function code: 2 and 0 give 0, 1 gives 1, 3
// and 4 give 2, 6 gives 3, 255 gives 4, any other code 5.
UINT32 EFIAPI GetSerdesMacroMode(IN UINT32 Socket, IN UINT32 Macro);

//
// The SerDes debug print: silent while the block's suppress word reads
// 0x5C5C5C5C; a format longer than 255 characters is refused with a
// message through the debug output; "%s" takes an 8-bit string, as "%a".
// The text goes to the gated debug serial port (SerialPortWrite), so it is
// also silent while the debug gate is closed. At most 255 characters are
// printed.
//
VOID EFIAPI EfiSerialPortPrint(IN CONST CHAR8 *Format, ...);
