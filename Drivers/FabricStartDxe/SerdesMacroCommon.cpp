// What both SerDes macro initialisations share (SerdesMacroAccess.h).

#include <Uefi.h>

#include <Library/BootConfigBlockLib.h>
#include <Library/DebugLib.h>
#include <Library/TimerLib.h>

#include "SerdesMacroAccess.h"

namespace {

// Eight-lane macros are walked 4, 5, 6, 7 and then 3 down to 0, so position 4 is lane 3.
constexpr SERDES_LANE_ORDER mEightLaneOrder = {8, {4, 5, 6, 7, 3, 2, 1, 0}};
// Count is 4, so a walk bounded by it never reaches the four trailing zeros.
constexpr SERDES_LANE_ORDER mFourLaneOrder = {4, {0, 1, 2, 3, 0, 0, 0, 0}};

constexpr UINT32 mFirmwareControl = 0x3FFFE;
constexpr UINT32 mFirmwareOptions = 0x3FFF4;
constexpr UINT16 mFirmwareOptionBits = 0xC00;
constexpr UINTN mDownloadWordUs = 1;

constexpr UINT32 mClockModeMask = 0x1F;
constexpr UINT32 mClockModeAlternate = 1;

constexpr UINT32 mPllLockPollUs = 1;

// The bits of R(68) cleared before the PLLs are set up, in order.
constexpr UINT32 mPllReferenceBits[] = {10, 9, 12, 11};

// The output bits of the two PLLs: the word with bits 13 and 5, the word
// with bit 5.
constexpr UINT32 mPllOutputs[2][2] = {{28, 30}, {46, 48}};

}  // namespace

// Target is written only when the macro has an info entry, so a caller must test the result before
// it uses the macro.
BOOLEAN SerdesMacroOf(IN UINT32 Socket, IN UINT32 Macro, OUT SERDES_MACRO *Target) {
  CONST SERDES_MACRO_INFO *Info = GetSerdesMacroInfo(Socket, Macro);
  if (Info == NULL) {
    DEBUG((DEBUG_ERROR, "[%a] no SerDes macro %u on socket %u\n", __func__, Macro, Socket));
    return FALSE;
  }
  *Target = {Socket, Macro, Info};
  return TRUE;
}

// A lane count other than 8 gets the four-lane order, so the result is never NULL.
CONST SERDES_LANE_ORDER *SerdesLaneOrder(IN UINT32 LaneCount) {
  return LaneCount == 8 ? &mEightLaneOrder : &mFourLaneOrder;
}

// Reads the bit up to Reads times and stops at the first 1. WaitThenRead spends one delay before
// the first read, while ReadThenWait returns at once when the bit is already set but also waits
// after the last failed read. With Reads at 0 nothing is read and the result is FALSE.
BOOLEAN SerdesPollBit(IN CONST SERDES_MACRO &M, IN UINT32 Index, IN UINT32 BitNumber, IN UINT32 Reads,
                      IN UINTN DelayUs, IN SERDES_POLL Order, OUT UINT32 *LastBit) {
  UINT32 Bit = 0;
  for (UINT32 Read = 0; Read < Reads; Read++) {
    if (Order == SERDES_POLL::WaitThenRead) {
      MicroSecondDelay(DelayUs);
    }
    Bit = M.IsSet(Index, BitNumber) ? 1 : 0;
    if (Bit != 0) {
      break;
    }
    if (Order == SERDES_POLL::ReadThenWait) {
      MicroSecondDelay(DelayUs);
    }
  }
  if (LastBit != NULL) {
    *LastBit = Bit;
  }
  return Bit != 0 ? TRUE : FALSE;
}

BOOLEAN SerdesPollDone(IN CONST SERDES_MACRO &M) {
  return SerdesPollBit(M, mSerdesDoneFlag, mSerdesDoneBit, mSerdesCalibrationReads, mSerdesCalibrationPollUs,
                       SERDES_POLL::WaitThenRead);
}

// The alternate status word is used only for Newer with the low five clock mode bits equal to 1.
// The mode is sampled once, before the polling, and Older does not read it.
BOOLEAN SerdesPollLock(IN CONST SERDES_MACRO &M, IN SERDES_LOCK_SOURCE Source, IN UINTN DelayUs,
                       IN SERDES_POLL Order, OUT UINT32 *LastBit) {
  if (Source == SERDES_LOCK_SOURCE::Newer &&
      (M.R(mSerdesClockModeIndex) & mClockModeMask) == mClockModeAlternate) {
    return SerdesPollBit(M, mSerdesCsStatusAlternate, mSerdesCsStatusAlternateLockBit, mSerdesPowerReads, DelayUs,
                         Order, LastBit);
  }
  return SerdesPollBit(M, mSerdesCsStatus, mSerdesCsStatusLockBit, mSerdesPowerReads, DelayUs, Order, LastBit);
}

VOID SerdesPllOutputs(IN CONST SERDES_MACRO &M, IN UINT32 Pll, IN BOOLEAN On) {
  // A non-zero Pll selects the second row: PLL1 uses bits 13 and 5 of R(46) and bit 5 of R(48).
  CONST UINT32 *Words = mPllOutputs[Pll != 0 ? 1 : 0];
  M.Bit(Words[0], 13, On);
  M.Bit(Words[0], 5, On);
  M.Bit(Words[1], 5, On);
}

VOID SerdesClearPllReference(IN CONST SERDES_MACRO &M) {
  for (UINT32 Bit : mPllReferenceBits) {
    M.Bit(68, Bit, 0);
  }
}

// Run(FALSE) comes before the first image word, and the function returns in that state.
VOID SerdesFirmwareWrite(IN CONST SERDES_MACRO &M, IN CONST UINT16 *Image, IN UINT32 Words) {
  M.Run(FALSE);
  for (UINT32 Word = 0; Word < Words; Word++) {
    // Register indices go up by two for each 16-bit word, so Image[3] lands at mSerdesImageBase +
    // 6. ReadBack in the bring-up uses the same step, and the two must stay in line.
    M.SetR(mSerdesImageBase + 2 * Word, Image[Word]);
    MicroSecondDelay(mDownloadWordUs);
  }
}

// Clears the two error bits before the control word is touched, so that what they show later comes
// from this start. The option bits are ORed in, which keeps the rest of that word.
VOID SerdesFirmwareStart(IN CONST SERDES_MACRO &M) {
  M.Bit(mSerdesErrorStatus, mSerdesSramEccBit, 0);
  M.Bit(mSerdesErrorStatus, mSerdesRomParityBit, 0);
  M.SetR(mFirmwareOptions, (UINT16)(M.R(mFirmwareOptions) | mFirmwareOptionBits));
  // The decrement sits in the test, so the unsigned counter visits 3, 2, 1 and 0. Bit 4 is cleared
  // after them.
  for (UINT32 Bit = 4; Bit-- > 0;) {
    M.Bit(mFirmwareControl, Bit, 1);
  }
  M.Bit(mFirmwareControl, 4, 0);
}

// Powers up whichever PLL is still off. With PLL0 off, PLL1 follows only if Both is 1; with PLL0
// on, PLL1 is powered if Both is non-zero and PLL1 is off. Otherwise it returns 0 without polling
// the lock or writing a lane. The outputs of a PLL are switched off before its power bit is set
// and come on only after the lock; a timeout returns 2 first.
UINT32 SerdesCsPllPowerUp(IN CONST SERDES_MACRO &M, IN UINT32 Both, IN CONST SERDES_PLL_POWER_UP_FORM &Form) {
  BOOLEAN PowerPll1 = TRUE;
  if (!M.IsSet(mSerdesPll0Power, mSerdesPllPowerBit)) {
    SerdesPllOutputs(M, 0, FALSE);
    M.Bit(mSerdesPll0Power, mSerdesPllPowerBit, 1);
    PowerPll1 = Both == 1 ? TRUE : FALSE;
  } else if (Both == 0 || M.IsSet(mSerdesPll1Power, mSerdesPllPowerBit)) {
    return 0;
  }
  if (PowerPll1) {
    SerdesPllOutputs(M, 1, FALSE);
    M.Bit(mSerdesPll1Power, mSerdesPllPowerBit, 1);
  }

  UINT32 LastBit;
  if (!SerdesPollLock(M, Form.LockSource, mPllLockPollUs, SERDES_POLL::WaitThenRead, &LastBit)) {
    EfiSerialPortPrint(Form.TimeoutMessage, LastBit);
    return 2;
  }

  SerdesPllOutputs(M, 0, TRUE);
  if (Both == 1) {
    SerdesPllOutputs(M, 1, TRUE);
  }
  CONST SERDES_LANE_ORDER *Order = SerdesLaneOrder(M.LaneCount());
  for (UINT32 Position = 0; Position < Order->Count; Position++) {
    UINT32 Lane = Order->Lane[Position];
    M.Bit(D(Lane, 0x100), Form.LaneOnBit, 1);
    M.Bit(D(Lane, 0x100), Form.LaneBothBit, Both);
  }
  return 0;
}

// The table of exceptions holds for one board identity and socket 0; other lanes get 7.
// SerdesLanePolarityInvert writes the result to a four-bit field, so a new value must stay within
// 0 to 15.
UINT32 EFIAPI GetLaneTxSwing(IN UINT32 Socket, IN UINT32 Macro, IN UINT32 Lane) {
  if (BootConfigRead(BootConfigBoardIdentity) == SERDES_BOARD_IDENTITY_8534 && Socket == 0) {
    if (Macro == 9 && (Lane == 0 || Lane == 2)) {
      return 6;
    }
    if (Macro == 2 && (Lane == 4 || Lane == 5)) {
      return 3;
    }
  }
  return 7;
}
