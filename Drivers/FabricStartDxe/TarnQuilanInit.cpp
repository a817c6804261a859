// The older generation's macro bring-up from reset to calibrated lanes,
// and the data-slice power-up it starts with.

#include <Uefi.h>

#include <Library/BoardAccessLib.h>
#include <Library/TimerLib.h>

#include "SerdesFirmwareImages.h"
#include "SerdesMacroAccess.h"
#include "TarnSerdes.h"

namespace {

constexpr UINT32 mCtrlClockSliceEnable = 0x2A14;
constexpr UINT32 mCtrlClockSlicePower = 0x2A18;
constexpr UINTN mClockSlicePowerStepUs = 10;
constexpr UINTN mClockSliceLockPollUs = 1000;

constexpr UINTN mReadyRecheckUs = 10;
constexpr UINTN mPowerPollUs = 1;
constexpr UINTN mReadBackFailureUs = 1;

// Macro 4 in mode 2 runs PLL1 at rate 5, and macro 4 at lane rate 5 runs
// its lanes 0 to 3 at these rates.
constexpr UINT32 mMacro4 = 4;
constexpr UINT32 mMacro4Pll1Rate = 5;
// Lanes 0 and 2 run at rate 1, lanes 1 and 3 at rate 5; lanes from 4 upwards keep the macro's
// rate.
constexpr UINT32 mMacro4LaneRates[4] = {1, 5, 1, 5};

struct TARN_RATES {
  UINT32 Pll0;
  UINT32 Pll1;
  UINT32 Lane;
};

// Any mode but 1 gets the second set of rates. Modes other than 1 and 2 are turned away later, by
// tarn_serdes_cs_init.
TARN_RATES RatesOf(IN UINT32 Mode) {
  if (Mode == 1) {
    return {TARN_RATE_MODE1_PLL0, TARN_RATE_MODE1_PLL1, TARN_RATE_MODE1_LANE};
  }
  return {TARN_RATE_PLL0, TARN_RATE_PLL1, TARN_RATE_LANE};
}

// Both lane loops of InitDataSlices go through this function, so a lane is set up and completed at
// the same rate. The size test guards the table index.
UINT32 LaneRate(IN CONST SERDES_MACRO &M, IN UINT32 Lane, IN UINT32 Rate) {
  if (M.Macro == mMacro4 && Rate == TARN_RATE_LANE && Lane < ARRAY_SIZE(mMacro4LaneRates)) {
    return mMacro4LaneRates[Lane];
  }
  return Rate;
}

// The bring-up keeps the returned pointer for both the download and the comparison, so both use
// the same image.
CONST UINT16 *ImageFor(IN UINT32 Socket) {
  return GetSocketVersionBit(Socket) == 1 ? gTarnFirmwareImage2 : gTarnFirmwareImage1;
}

// Steps 2 and 3: the clock slice's power, then its lock. 0 or 2.
UINT32 PowerClockSlice(IN CONST SERDES_MACRO &M) {
  // Both controls go to 0 first, then the enable and the power value follow with 10 microseconds
  // between steps. The lock is read before the first wait, so a slice that has locked already
  // costs no extra millisecond.
  M.C(mCtrlClockSliceEnable, 0);
  M.C(mCtrlClockSlicePower, 0);
  MicroSecondDelay(mClockSlicePowerStepUs);
  M.C(mCtrlClockSliceEnable, 1);
  MicroSecondDelay(mClockSlicePowerStepUs);
  M.C(mCtrlClockSlicePower, 3);
  if (!SerdesPollLock(M, SERDES_LOCK_SOURCE::Older, mClockSliceLockPollUs, SERDES_POLL::ReadThenWait)) {
    EfiSerialPortPrint("clock slice Power down timeout!\n");
    return 2;
  }
  return 0;
}

// Step 6: the image as downloaded, word by word. 0 or 2.
UINT32 ReadBack(IN CONST SERDES_MACRO &M, IN CONST UINT16 *Image) {
  for (UINT32 Word = 0; Word < SERDES_FIRMWARE_IMAGE_WORDS; Word++) {
    // Stops at the first word that differs. The address printed is the word number, not the
    // register index: word 3 is read at mSerdesImageBase + 6.
    UINT16 Value = M.R(mSerdesImageBase + 2 * Word);
    if (Value != Image[Word]) {
      EfiSerialPortPrint("Macro %d Download Firmware fail!!\n", M.Macro);
      EfiSerialPortPrint("Address 0x%x , Data in RAM 0x%x , Data in Firmware Database 0x%x\n", Word, Value,
                         Image[Word]);
      MicroSecondDelay(mReadBackFailureUs);
      return 2;
    }
  }
  return 0;
}

// Step 10: every lane's set-up, the calibration and each lane's
// completion. 0 or 2.
UINT32 InitDataSlices(IN CONST SERDES_MACRO &M, IN UINT32 Rate) {
  // Every lane is set up before the one calibration they share, and the completion follows it
  // because the set-up clears the inversion bits. A failed calibration returns 2 and skips the
  // completion.
  CONST SERDES_LANE_ORDER *Order = SerdesLaneOrder(M.LaneCount());
  for (UINT32 Position = 0; Position < Order->Count; Position++) {
    UINT32 Lane = Order->Lane[Position];
    tarn_serdes_ds_cfg_before_calib(M.Socket, M.Macro, Lane, LaneRate(M, Lane, Rate));
  }
  // The mask covers the same lanes as the order from SerdesLaneOrder: 0xFF for eight, 0x0F
  // otherwise.
  if (tarn_serdes_ds_calib(M.Socket, M.Macro, M.LaneCount() == 8 ? 0xFF : 0x0F) != 0) {
    EfiSerialPortPrint("[tarn_serdes_ds_init] tarn_ds_calib_by_fw fail!\n");
    return 2;
  }
  for (UINT32 Position = 0; Position < Order->Count; Position++) {
    UINT32 Lane = Order->Lane[Position];
    SerdesLanePolarityInvert(M.Socket, M.Macro, Lane, LaneRate(M, Lane, Rate));
  }
  EfiSerialPortPrint("[tarn_serdes_ds_init] tarn_serdes_ds_init ok!\n");
  return 0;
}

}  // namespace

// Runs the whole bring-up and adds 2 for each stage that fails instead of stopping there. A failed
// read-back and a failed clock slice initialisation together give 4; 0 means that no stage
// reported a failure.
UINT32 EFIAPI tarn_quilan_init(IN UINT32 Socket, IN UINT32 Macro, IN UINT32 Mode, IN UINT32 RefFlag, IN UINT32 Ssc) {
  SERDES_MACRO M;
  if (!SerdesMacroOf(Socket, Macro, &M)) {
    return 2;
  }
  UINT32 Result = 0;
  M.C(mSerdesCtrlLaneResetEnable, 1);
  M.C(mSerdesCtrlLaneReleaseEnable, 0xFFFFFFFF);

  UINT32 PowerResult = PowerClockSlice(M);
  Result += PowerResult;
  // The outputs and the lanes' power depend on a locked clock slice, so both are skipped without
  // one.
  if (PowerResult == 0) {
    SerdesPllOutputs(M, 0, TRUE);
    SerdesPllOutputs(M, 1, TRUE);
    CONST SERDES_LANE_ORDER *Order = SerdesLaneOrder(M.LaneCount());
    for (UINT32 Position = 0; Position < Order->Count; Position++) {
      if (tarn_serdes_ds_power(Socket, Macro, Order->Lane[Position]) != 0) {
        Result += 2;
        // The first lane that fails ends the loop, so the lanes add at most 2 to the result.
        break;
      }
    }
  }

  CONST UINT16 *Image = ImageFor(Socket);
  SerdesFirmwareWrite(M, Image, SERDES_FIRMWARE_IMAGE_WORDS);
  UINT32 ReadBackResult = ReadBack(M, Image);
  Result += ReadBackResult;
  SerdesFirmwareStart(M);
  if (ReadBackResult == 0) {
    EfiSerialPortPrint("Macro %d Download Firmware Success!!\n", Macro);
  }

  TARN_RATES Rates = RatesOf(Mode);
  // Must come before tarn_serdes_cs_init, which receives the PLL1 rate; the lane rate is left as
  // it was.
  if (Macro == mMacro4 && Mode == 2) {
    Rates.Pll1 = mMacro4Pll1Rate;
  }
  Result += tarn_serdes_cs_init(Socket, Macro, Mode, Ssc, Rates.Pll0, Rates.Pll1, RefFlag);

  // Written after the clock slice initialisation and before the data slices, whatever the former
  // returned.
  M.C(mSerdesCtrlLaneResetSet, 1);
  M.C(mSerdesCtrlLaneReleaseSet, 0xFFFFFFFF);

  Result += InitDataSlices(M, Rates.Lane);
  tarn_serdes_ds_cfg_after_calib(Socket, Macro, 0xFF);
  return Result;
}

// Powers up one lane: three bits are cleared, the power bit is set, and the three are set again
// once D(L, 0x13C) bit 12 reads 1. If that bit does not come up in time, they stay cleared and the
// result is 2.
UINT32 EFIAPI tarn_serdes_ds_power(IN UINT32 Socket, IN UINT32 Macro, IN UINT32 Lane) {
  SERDES_MACRO M;
  if (!SerdesMacroOf(Socket, Macro, &M)) {
    return 2;
  }
  M.Bit(D(Lane, 0x13C), 13, 0);
  M.Bit(D(Lane, 0x13E), 14, 0);
  // A lane whose power bit is already set counts as up, and the three bits below are not touched.
  if (M.IsSet(D(Lane, 0x13C), 15)) {
    return 0;
  }
  M.Bit(D(Lane, 0x106), 0, 0);
  M.Bit(D(Lane, 0xD0), 15, 0);
  M.Bit(D(Lane, 0x46), 10, 0);
  // The ready bit gets a second look after 10 microseconds; if it is still 0 the function returns
  // 2 before setting the power bit.
  if (!M.IsSet(D(Lane, 0x13E), 6)) {
    MicroSecondDelay(mReadyRecheckUs);
    if (!M.IsSet(D(Lane, 0x13E), 6)) {
      return 2;
    }
  }
  M.Bit(D(Lane, 0x13C), 15, 1);
  if (!SerdesPollBit(M, D(Lane, 0x13C), 12, mSerdesPowerReads, mPowerPollUs, SERDES_POLL::WaitThenRead)) {
    EfiSerialPortPrint("data slice %d power %s failed!\n", Lane, "up");
    return 2;
  }
  M.Bit(D(Lane, 0x106), 0, 1);
  M.Bit(D(Lane, 0xD0), 15, 1);
  M.Bit(D(Lane, 0x46), 10, 1);
  return 0;
}
