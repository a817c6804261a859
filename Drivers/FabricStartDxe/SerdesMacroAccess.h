// What the two SerDes macro initialisations (older generation: TarnSerdes.h,
// newer: BrakSerdes.h) share: the notation they are written in over the
// SerDes access library, the lane orders, the bounded status polls, the
// firmware download and start-up, the clock-slice PLL power-up and the
// lanes' transmit swing.
//
// Notation, for one macro M:
//   M.R (n)                  slice register index n (16 bits)
//   M.Field (n, High, Low, v) bits High:Low of R(n) := v (read-modify-write)
//   M.Bit (n, b, v)          bit b of R(n) := v
//   M.Bits (n, High, Low, v) every bit High..Low of R(n) := v (0 or 1)
//   M.C (c, v)               control register c := v (32 bits)
//   D (L, r)                 the index of data-slice register r of lane L
//   W (L, k)                 the index of calibration-API word k of lane L
// A field value too wide for its field is refused by the access library
// ("val:0x%x invalid\n") and writes nothing.

#pragma once

#include <Uefi.h>

#include <Library/SerdesAccessLib.h>

// Data-slice register r of lane L: index 0x4000 + 0x200 x L + r.
constexpr UINT32 D(UINT32 Lane, UINT32 Reg) { return 0x4000 + 0x200 * Lane + Reg; }
// Calibration-API word k (0..6) of lane L, at the top of the
// microcontroller RAM: index 0x1FFC2 - 36 x L + 2k.
constexpr UINT32 W(UINT32 Lane, UINT32 Word) { return 0x1FFC2 - 36 * Lane + 2 * Word; }

// The microcontroller's run control (bit 0) and the calibration done flag
// (bit 15 of the last API word).
constexpr UINT32 mSerdesRunControl = 0x3FFF0;
constexpr UINT32 mSerdesRunBit = 0;
constexpr UINT32 mSerdesDoneFlag = 0x1FFFE;
constexpr UINT32 mSerdesDoneBit = 15;
// The microcontroller's error status: bit 10 a two-bit SRAM ECC error,
// bit 11 a ROM parity error; the address of the SRAM error.
constexpr UINT32 mSerdesErrorStatus = 0x3FFF2;
constexpr UINT32 mSerdesSramEccBit = 10;
constexpr UINT32 mSerdesRomParityBit = 11;
constexpr UINT32 mSerdesErrorAddress = 0x3FFE6;
// The microcontroller RAM, and where a firmware image goes in it.
constexpr UINT32 mSerdesRamBase = 0x10000;
constexpr UINT32 mSerdesImageBase = 0x18000;
// The clock-slice calibration API control words.
constexpr UINT32 mSerdesCsApiControl = 0x1FFE6;
constexpr UINT32 mSerdesCsApiSelect = 0x1FFE8;
// The clock-slice status: bit 9 of 392 shows the lock; on a newer macro
// whose clock mode reads 1, bit 0 of 476 does.
constexpr UINT32 mSerdesCsStatus = 392;
constexpr UINT32 mSerdesCsStatusLockBit = 9;
constexpr UINT32 mSerdesCsStatusAlternate = 476;
constexpr UINT32 mSerdesCsStatusAlternateLockBit = 0;
// The newer generation chooses between the two lock bits by this word's
// low five bits, read as a slice register, although the presets write the
// control word of the same number (C(0x2000)).
constexpr UINT32 mSerdesClockModeIndex = 0x2000;
// PLL power words, bit 15 each.
constexpr UINT32 mSerdesPll0Power = 16;
constexpr UINT32 mSerdesPll1Power = 34;
constexpr UINT32 mSerdesPllPowerBit = 15;
// Control words: lane reset, clock-slice power.
constexpr UINT32 mSerdesCtrlLaneResetSet = 0x500;
constexpr UINT32 mSerdesCtrlLaneResetEnable = 0x504;
constexpr UINT32 mSerdesCtrlLaneReleaseSet = 0x508;
constexpr UINT32 mSerdesCtrlLaneReleaseEnable = 0x50C;

// Polls: each status the routines wait for is read a bounded number of
// times; a bit seen on any of the permitted reads, the last included,
// counts as seen.
constexpr UINT32 mSerdesPowerReads = 50;
constexpr UINT32 mSerdesCalibrationReads = 1000;
constexpr UINTN mSerdesCalibrationPollUs = 1000;

// One macro, as an initialisation routine addresses it.
struct SERDES_MACRO {
  UINT32 Socket;
  UINT32 Macro;
  CONST SERDES_MACRO_INFO *Info;

  UINT16 R(UINT32 Index) const { return SerdesRegRead16(Socket, Macro, Index); }
  VOID SetR(UINT32 Index, UINT16 Value) const { SerdesRegWrite16(Socket, Macro, Index, Value); }
  VOID Field(UINT32 Index, UINT32 High, UINT32 Low, UINT32 Value) const {
    SerdesWriteRegBits(Socket, Macro, Index, High, Low, Value);
  }
  VOID Bit(UINT32 Index, UINT32 BitNumber, UINT32 Value) const {
    Field(Index, BitNumber, BitNumber, Value != 0 ? 1 : 0);
  }
  VOID Bits(UINT32 Index, UINT32 High, UINT32 Low, UINT32 Value) const {
    Field(Index, High, Low, Value != 0 ? (1U << (High - Low + 1)) - 1 : 0);
  }
  UINT32 FieldOf(UINT32 Index, UINT32 High, UINT32 Low) const {
    return SerdesReadRegBits(Socket, Macro, Index, High, Low);
  }
  BOOLEAN IsSet(UINT32 Index, UINT32 BitNumber) const {
    return ((R(Index) >> BitNumber) & 1) != 0 ? TRUE : FALSE;
  }
  VOID C(UINT32 Offset, UINT32 Value) const { SerdesMacroCtrlWrite(Socket, Macro, Offset, Value); }

  UINT32 LaneCount() const { return Info->LaneCount; }
  VOID Run(BOOLEAN On) const { Bit(mSerdesRunControl, mSerdesRunBit, On); }
};

// The macro of (Socket, Macro); FALSE, after a log line, when there is
// none.
BOOLEAN SerdesMacroOf(IN UINT32 Socket, IN UINT32 Macro, OUT SERDES_MACRO *Target);

// The order in which a macro's lanes are walked: 4, 5, 6, 7, 3, 2, 1, 0 on
// an eight-lane macro, 0, 1, 2, 3 on a four-lane one.
struct SERDES_LANE_ORDER {
  UINT32 Count;
  UINT8 Lane[8];
};
CONST SERDES_LANE_ORDER *SerdesLaneOrder(IN UINT32 LaneCount);

// How a poll spaces its reads.
enum class SERDES_POLL : UINT8 {
  WaitThenRead,  // wait, read; the first read comes after a wait
  ReadThenWait,  // read, and wait before the next read
};

// Reads bit BitNumber of R(Index) up to Reads times, DelayUs apart; TRUE
// on the first read that shows it set. LastBit, when given, gets the bit
// as last read.
BOOLEAN SerdesPollBit(IN CONST SERDES_MACRO &M, IN UINT32 Index, IN UINT32 BitNumber, IN UINT32 Reads,
                      IN UINTN DelayUs, IN SERDES_POLL Order, OUT UINT32 *LastBit = NULL);

// The done flag: wait 1 ms, read, at most 1000 reads.
BOOLEAN SerdesPollDone(IN CONST SERDES_MACRO &M);

// Where the clock-slice lock shows: bit 9 of R(392), or on the newer
// generation bit 0 of R(476) when R(0x2000) & 0x1F, read once, is 1.
enum class SERDES_LOCK_SOURCE : UINT8 { Older, Newer };
BOOLEAN SerdesPollLock(IN CONST SERDES_MACRO &M, IN SERDES_LOCK_SOURCE Source, IN UINTN DelayUs,
                       IN SERDES_POLL Order, OUT UINT32 *LastBit = NULL);

// Sets (On) or clears the output bits of a PLL: bits 13 and 5 of R(28)
// and bit 5 of R(30) for PLL0, bits 13 and 5 of R(46) and bit 5 of R(48)
// for PLL1.
VOID SerdesPllOutputs(IN CONST SERDES_MACRO &M, IN UINT32 Pll, IN BOOLEAN On);

// Clears bits 10, 9, 12 and 11 of R(68), in that order, before the PLLs
// are set up.
VOID SerdesClearPllReference(IN CONST SERDES_MACRO &M);

// Clears the run bit and writes Words words of Image to R(0x18000 + 2k),
// waiting 1 us after each.
VOID SerdesFirmwareWrite(IN CONST SERDES_MACRO &M, IN CONST UINT16 *Image, IN UINT32 Words);
// The start-up words after a download: bits 10 and 11 of R(0x3FFF2)
// cleared, R(0x3FFF4) |= 0xC00, bits 3, 2, 1, 0 of R(0x3FFFE) set in that
// order, bit 4 of R(0x3FFFE) cleared.
VOID SerdesFirmwareStart(IN CONST SERDES_MACRO &M);

// The clock-slice PLL power-up both generations run, with what differs:
// where the lock shows, the time-out message (given the last lock bit
// read), and the two bits of D(L, 0x100) the lanes get (LaneOnBit := 1,
// LaneBothBit := Both). 0 or 2.
struct SERDES_PLL_POWER_UP_FORM {
  SERDES_LOCK_SOURCE LockSource;
  CONST CHAR8 *TimeoutMessage;
  UINT32 LaneOnBit;
  UINT32 LaneBothBit;
};
UINT32 SerdesCsPllPowerUp(IN CONST SERDES_MACRO &M, IN UINT32 Both, IN CONST SERDES_PLL_POWER_UP_FORM &Form);

// The transmit swing of a lane: 7, except on the board whose identity
// word reads 0x8534: socket 0 macro 9 lanes 0 and 2 get 6, socket 0 macro
// 2 lanes 4 and 5 get 3.
UINT32 EFIAPI GetLaneTxSwing(IN UINT32 Socket, IN UINT32 Macro, IN UINT32 Lane);

// The board identity word's value on the board with its own swing and
// equaliser settings.
#define SERDES_BOARD_IDENTITY_8534 0x8534U
