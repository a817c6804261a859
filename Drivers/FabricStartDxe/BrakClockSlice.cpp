// The newer generation's clock-slice PLLs: power up and down, and the PLL
// words from the rate table.

#include <Uefi.h>

#include "BrakSerdes.h"
#include "BrakTables.h"
#include "SerdesMacroAccess.h"

namespace {

// Turns the clock slice's two PLLs on and off and writes their rate words. Each entry point first
// resolves socket and macro to a SERDES_MACRO; when that fails, the power calls return 2 and the
// configuration calls write nothing. Power-up goes through the shared SerdesCsPllPowerUp with the
// form below, while power-down has its own sequence here. Both configuration calls end in
// ConfigurePll and differ only in the word layout they pass; the bring-up makes them after the
// PLLs have power.
constexpr SERDES_PLL_POWER_UP_FORM mPllPowerUpForm = {SERDES_LOCK_SOURCE::Newer, "cs pll power up timeout!\n", 3,
                                                     2};
constexpr UINTN mPllLockPollUs = 1;

// The lane slots of D(L, 0x100) a power-down walks, on every macro.
constexpr UINT8 mPowerDownLaneSlots[] = {7, 6, 5, 4, 0, 1, 2, 3};

// Where a PLL's fields lie: PLL0 in R(0) and R(2), PLL1 in R(6) and R(8).
struct BRAK_PLL_WORDS {
  UINT32 Main;
  UINT32 MainP14Bit;
  UINT32 P65Word;
  UINT32 P65High;
  UINT32 Second;
};
constexpr BRAK_PLL_WORDS mPll0Words = {0, 14, 2, 6, 2};
// P65 shares R(6) with the main fields here, at bits 14 and 13, so P14 moves up to bit 15; PLL0
// keeps P65 in R(2), bits 6 and 5.
constexpr BRAK_PLL_WORDS mPll1Words = {6, 15, 6, 14, 8};

VOID ConfigurePll(IN UINT32 Socket, IN UINT32 Macro, IN UINT32 Rate, IN CONST BRAK_PLL_WORDS &Words) {
  SERDES_MACRO M;
  if (!SerdesMacroOf(Socket, Macro, &M)) {
    return;
  }
  // Looked up before the first write, so an unsupported rate leaves the PLL's words as they were.
  CONST BRAK_RATE_ROW *Row = BrakRateRow(Rate);
  if (Row == NULL) {
    EfiSerialPortPrint("macro%d pll rate %d not supported\n", Macro, Rate);
    return;
  }
  M.Bit(Words.Main, Words.MainP14Bit, Row->P14);
  M.Field(Words.P65Word, Words.P65High, Words.P65High - 1, Row->P65);
  M.Field(Words.Main, 10, 9, Row->P109);
  M.Field(Words.Main, 12, 11, Row->P1211);
  M.Field(Words.Main, 8, 4, Row->P84);
  M.Field(Words.Main, 3, 0, Row->P30);
  M.Field(Words.Second, 13, 10, Row->P1310);
  M.Bit(Words.Second, 9, Row->P9);
  M.Field(Words.Second, 3, 2, Row->P32);
  M.Field(Words.Second, 1, 0, Row->P10);
}

}  // namespace

UINT32 EFIAPI brak_serdes_cs_pll_power_up(IN UINT32 Socket, IN UINT32 Macro, IN UINT32 Both) {
  SERDES_MACRO M;
  if (!SerdesMacroOf(Socket, Macro, &M)) {
    return 2;
  }
  return SerdesCsPllPowerUp(M, Both, mPllPowerUpForm);
}

UINT32 EFIAPI brak_serdes_cs_pll_power_down(IN UINT32 Socket, IN UINT32 Macro, IN UINT32 KeepPll0) {
  SERDES_MACRO M;
  if (!SerdesMacroOf(Socket, Macro, &M)) {
    return 2;
  }
  // Nothing to do when PLL1 is already off and PLL0 is either to be kept or off too. With KeepPll0
  // at 1, PLL0's own state is not looked at.
  if (!M.IsSet(mSerdesPll1Power, mSerdesPllPowerBit) &&
      (KeepPll0 == 1 || !M.IsSet(mSerdesPll0Power, mSerdesPllPowerBit))) {
    return 0;
  }
  M.Bit(12, 12, 0);
  for (UINT8 Lane : mPowerDownLaneSlots) {
    // Bit 3 follows KeepPll0, while bit 2 is cleared either way because PLL1 goes down in both
    // cases.
    M.Bit(D(Lane, 0x100), 3, KeepPll0);
    M.Bit(D(Lane, 0x100), 2, 0);
  }
  SerdesPllOutputs(M, 1, FALSE);
  M.Bit(mSerdesPll1Power, mSerdesPllPowerBit, 0);
  if (KeepPll0 == 0) {
    SerdesPllOutputs(M, 0, FALSE);
    M.Bit(mSerdesPll0Power, mSerdesPllPowerBit, 0);
  }
  // On a time-out the outputs switched off above stay off, since the return skips the calls that
  // turn them on again.
  if (!SerdesPollLock(M, SERDES_LOCK_SOURCE::Newer, mPllLockPollUs, SERDES_POLL::WaitThenRead)) {
    EfiSerialPortPrint("cs pll Power down timeout!\n");
    return 2;
  }
  SerdesPllOutputs(M, 1, TRUE);
  if (KeepPll0 == 0) {
    SerdesPllOutputs(M, 0, TRUE);
  }
  return 0;
}

VOID EFIAPI brak_serdes_cs_cfg_pll0(IN UINT32 Socket, IN UINT32 Macro, IN UINT32 Rate) {
  ConfigurePll(Socket, Macro, Rate, mPll0Words);
}

VOID EFIAPI brak_serdes_cs_cfg_pll1(IN UINT32 Socket, IN UINT32 Macro, IN UINT32 Rate) {
  ConfigurePll(Socket, Macro, Rate, mPll1Words);
}
