// The older generation's clock slice: PLL power, the PLL words by rate and
// the firmware's clock-slice calibration.

#include <Uefi.h>

#include "SerdesMacroAccess.h"
#include "TarnSerdes.h"

namespace {

// PLL0 words by rate: R(0) bit 14 takes RefFlag; the fields of R(0) and
// R(2), then the values of R(20) bits 7:4 and R(22) bits 15:11.
struct TARN_PLL0_ROW {
  // Both ends of the rate range are inclusive, so the row 5 to 7 also serves rate 6.
  UINT32 FirstRate;
  UINT32 LastRate;
  UINT32 R2Bits6To5;
  UINT32 R0Bits10To9;
  UINT32 R0Bits12To11;
  UINT32 R0Bits8To4;
  UINT32 R0Bits3To0;
  UINT32 R2Bits13To10;
  UINT32 V20;
  UINT32 V22;
};

// Rates 3, 4 and 8 match no row. They leave R(0) and R(2) alone and take the default values for
// R(20) and R(22), which equal those of the row 5 to 7.
constexpr TARN_PLL0_ROW mPll0Rows[] = {
    {1, 2, 1, 1, 1, 9, 8, 1, 10, 3},
    {5, 7, 1, 2, 0, 11, 10, 0, 15, 20},
};
// R(20) and R(22) for a rate without a row.
constexpr UINT32 mPll0OtherV20 = 15;
constexpr UINT32 mPll0OtherV22 = 20;

// PLL1 words by rate: the fields of R(6) and R(8).
struct TARN_PLL1_ROW {
  UINT32 Rate;
  UINT32 R6Bits10To9;
  UINT32 R6Bits12To11;
  UINT32 R6Bits8To4;
  UINT32 R6Bits3To0;
  UINT32 R8Bits3To2;
};

// Rates are matched exactly here, unlike the ranges of PLL0, so each supported rate needs its own
// row.
constexpr TARN_PLL1_ROW mPll1Rows[] = {
    {3, 0, 1, 15, 14, 2},
    {4, 0, 1, 15, 14, 2},
    {5, 2, 0, 11, 10, 0},
    {8, 0, 1, 11, 10, 0},
};
// R(40) bits 15:11 by the macro's PllSelect.
constexpr UINT32 mPll1R40PllSelect1 = 13;
constexpr UINT32 mPll1R40Other = 20;

// The words every PLL configuration writes whatever the rate: PLL0's
// 500, 498, 22, 20 and 504, PLL1's 508, 506, 40, 38 and 510.
struct TARN_PLL_LOOP {
  // The members hold register indices, not values; the comments beside them tell what PllLoopWords
  // writes there.
  UINT32 Control;  // bit 9 := 1, bits 11 and 12 := 0
  UINT32 Reserve;  // bit 13 := 0
  UINT32 Divider;  // bits 15:11
  UINT32 Filter;   // bits 7:4, bits 13:11 := 1
  UINT32 Lock;     // bit 8 := 0
};
constexpr TARN_PLL_LOOP mPll0Loop = {500, 498, 22, 20, 504};
constexpr TARN_PLL_LOOP mPll1Loop = {508, 506, 40, 38, 510};

// Divider comes before Filter, so the PLL0 caller passes V22 first and V20 second. Swapping them
// would still compile.
VOID PllLoopWords(IN CONST SERDES_MACRO &M, IN CONST TARN_PLL_LOOP &Loop, IN UINT32 Divider, IN UINT32 Filter) {
  M.Bit(Loop.Control, 9, 1);
  M.Bit(Loop.Reserve, 13, 0);
  M.Field(Loop.Divider, 15, 11, Divider);
  M.Bit(Loop.Control, 11, 0);
  M.Bit(Loop.Control, 12, 0);
  M.Field(Loop.Filter, 7, 4, Filter);
  M.Field(Loop.Filter, 13, 11, 1);
  M.Bit(Loop.Lock, 8, 0);
}

constexpr UINT32 mCtrlClockMode = 0x2A0C;
constexpr UINT32 mCsApiRequestBit = 15;
constexpr UINT32 mLaneCsRequestBit = 15;

// Older makes the lock poll read the main status word whatever the clock mode.
constexpr SERDES_PLL_POWER_UP_FORM mPllPowerUpForm = {SERDES_LOCK_SOURCE::Older,
                                                     "cs pll power up timeout ret = %x!\n", 8, 7};

// Steps 6 to 10: the calibration request, the run, the done flag. TRUE
// when it finished.
BOOLEAN CalibrateClockSlice(IN CONST SERDES_MACRO &M) {
  // The request bits are set up between Run(FALSE) and Run(TRUE), and are dropped again after the
  // second Run(FALSE).
  M.Run(FALSE);
  M.Bits(mSerdesCsApiSelect, 13, 3, 0);
  // The low select bits are 0 for service slice 1 and 1 for any other.
  M.Bits(mSerdesCsApiSelect, 1, 0, M.Info->ServiceSlice == 1 ? 0 : 1);
  for (UINT32 Lane = 0; Lane < M.LaneCount(); Lane++) {
    M.Field(W(Lane, 0), 13, 12, 0);
    M.Bit(W(Lane, 0), 4, 0);
    M.Bit(W(Lane, 0), 3, 0);
    M.Field(W(Lane, 0), 1, 0, 1);
    // The lane requests are raised before the macro's own request bit, so the lane words are
    // complete when the run begins.
    M.Bit(W(Lane, 1), mLaneCsRequestBit, 1);
  }
  M.Bit(mSerdesCsApiControl, mCsApiRequestBit, 1);
  M.Run(TRUE);
  // The result is held until the requests have been cleared, so a timeout leaves none of them set.
  BOOLEAN Done = SerdesPollDone(M);
  M.Run(FALSE);
  M.Bit(mSerdesCsApiControl, mCsApiRequestBit, 0);
  for (UINT32 Lane = 0; Lane < M.LaneCount(); Lane++) {
    M.Bit(W(Lane, 1), mLaneCsRequestBit, 0);
  }
  return Done;
}

}  // namespace

// Brings the clock slice up in a fixed order: reference bits, PLL power, rate words, firmware
// calibration, closing words. The first failure returns 2 and does not undo the earlier writes.
// Ssc is handed on, but both PLL configuration functions ignore it.
UINT32 EFIAPI tarn_serdes_cs_init(IN UINT32 Socket, IN UINT32 Macro, IN UINT32 Mode, IN UINT32 Ssc,
                                  IN UINT32 Pll0Rate, IN UINT32 Pll1Rate, IN UINT32 RefFlag) {
  SERDES_MACRO M;
  if (!SerdesMacroOf(Socket, Macro, &M)) {
    return 2;
  }
  // The mode is tested before the first register write, so a rejected mode leaves the macro as it
  // was.
  if (Mode != 1 && Mode != 2) {
    EfiSerialPortPrint("pll select fail!\n");
    return 2;
  }
  SerdesClearPllReference(M);
  M.Field(98, 14, 8, 16);

  if (tarn_serdes_cs_pll_power_up(Socket, Macro, 1) != 0) {
    EfiSerialPortPrint("[serdes_cs_cfg_before_calib]:pll0 and pll1 power up fail!\n");
    EfiSerialPortPrint("tarn_serdes_cs_cfg_before_calib fail!\n");
    return 2;
  }
  // These two return nothing: a rate without a row does not stop the initialisation, which goes on
  // to calibrate with the loop words alone.
  tarn_serdes_cs_cfg_before_calib_pll0_ssc(Socket, Macro, Pll0Rate, Ssc, RefFlag);
  tarn_serdes_cs_cfg_before_calib_pll1_ssc(Socket, Macro, Pll1Rate, Ssc, RefFlag);

  M.Field(12, 3, 2, 0);
  for (UINT32 Lane = 0; Lane < M.LaneCount(); Lane++) {
    // This value holds for the clock slice calibration; tarn_serdes_ds_cfg_before_calib later
    // replaces the same field with 59 or 79.
    M.Field(D(Lane, 0x126), 14, 8, 16);
  }

  if (!CalibrateClockSlice(M)) {
    EfiSerialPortPrint("clock slice calibration timeout!\n");
    EfiSerialPortPrint("tarn_serdes_cs_calib_by_fw fail!\n");
    return 2;
  }

  // Reached only when the done flag was seen; a timeout leaves these words unwritten.
  M.C(mCtrlClockMode, 0);
  M.Bit(12, 13, 1);
  M.Bit(12, 15, 0);
  M.Bit(12, 14, 1);
  M.Field(12, 1, 0, 1);
  M.Field(12, 3, 2, 0);
  M.Bit(12, 12, 1);
  M.Bit(494, 14, 1);
  M.Bit(494, 11, 1);
  return 0;
}

// Returns 0 when the PLLs locked or were already on, and 2 for an unknown macro or a lock timeout.
UINT32 EFIAPI tarn_serdes_cs_pll_power_up(IN UINT32 Socket, IN UINT32 Macro, IN UINT32 Both) {
  SERDES_MACRO M;
  if (!SerdesMacroOf(Socket, Macro, &M)) {
    return 2;
  }
  return SerdesCsPllPowerUp(M, Both, mPllPowerUpForm);
}

// Writes R(0) and R(2) from the matching row, then the loop words for any rate. Rate 6 gives
// fields 0, 2, 11 and 10 in R(0), so its bits 12:0 become 0x4BA, and RefFlag adds 0x4000.
VOID EFIAPI tarn_serdes_cs_cfg_before_calib_pll0_ssc(IN UINT32 Socket, IN UINT32 Macro, IN UINT32 Rate,
                                                     IN UINT32 Ssc, IN UINT32 RefFlag) {
  (VOID)Ssc;
  SERDES_MACRO M;
  if (!SerdesMacroOf(Socket, Macro, &M)) {
    return;
  }
  UINT32 V20 = mPll0OtherV20;
  UINT32 V22 = mPll0OtherV22;
  for (CONST TARN_PLL0_ROW &Row : mPll0Rows) {
    if (Rate < Row.FirstRate || Rate > Row.LastRate) {
      continue;
    }
    M.Bit(0, 14, RefFlag);
    M.Field(2, 6, 5, Row.R2Bits6To5);
    M.Field(0, 10, 9, Row.R0Bits10To9);
    M.Field(0, 12, 11, Row.R0Bits12To11);
    M.Field(0, 8, 4, Row.R0Bits8To4);
    M.Field(0, 3, 0, Row.R0Bits3To0);
    M.Field(2, 13, 10, Row.R2Bits13To10);
    M.Bit(2, 9, 0);
    M.Field(2, 3, 2, 0);
    M.Field(2, 1, 0, 0);
    V20 = Row.V20;
    V22 = Row.V22;
    break;
  }
  PllLoopWords(M, mPll0Loop, V22, V20);
}

// Here RefFlag goes to bit 15, not bit 14. Rate 5 makes R(6) 0x24BA, or 0xA4BA with RefFlag 1. An
// unknown rate is reported and skips R(6) and R(8), yet the loop words are still written.
VOID EFIAPI tarn_serdes_cs_cfg_before_calib_pll1_ssc(IN UINT32 Socket, IN UINT32 Macro, IN UINT32 Rate,
                                                     IN UINT32 Ssc, IN UINT32 RefFlag) {
  (VOID)Ssc;
  SERDES_MACRO M;
  if (!SerdesMacroOf(Socket, Macro, &M)) {
    return;
  }
  CONST TARN_PLL1_ROW *Found = NULL;
  for (CONST TARN_PLL1_ROW &Row : mPll1Rows) {
    if (Row.Rate == Rate) {
      Found = &Row;
      break;
    }
  }
  if (Found == NULL) {
    EfiSerialPortPrint("type not support,type is %x\n", Rate);
  } else {
    M.Field(6, 10, 9, Found->R6Bits10To9);
    M.Field(6, 12, 11, Found->R6Bits12To11);
    M.Field(6, 8, 4, Found->R6Bits8To4);
    M.Field(6, 3, 0, Found->R6Bits3To0);
    M.Field(8, 3, 2, Found->R8Bits3To2);
    M.Bit(6, 15, RefFlag);
    M.Field(6, 14, 13, 1);
    M.Field(8, 13, 10, 0);
    M.Bit(8, 9, 0);
    M.Field(8, 1, 0, 0);
  }
  // The divider depends on the macro's PllSelect and not on the rate, and the filter value is 15
  // in both cases.
  PllLoopWords(M, mPll1Loop, M.Info->PllSelect == 1 ? mPll1R40PllSelect1 : mPll1R40Other, 15);
}
