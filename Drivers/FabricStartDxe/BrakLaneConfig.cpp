// The newer generation's lanes: data-slice power, the set-up before the
// calibration with the transmit equaliser, and the rate flag after it.

#include <Uefi.h>

#include <Library/BoardAccessLib.h>

#include "BrakSerdes.h"
#include "BrakTables.h"
#include "SerdesMacroAccess.h"

namespace {

constexpr UINTN mPowerPollUs = 1;
constexpr UINTN mTxFfePollUs = 1;

// The registers and fields of the squelch set-up, written in this order.
constexpr UINT32 mSquelchRegisters[] = {0x82, 0x84, 0x86};
struct BRAK_FIELD {
  UINT32 High;
  UINT32 Low;
};
constexpr BRAK_FIELD mSquelchFields[] = {{15, 15}, {14, 12}, {11, 10}, {9, 8}, {7, 5}, {4, 3}, {2, 0}};

// The equaliser's taps.
struct BRAK_EQUALISER {
  INT32 Pre;
  INT32 Main;
  INT32 Post;
};

// The code whose tens and units go into D(L, 0x84) and D(L, 0x86).
UINT32 SquelchCode(IN UINT32 Rate) {
  switch (Rate) {
    case 9:
    case 16:
    case 17:
      return 555;
    case 10:
    case 11:
      return 552;
    case 12:
    case 18:
      return 520;
    default:
      return 510;
  }
}

// Main 53 for a lane at T = 0 unless the board or the CPU kind gives 55:
// on a standard CPU kind macros 0 and 1 of the board 0x8534, on another
// kind macro 0.
BRAK_EQUALISER EqualiserOf(IN UINT32 Macro, IN UINT32 T) {
  if (T != 0) {
    return {T == 1 ? -10 : 0, T == 1 ? 53 : 63, 0};
  }
  BOOLEAN Main53;
  if (IsCpuTypeStandard()) {
    Main53 = (BootConfigRead(BootConfigBoardIdentity) != SERDES_BOARD_IDENTITY_8534 || Macro >= 2) ? TRUE : FALSE;
  } else {
    Main53 = Macro != 0 ? TRUE : FALSE;
  }
  INT32 Main = Main53 ? 53 : 55;
  return {0, Main, Main - 63};
}

// The five-bit tap field of a tap value: 16 - tap, 0 for no tap.
UINT32 TapField(IN INT32 Tap) { return Tap != 0 ? (UINT32)((16 - Tap) & 0xFF) : 0; }

BOOLEAN TapActive(IN INT32 Tap) { return (Tap != 0 && Tap != 16) ? TRUE : FALSE; }

}  // namespace

UINT32 EFIAPI brak_serdes_ds_power(IN UINT32 Socket, IN UINT32 Macro, IN UINT32 Lane) {
  SERDES_MACRO M;
  if (!SerdesMacroOf(Socket, Macro, &M)) {
    return 2;
  }
  if (M.IsSet(D(Lane, 0x100), 15)) {
    return 0;
  }
  M.Bit(D(Lane, 0x102), 5, 0);
  M.Bit(D(Lane, 0xEA), 13, 0);
  M.Bit(D(Lane, 0xEA), 5, 0);
  M.Bit(D(Lane, 0x18), 6, 0);
  M.Bit(D(Lane, 0x100), 15, 1);
  if (!SerdesPollBit(M, D(Lane, 0x100), 7, mSerdesPowerReads, mPowerPollUs, SERDES_POLL::WaitThenRead)) {
    EfiSerialPortPrint("data slice %d power %s failed!\n", Lane, "up");
    return 2;
  }
  M.Bit(D(Lane, 0x102), 5, 1);
  M.Bit(D(Lane, 0xEA), 13, 1);
  M.Bit(D(Lane, 0xEA), 5, 1);
  M.Bit(D(Lane, 0x18), 6, 1);
  return 0;
}

UINT32 EFIAPI brak_serdes_get_zero_squelch(IN UINT32 Socket, IN UINT32 Macro, IN UINT32 Lane, IN UINT32 Rate,
                                           IN UINT32 Extra) {
  SERDES_MACRO M;
  if (!SerdesMacroOf(Socket, Macro, &M)) {
    return 2;
  }
  // The rate is checked before anything is written: the first writes
  // already take fields of its row.
  CONST BRAK_RATE_ROW *Row = BrakRateRow(Rate);
  if (Row == NULL) {
    EfiSerialPortPrint("brak_serdes_get_zero_squelch param fail!\n");
    return 2;
  }
  UINT32 Pll0Only = M.Info->PllSelect == 0 ? 1 : 0;
  BOOLEAN Rate17Or18 = (Rate == 17 || Rate == 18) ? TRUE : FALSE;

  M.Bit(D(Lane, 0x100), 14, Extra);
  M.Bit(D(Lane, 0x98), 9, Pll0Only);
  M.Bit(D(Lane, 0x98), 8, 0);
  M.Field(D(Lane, 0x98), 12, 10, Row->T);
  M.Field(D(Lane, 0x98), 14, 13, Row->U);
  M.Bit(D(Lane, 0xC0), 12, M.Info->LaneFlag != 0 ? 1 : 0);
  M.Bit(D(Lane, 0xEE), 14, 1);
  M.Bit(D(Lane, 0x80), 14, Rate17Or18 ? 1 : 0);
  M.Field(D(Lane, 0x80), 4, 3, Rate17Or18 ? Row->Wd : 0);
  M.Bit(D(Lane, 0x11A), 9, 0);
  M.Field(D(Lane, 0x11A), 15, 10, 11);

  UINT32 Code = SquelchCode(Rate);
  CONST UINT32 Squelch[ARRAY_SIZE(mSquelchRegisters)][ARRAY_SIZE(mSquelchFields)] = {
      {0, GetLaneTxSwing(Socket, Macro, Lane), 2, 2, 5, 1, 3},
      {0, 1, 1, 1, (Code / 10) % 10, 1, 3},
      {0, 0, 1, 1, Code % 10, 0, 4},
  };
  for (UINT32 Register = 0; Register < ARRAY_SIZE(mSquelchRegisters); Register++) {
    for (UINT32 Field = 0; Field < ARRAY_SIZE(mSquelchFields); Field++) {
      M.Field(D(Lane, mSquelchRegisters[Register]), mSquelchFields[Field].High, mSquelchFields[Field].Low,
              Squelch[Register][Field]);
    }
  }
  M.Field(D(Lane, 0xC8), 7, 5, 6);

  M.Bit(D(Lane, 0x04), 9, Pll0Only);
  M.Bit(D(Lane, 0x04), 8, 0);
  M.Field(D(Lane, 0x04), 12, 10, Row->T);
  M.Field(D(Lane, 0x04), 14, 13, Row->U);
  M.Bit(D(Lane, 0x04), 3, Rate >= 14 ? 1 : 0);
  M.Field(D(Lane, 0x04), 7, 6, 0);
  M.Field(D(Lane, 0x04), 2, 0, 0);
  M.Bit(D(Lane, 0x06), 5, Rate <= 13 ? 1 : 0);

  BRAK_EQUALISER Taps = EqualiserOf(Macro, Row->T);
  M.Field(D(Lane, 0x1E), 5, 4, 2);
  M.Field(D(Lane, 0x00), 9, 5, TapField(Taps.Pre));
  M.Field(D(Lane, 0x00), 4, 0, TapField(Taps.Post));
  M.Field(D(Lane, 0x02), 9, 5, 0);
  M.Field(D(Lane, 0x02), 4, 0, 0);
  M.Field(D(Lane, 0x16), 7, 0, 0xF0 | (TapActive(Taps.Pre) ? 2 : 0) | (TapActive(Taps.Post) ? 1 : 0));
  M.Field(D(Lane, 0x02), 15, 10, (UINT32)Taps.Main);
  M.Bit(D(Lane, 0x1A), 7, 0);
  M.Bit(D(Lane, 0x1A), 7, 1);

  if (!SerdesPollBit(M, D(Lane, 0x36), 14, mSerdesPowerReads, mTxFfePollUs, SERDES_POLL::WaitThenRead)) {
    EfiSerialPortPrint("tx ffe set timeout!\n");
    return 2;
  }
  return 0;
}

VOID EFIAPI brak_serdes_ds_rate_flag(IN UINT32 Socket, IN UINT32 Macro, IN UINT32 Lane, IN UINT32 Rate) {
  SERDES_MACRO M;
  if (!SerdesMacroOf(Socket, Macro, &M)) {
    return;
  }
  M.Bit(D(Lane, 0x100), 13, (Rate >= 10 && Rate <= 15) ? 1 : 0);
}
