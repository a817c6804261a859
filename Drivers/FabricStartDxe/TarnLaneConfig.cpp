// The older generation's lanes: the set-up by line rate before the
// calibration, the firmware's data-slice calibration, each lane's
// completion with the board's polarity inversions, and the calibration
// interface words after it.

#include <Uefi.h>

#include <Library/BoardAccessLib.h>

#include "SerdesMacroAccess.h"
#include "TarnSerdes.h"

namespace {

// A and B of a rate handler: 0, 1, or whether the macro is macro 4.
enum class TARN_FLAG : UINT8 { Zero, One, Macro4 };

// One rate handler (tarn_serdes_ds_rate_cfg): the fields it writes and the
// selector it returns.
struct TARN_RATE_HANDLER {
  // The lookup key; each of the rates 1 to 8 has one entry.
  UINT32 Rate;
  TARN_FLAG A;  // D(L, 0x100) bit 13
  TARN_FLAG B;  // D(L, 0x100) bit 12
  UINT32 P;     // D(L, 0x126) bits 14:8
  UINT32 Q;     // D(L, 0x94) bits 11:10
  UINT32 T;     // D(L, 0x94) bits 14:12
  // Steers the later steps of tarn_serdes_ds_cfg_before_calib: 0 puts 26 in the low field of D(L,
  // 0x00), 1 puts it in bits 9:5, and 2 in neither.
  UINT32 Sel;
};

// Looked up in this order.
constexpr TARN_RATE_HANDLER mRateHandlers[] = {
    {5, TARN_FLAG::Macro4, TARN_FLAG::Macro4, 59, 2, 3, 2},
    {6, TARN_FLAG::Zero, TARN_FLAG::Zero, 59, 1, 3, 1},
    {7, TARN_FLAG::Zero, TARN_FLAG::Zero, 59, 0, 1, 0},
    {8, TARN_FLAG::One, TARN_FLAG::Zero, 59, 0, 1, 0},
    {1, TARN_FLAG::Zero, TARN_FLAG::Zero, 79, 1, 3, 1},
    {2, TARN_FLAG::Zero, TARN_FLAG::Zero, 79, 0, 1, 0},
    {3, TARN_FLAG::One, TARN_FLAG::Zero, 79, 1, 0, 1},
    {4, TARN_FLAG::One, TARN_FLAG::Zero, 79, 0, 0, 0},
};

// The equaliser fields of D(L, 0x82), D(L, 0x84) and D(L, 0x86) for rates
// 3, 4, 7 and 8, by the socket's version bit V and whether the rate is
// neither 4 nor 8 (N).
struct TARN_EQUALISER_FIELD {
  UINT32 Reg;
  UINT32 High;
  UINT32 Low;
  UINT32 WhenV0;
  UINT32 WhenV1N;     // V = 1, N
  UINT32 WhenV1NotN;  // V = 1, not N
};

// The fields cover bits 15:2 of each register and leave bits 1:0 alone. With V at 0 the five
// fields of 0x82 are 0, 1, 3, 7 and 1, which makes 0x7E4 above the two kept bits.
constexpr TARN_EQUALISER_FIELD mEqualiserFields[] = {
    {0x82, 15, 12, 0, 0, 0}, {0x82, 11, 10, 1, 3, 3}, {0x82, 9, 8, 3, 3, 3},
    {0x82, 7, 5, 7, 7, 7},   {0x82, 4, 2, 1, 7, 3},   {0x84, 15, 12, 0, 0, 0},
    {0x84, 11, 10, 1, 3, 3}, {0x84, 9, 8, 2, 3, 3},   {0x84, 7, 5, 2, 7, 6},
    {0x84, 4, 2, 2, 7, 3},   {0x86, 15, 12, 0, 0, 0}, {0x86, 11, 10, 1, 3, 3},
    {0x86, 9, 8, 2, 3, 3},   {0x86, 7, 5, 2, 7, 2},   {0x86, 4, 2, 1, 7, 3},
};

// The bits of W(L, 4) every lane gets after the calibration.
constexpr UINT32 mAfterCalibrationW4Bits[] = {15, 12, 9, 2, 1};

// The lane class of a rate after the calibration: 1 for 5 to 8, 0 for 1
// to 4, 2 for any other.
UINT32 LaneClass(IN UINT32 Rate) {
  // SerdesLanePolarityInvert stores this class in D(L, 0x60) bits 13:12, and
  // tarn_serdes_ds_cfg_after_calib reads it back from there. Rates 0 and 9 both give 2.
  if (Rate >= 5 && Rate <= 8) {
    return 1;
  }
  return Rate >= 1 && Rate <= 4 ? 0 : 2;
}

// Macro4 is resolved here because the handler table is constant and cannot know the macro: the
// rate 5 entry gives 1 on macro 4 and 0 on macro 3.
UINT32 FlagValue(IN TARN_FLAG Flag, IN UINT32 Macro) {
  switch (Flag) {
    case TARN_FLAG::One:
      return 1;
    case TARN_FLAG::Macro4:
      return Macro == 4 ? 1 : 0;
    case TARN_FLAG::Zero:
      break;
  }
  return 0;
}

// One rate handler for lane L; its selector.
UINT32 tarn_serdes_ds_rate_cfg(IN CONST SERDES_MACRO &M, IN UINT32 Lane, IN CONST TARN_RATE_HANDLER &Handler) {
  M.Bit(D(Lane, 0x100), 13, FlagValue(Handler.A, M.Macro));
  M.Bit(D(Lane, 0x100), 12, FlagValue(Handler.B, M.Macro));
  M.Bit(D(Lane, 0x100), 9, 0);
  M.Field(D(Lane, 0x126), 14, 8, Handler.P);
  M.Bit(D(Lane, 0x94), 9, 0);
  // SerdesLanePolarityInvert sets this bit for an inverted receiver, so it has to run after this
  // set-up; running the set-up again would drop the inversion.
  M.Bit(D(Lane, 0x94), 8, 0);
  M.Field(D(Lane, 0x94), 11, 10, Handler.Q);
  M.Field(D(Lane, 0x94), 14, 12, Handler.T);
  return Handler.Sel;
}

// Step 4: the equaliser registers by rate.
VOID ConfigureEqualiser(IN CONST SERDES_MACRO &M, IN UINT32 Lane, IN UINT32 Rate) {
  // Rates 3, 4, 7 and 8 are set field by field from the table. The caller has already turned away
  // rates without a handler, so the whole-word writes below serve 1, 2, 5 and 6.
  if (Rate == 3 || Rate == 4 || Rate == 7 || Rate == 8) {
    BOOLEAN V = GetSocketVersionBit(M.Socket) == 1 ? TRUE : FALSE;
    BOOLEAN N = (Rate != 4 && Rate != 8) ? TRUE : FALSE;
    for (CONST TARN_EQUALISER_FIELD &Field : mEqualiserFields) {
      M.Field(D(Lane, Field.Reg), Field.High, Field.Low,
              !V ? Field.WhenV0 : (N ? Field.WhenV1N : Field.WhenV1NotN));
    }
    // Clears D(L, 0xD2) four bits at a time from bits 15:12 down to 3:0; the test before the
    // decrement ends the unsigned count after 0.
    for (UINT32 Nibble = 4; Nibble-- > 0;) {
      M.Field(D(Lane, 0xD2), 4 * Nibble + 3, 4 * Nibble, 0);
    }
    return;
  }
  // The mask keeps bits 1:0 of 0x82 and 0x86, whereas 0x84 is replaced whole.
  M.SetR(D(Lane, 0x82), (UINT16)((M.R(D(Lane, 0x82)) & 0x3) | 0x7AF8));
  M.SetR(D(Lane, 0x84), 0x3A98);
  M.SetR(D(Lane, 0x86), (UINT16)((M.R(D(Lane, 0x86)) & 0x3) | 0x2A58));
  // For rates 1 and 2 this value lasts through the calibration only, as SerdesLanePolarityInvert
  // then writes 0x3777.
  M.SetR(D(Lane, 0xD2), (Rate == 5 || Rate == 6) ? 0x7777 : 71);
}

}  // namespace

// Sets one lane up before the data-slice calibration. The handler is looked up before the first
// write, so an unknown rate prints a message and leaves the lane untouched. The caller gets no
// result to test.
VOID EFIAPI tarn_serdes_ds_cfg_before_calib(IN UINT32 Socket, IN UINT32 Macro, IN UINT32 Lane, IN UINT32 Rate) {
  SERDES_MACRO M;
  if (!SerdesMacroOf(Socket, Macro, &M)) {
    return;
  }
  CONST TARN_RATE_HANDLER *Handler = NULL;
  for (CONST TARN_RATE_HANDLER &Entry : mRateHandlers) {
    if (Entry.Rate == Rate) {
      Handler = &Entry;
      break;
    }
  }
  if (Handler == NULL) {
    EfiSerialPortPrint("tarn ds cfg before calib param error!\n");
    return;
  }
  UINT32 Sel = tarn_serdes_ds_rate_cfg(M, Lane, *Handler);

  M.Field(D(Lane, 0x98), 15, 8, Sel == 0 ? 32 : 0);
  M.Field(D(Lane, 0x80), 2, 0, 1);
  ConfigureEqualiser(M, Lane, Rate);

  // The fields cover bits 14:0 of D(L, 0x04), giving 0x3808 for rate 5 and 0x3408 for rate 1, with
  // bit 15 kept. Bit 8 is cleared here and may be set again for an inverted transmitter, which
  // must therefore come later.
  if (Rate == 5 || Rate == 1) {
    M.Bit(D(Lane, 0x04), 9, 0);
    M.Bit(D(Lane, 0x04), 8, 0);
    M.Field(D(Lane, 0x04), 11, 10, Rate == 5 ? 2 : 1);
    M.Field(D(Lane, 0x04), 14, 12, 3);
    M.Field(D(Lane, 0x04), 7, 6, 0);
    M.Field(D(Lane, 0x04), 5, 4, 0);
    M.Bit(D(Lane, 0x04), 3, 1);
    M.Field(D(Lane, 0x04), 2, 0, 0);
  }

  M.Bit(D(Lane, 0x42), 10, 0);
  // Macro 6 on socket 0 is the one exception that takes 1.
  M.Field(D(Lane, 0x44), 1, 0, (Socket == 0 && Macro == 6) ? 1 : 2);

  M.Field(D(Lane, 0x00), 9, 5, Sel == 1 ? 26 : 0);
  M.Field(D(Lane, 0x00), 4, 0, Sel == 0 ? 26 : 0);
  M.Field(D(Lane, 0x02), 15, 10, 53);
  M.Field(D(Lane, 0x02), 9, 5, 0);
  M.Field(D(Lane, 0x02), 4, 0, 0);

  // D(L, 0x02) bits 4:0 were just cleared, so the outcome follows Sel: 26 in bits 9:5 for Sel 1
  // selects 255, and the other selectors lead to 246.
  BOOLEAN Taps = (M.FieldOf(D(Lane, 0x00), 9, 5) != 0 || M.FieldOf(D(Lane, 0x02), 4, 0) != 0) ? TRUE : FALSE;
  M.Field(D(Lane, 0x14), 7, 0, Taps ? 255 : 246);
  M.Field(D(Lane, 0x1E), 10, 6, 5);
}

// Calibrates the masked lanes in a single firmware run. Mask bits at or above the lane count are
// ignored. Returns 0 when the done flag came up, and 2 for an unknown macro or a timeout.
UINT32 EFIAPI tarn_serdes_ds_calib(IN UINT32 Socket, IN UINT32 Macro, IN UINT32 LaneMask) {
  SERDES_MACRO M;
  if (!SerdesMacroOf(Socket, Macro, &M)) {
    return 2;
  }
  M.Run(FALSE);
  for (UINT32 Lane = 0; Lane < M.LaneCount(); Lane++) {
    if ((LaneMask & (1U << Lane)) == 0) {
      continue;
    }
    M.Field(W(Lane, 0), 13, 12, 0);
    M.Bits(W(Lane, 0), 11, 7, 0);
    M.Bit(W(Lane, 0), 5, 0);
    M.Bit(W(Lane, 0), 2, 0);
    // The request bit goes in last, once the other fields of the word are settled.
    M.Bit(W(Lane, 0), 15, 1);
  }
  M.Run(TRUE);
  BOOLEAN Done = SerdesPollDone(M);
  M.Run(FALSE);
  // The requests are withdrawn before Done is tested, so this happens after a timeout too. The
  // whole word is cleared only after success.
  for (UINT32 Lane = 0; Lane < M.LaneCount(); Lane++) {
    if ((LaneMask & (1U << Lane)) != 0) {
      M.Bit(W(Lane, 0), 15, 0);
    }
  }
  if (!Done) {
    // The lane the message names is the macro's lane count.
    EfiSerialPortPrint("macro%d lane%d data slice calibration timeout!\n", Macro, M.LaneCount());
    return 2;
  }
  for (UINT32 Lane = 0; Lane < M.LaneCount(); Lane++) {
    if ((LaneMask & (1U << Lane)) != 0) {
      M.SetR(W(Lane, 0), 0);
    }
  }
  return 0;
}

// Completes one lane after the calibration: fixed words, the transmit swing, the board's
// inversions and the words of its rate class. It must follow tarn_serdes_ds_cfg_before_calib,
// which clears bits set here, and precede tarn_serdes_ds_cfg_after_calib, which reads the class
// stored here.
VOID EFIAPI SerdesLanePolarityInvert(IN UINT32 Socket, IN UINT32 Macro, IN UINT32 Lane, IN UINT32 Rate) {
  SERDES_MACRO M;
  if (!SerdesMacroOf(Socket, Macro, &M)) {
    return;
  }
  BOOLEAN LowRate = (Rate >= 1 && Rate <= 4) ? TRUE : FALSE;
  M.Bit(D(Lane, 0xD4), 13, (Rate >= 5 && Rate <= 8) ? 1 : 0);

  M.Field(D(Lane, 0xF6), 15, 9, 27);
  M.Field(D(Lane, 0xF8), 14, 11, 5);
  M.Field(D(Lane, 0xFA), 10, 0, 32);
  M.Field(D(Lane, 0xB6), 11, 8, 5);
  M.Field(D(Lane, 0xF8), 10, 0, 32);
  M.Bit(D(Lane, 0xF8), 15, 1);

  M.Field(D(Lane, 0x14), 7, 0, 255);
  if (Rate == 1 || Rate == 2) {
    M.SetR(D(Lane, 0xD2), 0x3777);
    // The next block overwrites this 7 with the board's swing, since rates 1 and 2 are also low
    // rates.
    M.Field(D(Lane, 0x82), 15, 12, 7);
    M.Field(D(Lane, 0x84), 15, 12, 1);
    M.Field(D(Lane, 0x86), 15, 12, 0);
  }
  if (LowRate) {
    // Has to stay after the block for rates 1 and 2 for the board's value to win: where
    // GetLaneTxSwing returns 6, the field goes from 7 to 6.
    M.Field(D(Lane, 0x82), 15, 12, GetLaneTxSwing(Socket, Macro, Lane));
  }

  M.Bit(D(Lane, 0xB4), 10, 0);
  M.Bit(D(Lane, 0xFA), 13, 1);
  M.Bit(D(Lane, 0x9E), 15, 1);
  M.Field(D(Lane, 0xEC), 15, 13, 0);
  M.Field(D(Lane, 0xEC), 11, 8, 9);
  M.Field(D(Lane, 0xEE), 15, 8, 10);
  M.Field(D(Lane, 0xEE), 7, 0, 0);
  M.Field(D(Lane, 0xF0), 15, 8, 10);
  M.Field(D(Lane, 0xF0), 7, 0, 20);

  // The record holds one byte for each direction, with bit n standing for lane n. A TxInvert of
  // 0x05 inverts lanes 0 and 2.
  UINTN Record = GetSerdesLaneRecord(Socket, Macro);
  UINT8 TxInvert = BootConfigReadAt<UINT8>(Record + OFFSET_OF(SERDES_LANE_RECORD, TxInvert));
  UINT8 RxInvert = BootConfigReadAt<UINT8>(Record + OFFSET_OF(SERDES_LANE_RECORD, RxInvert));
  // The bound keeps the shift inside the eight bits of the mask.
  if (Lane < 8 && (TxInvert & (1U << Lane)) != 0) {
    M.Bit(D(Lane, 0x04), 8, 1);
    EfiSerialPortPrint("Calyte=%x macro=%x lane=%x TX P/N inversion\n", Socket, Macro, Lane);
  }
  if (Lane < 8 && (RxInvert & (1U << Lane)) != 0) {
    M.Bit(D(Lane, 0x94), 8, 1);
    EfiSerialPortPrint("Calyte=%x macro=%x lane=%x RX P/N inversion\n", Socket, Macro, Lane);
  }
  M.Bit(D(Lane, 0x94), 6, 1);

  M.Field(D(Lane, 0x60), 13, 12, LaneClass(Rate));
  // The class is taken back from the register, the same field that the step after calibration
  // relies on.
  UINT32 Class = M.FieldOf(D(Lane, 0x60), 13, 12);
  M.Bit(D(Lane, 0x80), 13, 0);

  if (Class == 0) {
    M.Bit(D(Lane, 0x90), 15, 0);
    M.Bit(D(Lane, 0x14), 9, 1);
    M.Bit(D(Lane, 0x48), 0, 1);
    M.SetR(D(Lane, 0x0A), 63);
    M.SetR(D(Lane, 0x0C), 0xF003);
    M.SetR(D(Lane, 0x0E), 0xFF00);
    M.SetR(D(Lane, 0x10), 0x3FF0);
    M.SetR(D(Lane, 0x12), 1023);
    M.Field(D(Lane, 0xFE), 15, 14, 3);
    M.Field(D(Lane, 0xFE), 6, 0, 32);
  } else {
    // Classes 1 and 2 both come here.
    M.Bit(D(Lane, 0xB6), 12, 0);
  }

  if (Class != 2) {
    M.Bit(D(Lane, 0x00), 11, 0);
  }
  if (Class == 1) {
    M.Field(D(Lane, 0xD8), 15, 14, 1);
    M.Field(D(Lane, 0xFE), 13, 10, 4);
    M.Field(D(Lane, 0xCA), 10, 0, 2);
    M.Bit(D(Lane, 0x102), 2, 1);
    M.Bit(D(Lane, 0xE4), 15, 1);
    M.Bit(D(Lane, 0x188), 9, 1);
  }
  // A rate outside 1 to 8 ends here, without the closing bits that classes 0 and 1 receive.
  if (Class == 2) {
    return;
  }
  M.Bit(D(Lane, 0x44), 4, 0);
  M.Bit(D(Lane, 0x60), 14, 1);
  M.Bit(D(Lane, 0x60), 3, 1);
}

// Writes the interface words of the masked lanes and then calls Run(TRUE), which
// tarn_serdes_ds_calib left at FALSE. The loop is bounded by the lane count, so a mask of 0xFF
// also suits a four-lane macro.
VOID EFIAPI tarn_serdes_ds_cfg_after_calib(IN UINT32 Socket, IN UINT32 Macro, IN UINT32 LaneMask) {
  SERDES_MACRO M;
  if (!SerdesMacroOf(Socket, Macro, &M)) {
    return;
  }
  for (UINT32 Lane = 0; Lane < M.LaneCount(); Lane++) {
    if ((LaneMask & (1U << Lane)) == 0) {
      continue;
    }
    // Valid only once SerdesLanePolarityInvert has stored the class for this lane.
    UINT32 Class = M.FieldOf(D(Lane, 0x60), 13, 12);
    if (Class == 2) {
      M.Bit(W(Lane, 2), 15, 1);
      M.Field(W(Lane, 6), 11, 9, 0);
      M.Bit(W(Lane, 2), 0, 0);
      M.Bit(W(Lane, 5), 14, 0);
      M.Bit(W(Lane, 4), 13, 0);
      M.Bit(W(Lane, 4), 14, 1);
      M.Bit(W(Lane, 4), 8, 0);
      M.Bit(W(Lane, 4), 0, 1);
      M.Bit(W(Lane, 5), 15, 0);
      M.Field(W(Lane, 2), 7, 6, 1);
      M.Bit(W(Lane, 2), 13, 0);
      M.Bit(W(Lane, 4), 11, 1);
      M.Bit(W(Lane, 2), 14, 0);
    } else {
      // Classes 0 and 1 share this branch and differ in three bits of W(L, 4): 14, 11 and 0.
      UINT32 NotClass0 = Class != 0 ? 1 : 0;
      M.Bit(W(Lane, 2), 15, 0);
      M.Bit(W(Lane, 2), 14, 1);
      M.Bit(W(Lane, 2), 8, 0);
      M.Bit(W(Lane, 2), 9, 1);
      M.Field(W(Lane, 2), 7, 6, 1);
      M.Bit(W(Lane, 2), 3, 0);
      M.Bit(W(Lane, 2), 0, 1);
      M.Bit(W(Lane, 4), 14, NotClass0);
      M.Bit(W(Lane, 4), 13, 1);
      M.Bit(W(Lane, 4), 11, NotClass0);
      M.Bit(W(Lane, 4), 10, 1);
      M.Bit(W(Lane, 4), 8, 1);
      M.Bit(W(Lane, 4), 3, 0);
      M.Bit(W(Lane, 4), 0, NotClass0);
      M.Bit(W(Lane, 5), 15, 0);
      M.Field(W(Lane, 6), 11, 10, 1);
    }
    // From here on the writes are the same for all classes.
    M.Bit(W(Lane, 2), 5, 1);
    M.Bit(W(Lane, 2), 4, 1);
    M.Bit(W(Lane, 3), 3, 1);
    for (UINT32 Bit : mAfterCalibrationW4Bits) {
      M.Bit(W(Lane, 4), Bit, 1);
    }
    M.Bits(W(Lane, 5), 7, 3, 0);
    M.Bit(W(Lane, 5), 0, 1);
  }
  M.Run(TRUE);
}
