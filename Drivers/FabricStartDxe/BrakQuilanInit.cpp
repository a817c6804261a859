// The newer generation's macro bring-up: the parameter set, power, the
// calibration firmware, the PLLs, the firmware's calibrations with their
// recovery, the lanes, and the adaptation firmware at the end.

#include <Uefi.h>

#include <Library/BoardAccessLib.h>
#include <Library/IoLib.h>
#include <Library/TimerLib.h>

#include "BrakSerdes.h"
#include "BrakTables.h"
#include "SerdesMacroAccess.h"

namespace {

// The 32-bit word of the socket's PCIe subsystem control block that the
// newer macros' bring-up sets (socket 0's address).
constexpr UINT64 mPcieSubctrlSerdesWord = 0x148070110ULL;
constexpr UINT32 mPcieSubctrlSerdesValue = 0xF0F;

constexpr UINT32 mCtrlClockSlicePower = 0x2A18;
constexpr UINT32 mCtrlClockSliceReset = 0x2A1C;
constexpr UINTN mClockSlicePowerStepUs = 5;
constexpr UINTN mClockSliceLockPollUs = 1000;
constexpr UINTN mClockSliceCalibrationStartUs = 1000;

// The calibration API's control words beside R(0x1FFE6) and R(0x1FFE8).
constexpr UINT32 mApiTiming = 0x1FFEA;
constexpr UINT32 mApiSelect = 0x1FFEC;
constexpr UINT32 mApiOptions = 0x1FFEE;
constexpr UINT16 mApiSelectTime = 10000;
constexpr UINT16 mApiTimingValue = 15625;
constexpr UINT32 mApiRequestBit = 15;
constexpr UINT32 mApiLaneBlocks = 8;
constexpr UINT32 mLaneRequestBit = 7;

// The parameter-choice words that pick the A set.
constexpr UINT16 mSetAChoices[] = {2, 3, 7, 9};

// What a calibration came to.
enum class CALIBRATION : UINT8 { Done, Recovered, Failed };

CONST BRAK_PARAMETER_SET *ModeSetOf(IN UINT32 Socket, IN UINT32 Macro) {
  UINT16 Choice = BootConfigReadAt<UINT16>(BootConfigBrakParameterChoice.Offset + 2 * Socket);
  BOOLEAN SetA = FALSE;
  for (UINT16 Candidate : mSetAChoices) {
    if (Choice == Candidate) {
      SetA = TRUE;
    }
  }
  return BrakModeSet(Socket, Macro, SetA);
}

// Steps 3 to 5: the clock slice's power and lock, then the data slices.
VOID PowerUp(IN CONST SERDES_MACRO &M) {
  M.C(mCtrlClockSlicePower, 0);
  M.C(mCtrlClockSliceReset, 0);
  MicroSecondDelay(mClockSlicePowerStepUs);
  M.C(mCtrlClockSlicePower, 1);
  MicroSecondDelay(mClockSlicePowerStepUs);
  M.C(mCtrlClockSliceReset, 2);
  MicroSecondDelay(mClockSlicePowerStepUs);
  M.C(mCtrlClockSliceReset, 3);
  if (!SerdesPollLock(M, SERDES_LOCK_SOURCE::Newer, mClockSliceLockPollUs, SERDES_POLL::WaitThenRead)) {
    EfiSerialPortPrint("clock slice Power down timeout!\n");
    return;
  }
  SerdesPllOutputs(M, 0, TRUE);
  SerdesPllOutputs(M, 1, TRUE);
  CONST SERDES_LANE_ORDER *Order = SerdesLaneOrder(M.LaneCount());
  for (UINT32 Position = 0; Position < Order->Count; Position++) {
    UINT32 Lane = Order->Lane[Position];
    if (brak_serdes_ds_power(M.Socket, M.Macro, Lane) != 0) {
      EfiSerialPortPrint("macro%d brak_serdes_ds_power fail i = %d\n", M.Macro, Lane);
      return;
    }
  }
}

// Step 8: the PLLs by the macro's PllSelect (0 or 3). FALSE after the
// failure's messages.
BOOLEAN SetUpPlls(IN CONST SERDES_MACRO &M, IN CONST BRAK_PARAMETER_SET &Set) {
  CONST CHAR8 *Failure = NULL;
  if (M.Info->PllSelect == 0) {
    if (brak_serdes_cs_pll_power_up(M.Socket, M.Macro, 0) != 0) {
      Failure = "[serdes_cs_cfg_before_calib]:pll0 power up fail!\n";
    } else if (brak_serdes_cs_pll_power_down(M.Socket, M.Macro, 1) != 0) {
      Failure = "[serdes_cs_cfg_before_calib]:pll1 Power down fail!\n";
    } else {
      brak_serdes_cs_cfg_pll0(M.Socket, M.Macro, Set.Pair[BRAK_SET_PLL0].Rate);
    }
  } else if (brak_serdes_cs_pll_power_up(M.Socket, M.Macro, 1) != 0) {
    Failure = "[serdes_cs_cfg_before_calib]:pll0 and pll1 power up fail!\n";
  } else {
    brak_serdes_cs_cfg_pll0(M.Socket, M.Macro, Set.Pair[BRAK_SET_PLL0].Rate);
    brak_serdes_cs_cfg_pll1(M.Socket, M.Macro, Set.Pair[BRAK_SET_PLL1].Rate);
  }
  if (Failure != NULL) {
    EfiSerialPortPrint(Failure);
    EfiSerialPortPrint("brak_serdes_cs_cfg_before_calib fail!\n");
    return FALSE;
  }
  return TRUE;
}

// The start of every calibration's API set-up: the run bit cleared, the
// timing words, bits 11 to 9 of R(0x1FFE6), bit 1 of R(0x1FFEE).
VOID StartApiSetUp(IN CONST SERDES_MACRO &M) {
  M.Run(FALSE);
  M.SetR(mSerdesCsApiSelect, mApiSelectTime);
  M.SetR(mApiTiming, mApiTimingValue);
  M.Bit(mSerdesCsApiControl, 11, 1);
  M.Bit(mSerdesCsApiControl, 10, 0);
  M.Bit(mSerdesCsApiControl, 9, M.Info->PllSelect != 0 ? 1 : 0);
  M.Bit(mApiOptions, 1, 0);
}

// The done flag after the run bit was set, then the run bit cleared; on a
// time-out the recovery and a second poll.
CALIBRATION FinishCalibration(IN CONST SERDES_MACRO &M) {
  BOOLEAN Done = SerdesPollDone(M);
  M.Run(FALSE);
  if (Done) {
    return CALIBRATION::Done;
  }
  if (brak_serdes_rom_sram_check(M.Socket, M.Macro) == 0 && SerdesPollDone(M)) {
    return CALIBRATION::Recovered;
  }
  return CALIBRATION::Failed;
}

// Step 9, on a macro with the service slice. FALSE when it failed.
BOOLEAN CalibrateServiceSlice(IN CONST SERDES_MACRO &M) {
  StartApiSetUp(M);
  M.Bits(mApiSelect, 13, 3, 1);
  M.Bits(mApiSelect, 2, 0, 0);
  M.Bit(mSerdesCsApiControl, mApiRequestBit, 1);
  M.Run(TRUE);
  switch (FinishCalibration(M)) {
    case CALIBRATION::Done:
      M.Bit(mSerdesCsApiControl, mApiRequestBit, 0);
      EfiSerialPortPrint("service slice calibration success!\n");
      return TRUE;
    case CALIBRATION::Recovered:
      EfiSerialPortPrint("serviceslice calibration success!\n");
      M.Bit(mSerdesCsApiControl, mApiRequestBit, 0);
      return TRUE;
    case CALIBRATION::Failed:
      break;
  }
  EfiSerialPortPrint("serviceslice calibration timeout!\n");
  EfiSerialPortPrint("%s fail!\n", "brak_serdes_cs_init");
  return FALSE;
}

// Four registers a line, each line led by its first register's ordinal in
// the section.
VOID DumpSection(IN CONST SERDES_MACRO &M, IN CONST CHAR8 *Name, IN UINT32 First, IN UINT32 Count) {
  EfiSerialPortPrint("%a:", Name);
  for (UINT32 Ordinal = 0; Ordinal < Count; Ordinal += 4) {
    UINT32 Index = First + 2 * Ordinal;
    EfiSerialPortPrint("\n%a%02d: 0x%04x 0x%04x 0x%04x 0x%04x", Name, Ordinal, M.R(Index), M.R(Index + 2),
                       M.R(Index + 4), M.R(Index + 6));
  }
}

// The clock slice's registers, its debug registers, the microcontroller's
// control words and the clock-slice API words.
VOID DumpClockSlice(IN CONST SERDES_MACRO &M) {
  EfiSerialPortPrint("macro%d :", M.Macro);
  DumpSection(M, "CS", 0, 64);
  DumpSection(M, "CSDBG", 384, 64);
  DumpSection(M, "CP", 0x3FFE0, 16);
  DumpSection(M, "CSAPI", mSerdesCsApiControl, 12);
  EfiSerialPortPrint("\n");
}

// Step 10.
VOID CalibrateClockSlice(IN CONST SERDES_MACRO &M) {
  StartApiSetUp(M);
  M.Bits(mApiSelect, 13, 9, M.Info->PllSelect == 0 ? 1 : 0);
  M.Bits(mApiSelect, 8, 3, 0);
  M.Bits(mApiSelect, 2, 0, 1);
  M.Bit(mSerdesCsApiControl, mApiRequestBit, 1);
  M.Run(TRUE);
  MicroSecondDelay(mClockSliceCalibrationStartUs);
  switch (FinishCalibration(M)) {
    case CALIBRATION::Done:
      M.Bit(mSerdesCsApiControl, mApiRequestBit, 0);
      EfiSerialPortPrint("brak serdes cs init ok!\n");
      return;
    case CALIBRATION::Recovered:
      EfiSerialPortPrint("Clockslice calibration success!\n");
      M.Bit(mSerdesCsApiControl, mApiRequestBit, 0);
      EfiSerialPortPrint("brak serdes cs init ok!\n");
      return;
    case CALIBRATION::Failed:
      break;
  }
  EfiSerialPortPrint("XXXXClockslice calibration timeout!\n");
  DumpClockSlice(M);
  EfiSerialPortPrint("Clockslice calibration timeout!\n");
  EfiSerialPortPrint("brak_serdes_cs_calib_by_fw fail!\n");
}

// Step 13: every lane's set-up. FALSE at the first lane that failed.
BOOLEAN SetUpLanes(IN CONST SERDES_MACRO &M, IN CONST BRAK_PARAMETER_SET &Set) {
  CONST SERDES_LANE_ORDER *Order = SerdesLaneOrder(M.LaneCount());
  for (UINT32 Position = 0; Position < Order->Count; Position++) {
    UINT32 Lane = Order->Lane[Position];
    CONST BRAK_PAIR &Pair = Set.Pair[BRAK_SET_FIRST_LANE + Lane];
    if (brak_serdes_get_zero_squelch(M.Socket, M.Macro, Lane, Pair.Rate, Pair.Extra) != 0) {
      EfiSerialPortPrint("%s ds[%d] cfg before calib fail!\n", "brak_serdes_ds_init", Lane);
      return FALSE;
    }
  }
  return TRUE;
}

// Step 14. Every one of the eight API lane blocks takes part, also on a
// four-lane macro (the blocks all lie in the API area).
VOID CalibrateDataSlices(IN CONST SERDES_MACRO &M, IN CONST BRAK_PARAMETER_SET &Set) {
  StartApiSetUp(M);
  M.Field(mSerdesCsApiControl, 7, 4, M.Info->ServiceSlice == 1 ? 0 : 4);
  for (UINT32 Lane = 0; Lane < mApiLaneBlocks; Lane++) {
    M.Field(W(Lane, 0), 1, 0, 3);
    M.Bits(W(Lane, 2), 15, 12, 0);
    M.Bit(W(Lane, 2), 11, 1);
    M.Bits(W(Lane, 2), 10, 2, 0);
    M.Bit(W(Lane, 2), 0, 0);
    M.Bits(W(Lane, 3), 15, 14, 0);
    M.Bits(W(Lane, 3), 13, 12, 1);
    M.Bit(W(Lane, 2), 1, 0);
    M.Bits(W(Lane, 3), 11, 10, 0);
    M.Bit(W(Lane, 3), 9, 1);
    M.Bit(W(Lane, 0), mLaneRequestBit, 1);
  }
  M.Run(TRUE);
  CALIBRATION Result = FinishCalibration(M);
  if (Result == CALIBRATION::Failed) {
    EfiSerialPortPrint("data slice calibration timeout!\n");
    EfiSerialPortPrint("[brak_serdes_ds_calib_by_fw] fail!\n");
    return;
  }
  if (Result == CALIBRATION::Recovered) {
    EfiSerialPortPrint("data slice calibration success!\n");
  }
  for (UINT32 Lane = 0; Lane < mApiLaneBlocks; Lane++) {
    M.Bit(W(Lane, 0), mLaneRequestBit, 0);
  }
  CONST SERDES_LANE_ORDER *Order = SerdesLaneOrder(M.LaneCount());
  for (UINT32 Position = 0; Position < Order->Count; Position++) {
    UINT32 Lane = Order->Lane[Position];
    brak_serdes_ds_rate_flag(M.Socket, M.Macro, Lane, Set.Pair[BRAK_SET_FIRST_LANE + Lane].Rate);
  }
  EfiSerialPortPrint("brak_serdes_ds_init ok!\n");
}

// Steps 7 to 11: the PLLs and the calibrations of the clock slice.
VOID InitClockSlice(IN CONST SERDES_MACRO &M, IN CONST BRAK_PARAMETER_SET &Set) {
  if (M.Info->PllSelect != 0 && M.Info->PllSelect != 3) {
    EfiSerialPortPrint("pll select fail!\n");
    return;
  }
  SerdesClearPllReference(M);
  if (!SetUpPlls(M, Set)) {
    return;
  }
  if (M.Info->ServiceSlice == 1 && !CalibrateServiceSlice(M)) {
    return;
  }
  CalibrateClockSlice(M);
}

}  // namespace

UINT32 EFIAPI brak_quilan_init(IN UINT32 Socket, IN UINT32 Macro, IN UINT32 Mode, IN UINT32 Rate) {
  SERDES_MACRO M;
  if (!SerdesMacroOf(Socket, Macro, &M)) {
    return 2;
  }
  CONST BRAK_PARAMETER_SET *Set;
  if (Mode != 0) {
    Set = ModeSetOf(Socket, Macro);
    if (Set == NULL) {
      return 2;
    }
  } else {
    Set = BrakRateSet(Rate);
    if (Set == NULL) {
      EfiSerialPortPrint("%s not supported %d\n", "brak_quilan_init", Rate);
      return 2;
    }
  }

  MmioWrite32((UINTN)(GetSocketBase(Socket) + mPcieSubctrlSerdesWord), mPcieSubctrlSerdesValue);
  M.C(mSerdesCtrlLaneResetEnable, 1);
  M.C(mSerdesCtrlLaneReleaseEnable, 0xFFFFFFFF);

  PowerUp(M);
  brak_serdes_fw_download(Socket, Macro, 0, 0);
  InitClockSlice(M, *Set);

  M.C(mSerdesCtrlLaneResetSet, 1);
  M.C(mSerdesCtrlLaneReleaseSet, 0xFFFFFFFF);
  if (SetUpLanes(M, *Set)) {
    CalibrateDataSlices(M, *Set);
  }

  brak_serdes_fw_download(Socket, Macro, 0, 1);
  return 0;
}
